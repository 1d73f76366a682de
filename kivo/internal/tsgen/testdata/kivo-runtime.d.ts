// The page runtime's module as the generated declarations use it: the
// shape the type check needs, not the runtime itself.
declare module "kivo-runtime" {
  export interface Channel<T> extends AsyncIterable<T> {
    onmessage?: (value: T) => void;
    onclose?: () => void;
    close(): void;
  }
  export interface ThemePreferences {
    accent: string | null;
    reduceMotion: boolean;
    reduceTransparency: boolean;
    highContrast: boolean;
    textScale: number;
  }
  export function channel<T>(onmessage?: (value: T) => void): Channel<T>;
  // A bound method: the arguments the packer takes, sent as the call's
  // argument list; the promise of the method's result.
  export function bind<A extends unknown[], R>(
    method: string,
    pack: (...args: A) => unknown[],
  ): (...args: A) => Promise<R>;
}
