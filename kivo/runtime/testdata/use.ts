// A page script written against the runtime module alone: right uses
// compile, wrong ones must not.
import {
  bind,
  call,
  callWith,
  channel,
  isCallError,
  on,
  once,
  type Channel,
  type ThemePreferences,
} from "kivo-runtime";

export async function use(): Promise<void> {
  const find = bind<[string, number], { name: string }>("Library.Find", (q: string, n: number) => [
    q,
    n,
  ]);
  const found: { name: string } = await find("q", 1);
  const key: string = find.method;
  void [found, key];
  // @ts-expect-error the second parameter is a number
  await find("q", "1");
  // @ts-expect-error the method key is read-only
  find.method = "Other.Find";

  const aborts = new AbortController();
  await find.with({ signal: aborts.signal })("q", 2);
  // @ts-expect-error an option the runtime does not know
  await find.with({ timeout: 5 })("q", 2);

  const untyped: unknown = await call("kivo:window.SetTitle", "title");
  await callWith("kivo:window.Minimize", [], { signal: aborts.signal });
  void untyped;

  const updates: Channel<number> = channel<number>((n) => void (n + 1));
  updates.onclose = () => {};
  for await (const n of updates) {
    const m: number = n;
    void m;
  }
  // @ts-expect-error a channel's id is read-only
  updates.id = 2;

  const stop: () => void = on("kivo:preferences", (p) => {
    const prefs: ThemePreferences = p;
    const scale: number = p.textScale;
    void [prefs, scale];
  });
  stop();
  once("kivo:locale", (l) => {
    const dir: "ltr" | "rtl" = l.dir;
    void dir;
  });
  on("app:custom", (payload: unknown) => void payload);
  // @ts-expect-error the payload of kivo:window-active is a boolean
  on("kivo:window-active", (active: string) => void active);

  try {
    await find("q", 3);
  } catch (e) {
    if (isCallError(e)) {
      const method: string = e.method;
      void method;
    }
  }
}
