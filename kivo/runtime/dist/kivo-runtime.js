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
const missing = "kivo: the native bridge is not available in this page";
// Looked up at every use, not at import: the bridge is injected at document
// start, but a module may be evaluated where there is none.
function bridge() {
    const b = globalThis.kivo;
    return b && typeof b.callWith === "function" && typeof b.channel === "function"
        ? b
        : null;
}
/** Whether the page runs inside the app, with the native bridge. */
function available() {
    return bridge() !== null;
}
function invoke(method, args, options) {
    const b = bridge();
    if (!b)
        return Promise.reject(new Error(missing));
    return b.callWith(method, args, options);
}
/**
 * A typed native method: `pack` turns the method's arguments into the
 * argument list of the call (channels included, as they are).
 */
function bind(method, pack) {
    const key = String(method);
    const run = (args, options) => {
        let packed;
        try {
            packed = pack(...args);
        }
        catch (e) {
            // A bound method never throws: every failure is a rejection.
            return Promise.reject(e);
        }
        return invoke(key, packed, options);
    };
    const fn = (...args) => run(args);
    Object.defineProperty(fn, "method", { value: key, enumerable: true });
    Object.defineProperty(fn, "with", {
        value: (options) => (...args) => run(args, options),
        enumerable: true,
    });
    return Object.freeze(fn);
}
/** Calls a native method by its key, without types. */
function call(method, ...args) {
    return invoke(String(method), args);
}
/** Calls a native method by its key with an argument list and options. */
function callWith(method, args, options) {
    return invoke(String(method), args, options);
}
/** A new channel for one call. Outside the app there is none to make. */
function channel(onmessage) {
    const b = bridge();
    if (!b)
        throw new Error(missing);
    return b.channel(onmessage);
}
function listen(kind, name, listener) {
    const b = bridge();
    // No bridge, no events: nothing to remove either.
    if (!b || typeof b[kind] !== "function")
        return () => { };
    return b[kind](String(name), listener);
}
function on(name, listener) {
    return listen("on", name, listener);
}
function once(name, listener) {
    return listen("once", name, listener);
}
/** Whether a rejection is a native method's failure. */
function isCallError(e) {
    return e instanceof Error && e.name === "CallError" && typeof e.method === "string";
}
export { available, bind, call, callWith, channel, isCallError, on, once };
