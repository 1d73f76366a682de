// The page runtime module: typed access, for page scripts, to the native
// bridge that the core injects into every page of a window as `window.kivo`.
//
// The generated declaration module of a product imports `bind` and the
// `Channel` type from here; a page can also use `call`, `channel` and the
// event listeners directly. Every call still goes through `window.kivo`,
// which alone holds the window's secret, so this module adds types and
// options and changes nothing about what reaches the core.
//
// Outside the app (the page in an ordinary browser) the module loads all
// the same: `available()` is false and every call rejects.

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
  "kivo:title-bar": { height: number; left: number; right: number; bottom: number };
  "kivo:locale": { locale: string; dir: "ltr" | "rtl" };
  "kivo:fit-content": FitLimits;
  "kivo:file-drop": { paths: string[]; x: number; y: number };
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

// The bridge script's runtime object, as far as this module uses it.
interface Bridge {
  callWith(method: string, args: unknown[], options?: CallOptions): Promise<unknown>;
  channel(onmessage?: (value: unknown) => void): Channel<unknown>;
  on(name: string, listener: (payload: unknown) => void): () => void;
  once(name: string, listener: (payload: unknown) => void): () => void;
}

const missing = "kivo: the native bridge is not available in this page";

// Looked up at every use, not at import: the bridge is injected at document
// start, but a module may be evaluated where there is none.
function bridge(): Bridge | null {
  const b = (globalThis as { kivo?: unknown }).kivo as Partial<Bridge> | undefined;
  return b && typeof b.callWith === "function" && typeof b.channel === "function"
    ? (b as Bridge)
    : null;
}

/** Whether the page runs inside the app, with the native bridge. */
function available(): boolean {
  return bridge() !== null;
}

function invoke(method: string, args: unknown[], options?: CallOptions): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(new Error(missing));
  return b.callWith(method, args, options);
}

/**
 * A typed native method: `pack` turns the method's arguments into the
 * argument list of the call (channels included, as they are).
 */
function bind<A extends unknown[], R>(
  method: string,
  pack: (...args: A) => unknown[],
): BoundMethod<A, R> {
  const key = String(method);
  const run = (args: A, options?: CallOptions): Promise<R> => {
    let packed: unknown[];
    try {
      packed = pack(...args);
    } catch (e) {
      // A bound method never throws: every failure is a rejection.
      return Promise.reject(e);
    }
    return invoke(key, packed, options) as Promise<R>;
  };
  const fn = (...args: A): Promise<R> => run(args);
  Object.defineProperty(fn, "method", { value: key, enumerable: true });
  Object.defineProperty(fn, "with", {
    value: (options: CallOptions) =>
      (...args: A): Promise<R> => run(args, options),
    enumerable: true,
  });
  return Object.freeze(fn) as BoundMethod<A, R>;
}

/** Calls a native method by its key, without types. */
function call(method: string, ...args: unknown[]): Promise<unknown> {
  return invoke(String(method), args);
}

/** Calls a native method by its key with an argument list and options. */
function callWith(method: string, args: unknown[], options?: CallOptions): Promise<unknown> {
  return invoke(String(method), args, options);
}

/** A new channel for one call. Outside the app there is none to make. */
function channel<T>(onmessage?: (value: T) => void): Channel<T> {
  const b = bridge();
  if (!b) throw new Error(missing);
  return b.channel(onmessage as ((value: unknown) => void) | undefined) as Channel<T>;
}

function listen(
  kind: "on" | "once",
  name: string,
  listener: (payload: never) => void,
): () => void {
  const b = bridge();
  // No bridge, no events: nothing to remove either.
  if (!b || typeof b[kind] !== "function") return () => {};
  return b[kind](String(name), listener as (payload: unknown) => void);
}

/** Listens to an event of the core; returns the function that stops it. */
function on<K extends keyof EventMap>(name: K, listener: (payload: EventMap[K]) => void): () => void;
function on(name: string, listener: (payload: unknown) => void): () => void;
function on(name: string, listener: (payload: never) => void): () => void {
  return listen("on", name, listener);
}

/** Listens to the next event of that name only. */
function once<K extends keyof EventMap>(
  name: K,
  listener: (payload: EventMap[K]) => void,
): () => void;
function once(name: string, listener: (payload: unknown) => void): () => void;
function once(name: string, listener: (payload: never) => void): () => void {
  return listen("once", name, listener);
}

/** Whether a rejection is a native method's failure. */
function isCallError(e: unknown): e is CallError {
  return e instanceof Error && e.name === "CallError" && typeof (e as CallError).method === "string";
}

export { available, bind, call, callWith, channel, isCallError, on, once };
