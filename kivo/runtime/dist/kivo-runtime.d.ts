/** The page's accessibility and colour preferences ("kivo:preferences"). */
export interface ThemePreferences {
    accent: string | null;
    reduceMotion: boolean;
    reduceTransparency: boolean;
    highContrast: boolean;
    textScale: number;
}
/** Fit-to-content limits of the window, in CSS pixels ("kivo:fit-content"). */
export interface FitLimits {
    minWidth?: number;
    minHeight?: number;
    maxWidth?: number;
    maxHeight?: number;
}
/** The events the core sends to every page, with their payloads. */
export interface EventMap {
    "kivo:preferences": ThemePreferences;
    "kivo:window-active": boolean;
    "kivo:title-bar": {
        height: number;
        left: number;
        right: number;
        bottom: number;
    };
    "kivo:locale": {
        locale: string;
        dir: "ltr" | "rtl";
    };
    "kivo:fit-content": FitLimits;
    "kivo:file-drop": {
        paths: string[];
        x: number;
        y: number;
    };
}
/**
 * A stream of values from a native method to the page. It is passed as one
 * argument of one call; values arrive in order through `onmessage` or
 * asynchronous iteration, and the channel ends with the call, or when the
 * page closes it.
 */
export interface Channel<T> extends AsyncIterable<T> {
    readonly id: number;
    onmessage: ((value: T) => void) | null;
    onclose: (() => void) | null;
    readonly closed: boolean;
    close(): void;
}
/** Options of one call: an abort signal cancels it in the core too. */
export interface CallOptions {
    signal?: AbortSignal;
}
/** The rejection of a call that the native method (or the core) failed. */
export interface CallError extends Error {
    name: "CallError";
    /** The method key, service name "." method name. */
    method: string;
}
/** A bound native method with its argument and result types. */
export interface BoundMethod<A extends unknown[], R> {
    (...args: A): Promise<R>;
    /** The method key the calls carry. */
    readonly method: string;
    /** The same method, called with options (an abort signal). */
    with(options: CallOptions): (...args: A) => Promise<R>;
}
/** Whether the page runs inside the app, with the native bridge. */
declare function available(): boolean;
/**
 * A typed native method: `pack` turns the method's arguments into the
 * argument list of the call (channels included, as they are).
 */
declare function bind<A extends unknown[], R>(method: string, pack: (...args: A) => unknown[]): BoundMethod<A, R>;
/** Calls a native method by its key, without types. */
declare function call(method: string, ...args: unknown[]): Promise<unknown>;
/** Calls a native method by its key with an argument list and options. */
declare function callWith(method: string, args: unknown[], options?: CallOptions): Promise<unknown>;
/** A new channel for one call. Outside the app there is none to make. */
declare function channel<T>(onmessage?: (value: T) => void): Channel<T>;
/** Listens to an event of the core; returns the function that stops it. */
declare function on<K extends keyof EventMap>(name: K, listener: (payload: EventMap[K]) => void): () => void;
declare function on(name: string, listener: (payload: unknown) => void): () => void;
/** Listens to the next event of that name only. */
declare function once<K extends keyof EventMap>(name: K, listener: (payload: EventMap[K]) => void): () => void;
declare function once(name: string, listener: (payload: unknown) => void): () => void;
/** Whether a rejection is a native method's failure. */
declare function isCallError(e: unknown): e is CallError;
export { available, bind, call, callWith, channel, isCallError, on, once };
