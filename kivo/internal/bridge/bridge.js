// The page side of the native bridge. The core wraps this text in a function
// that receives the window's configuration as __KIVO_CONFIG__ and injects it
// at document start, before any script of the page.
//
// Everything the page could tamper with later (JSON.stringify, the native
// message handler) is captured now, and the secret never leaves this
// closure: every message is the secret followed by its JSON text.
'use strict';
var w = typeof window !== 'undefined' ? window : globalThis;
if (w.__kivo) return;

var cfg = __KIVO_CONFIG__ || {};
var secret = String(cfg.secret || '');

var bindFn = Function.prototype.bind;
var stringify = JSON.stringify;
var freeze = Object.freeze;
var defineProperty = Object.defineProperty;
var isArray = Array.isArray;
var slice = bindFn.call(Function.prototype.call, Array.prototype.slice);
var PromiseCtor = Promise;
var WeakMapCtor = WeakMap;
var ErrorCtor = Error;
var setTimer = typeof setTimeout === 'function' ? setTimeout : null;

function channelTo(target) {
  return target && typeof target.postMessage === 'function'
      ? bindFn.call(target.postMessage, target) : null;
}
var rawPost = channelTo(w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.kivo) ||
    channelTo(w.kivoAndroid) || channelTo(w.chrome && w.chrome.webview);
if (!rawPost) return;

function send(msg) {
  rawPost(secret + stringify(msg));
}

// The page key: new for every document, so that replies meant for an
// earlier document are told apart.
var key = Math.random().toString(36).slice(2) + Date.now().toString(36);

var nextCall = 1;
var pending = Object.create(null);  // call id -> pending call
var nextChannel = 1;
var channels = Object.create(null);  // channel id -> state, once passed to a call
var channelState = new WeakMapCtor();  // channel object -> state
var listeners = Object.create(null);  // event name -> listeners

var state = {
  preferences: freeze({accent: null, reduceMotion: false, reduceTransparency: false,
                       highContrast: false, textScale: 1}),
  locale: cfg.locale || 'en',
  dir: cfg.dir || 'ltr',
  windowActive: true,
};

function CallError(method, message) {
  var e = new ErrorCtor(message);
  e.name = 'CallError';
  e.method = method;
  return e;
}

function abortError(signal) {
  return signal.reason !== undefined ? signal.reason : new ErrorCtor('kivo: the call was aborted');
}

function rethrowLater(e) {
  if (setTimer) setTimer(function() { throw e; }, 0);
  else PromiseCtor.resolve().then(function() { throw e; });
}

// ---- calls ----

function settle(id) {
  var p = pending[id];
  if (!p) return null;
  delete pending[id];
  if (p.signal && p.onAbort) p.signal.removeEventListener('abort', p.onAbort);
  for (var i = 0; i < p.chans.length; i++) endChannel(p.chans[i]);
  return p;
}

function callWith(method, args, options) {
  var signal = options && options.signal;
  return new PromiseCtor(function(resolve, reject) {
    if (signal && signal.aborted) {
      reject(abortError(signal));
      return;
    }
    args = args == null ? [] : slice(args);
    var used = [];
    for (var i = 0; i < args.length; i++) {
      var st = args[i] !== null && typeof args[i] === 'object' && channelState.get(args[i]);
      if (!st) continue;
      if (st.used || st.closed || used.indexOf(st) >= 0) {
        reject(new ErrorCtor('kivo: a channel can be passed to one call, before it is closed'));
        return;
      }
      used.push(st);
    }
    var id = nextCall++;
    var msg = {t: 'call', id: id, k: key, m: String(method), a: args};
    if (signal) msg.cancel = true;
    var p = {resolve: resolve, reject: reject, method: String(method), chans: used,
             signal: signal, onAbort: null};
    for (var j = 0; j < used.length; j++) {
      used[j].used = true;
      channels[used[j].id] = used[j];
    }
    pending[id] = p;
    if (signal) {
      p.onAbort = function() {
        if (!settle(id)) return;
        send({t: 'cancel', id: id, k: key});
        reject(abortError(signal));
      };
      signal.addEventListener('abort', p.onAbort);
    }
    try {
      send(msg);
    } catch (e) {
      settle(id);
      reject(e);
    }
  });
}

function call(method) {
  return callWith(method, slice(arguments, 1));
}

// ---- channels ----

function makeChannel(onmessage) {
  var id = nextChannel++;
  var st = {id: id, used: false, closed: false, ended: false, queue: [], waiters: [],
            taken: 0, onmessage: typeof onmessage === 'function' ? onmessage : null,
            onclose: null};
  var ch = {
    get id() { return id; },
    get onmessage() { return st.onmessage; },
    set onmessage(fn) {
      st.onmessage = typeof fn === 'function' ? fn : null;
      while (st.onmessage && st.queue.length) take(st, st.queue.shift());
    },
    get onclose() { return st.onclose; },
    set onclose(fn) { st.onclose = typeof fn === 'function' ? fn : null; },
    get closed() { return st.closed || st.ended; },
    close: function() {
      if (st.closed) return;
      st.closed = true;
      // The page wants nothing more: values not yet taken are dropped too.
      st.queue = [];
      if (st.used && !st.ended) send({t: 'chan-close', c: id, k: key});
      endChannel(st);
    },
    toJSON: function() { return id; },
  };
  ch[Symbol.asyncIterator] = function() {
    return {
      next: function() {
        if (st.queue.length) {
          var item = st.queue.shift();
          take(st, item);
          return PromiseCtor.resolve({value: item.v, done: false});
        }
        if (st.ended) return PromiseCtor.resolve({value: undefined, done: true});
        return new PromiseCtor(function(resolve) { st.waiters.push(resolve); });
      },
      return: function() {
        ch.close();
        return PromiseCtor.resolve({value: undefined, done: true});
      },
    };
  };
  channelState.set(ch, st);
  return freeze(ch);
}

// The page has taken one value: count it, and acknowledge when asked.
function take(st, item) {
  st.taken++;
  if (item.ask && !st.ended) send({t: 'chan-ack', c: st.id, k: key, n: st.taken});
  if (st.onmessage) {
    try {
      st.onmessage(item.v);
    } catch (e) {
      rethrowLater(e);
    }
  }
}

function deliver(st, v, ask) {
  if (st.ended) return;
  var item = {v: v, ask: ask};
  if (st.waiters.length) {
    take(st, item);
    st.waiters.shift()({value: v, done: false});
  } else if (st.onmessage) {
    take(st, item);
  } else {
    st.queue.push(item);
  }
}

function endChannel(st) {
  if (st.ended) return;
  st.ended = true;
  delete channels[st.id];
  var waiters = st.waiters;
  st.waiters = [];
  for (var i = 0; i < waiters.length; i++) waiters[i]({value: undefined, done: true});
  if (st.onclose) {
    try {
      st.onclose();
    } catch (e) {
      rethrowLater(e);
    }
  }
}

// ---- events ----

function on(name, fn, once) {
  name = String(name);
  if (typeof fn !== 'function') return function() {};
  var entry = {fn: fn, once: !!once};
  (listeners[name] || (listeners[name] = [])).push(entry);
  return function() {
    var list = listeners[name];
    if (!list) return;
    var at = list.indexOf(entry);
    if (at >= 0) list.splice(at, 1);
  };
}

function fire(name, payload) {
  var list = listeners[name];
  if (!list || !list.length) return;
  list = list.slice();
  for (var i = 0; i < list.length; i++) {
    var entry = list[i];
    if (entry.once) {
      var at = listeners[name].indexOf(entry);
      if (at < 0) continue;
      listeners[name].splice(at, 1);
    }
    try {
      entry.fn(payload);
    } catch (e) {
      rethrowLater(e);
    }
  }
}

function handleEvent(name, payload) {
  if (name === 'kivo:preferences') {
    var prefs = {};
    for (var k in payload) prefs[k] = payload[k];
    state.preferences = freeze(prefs);
    setVar('--kivo-accent', prefs.accent ? String(prefs.accent) : null);
    setVar('--kivo-text-scale', prefs.textScale != null ? String(prefs.textScale) : null);
  } else if (name === 'kivo:window-active') {
    var active = !!payload;
    if (active === state.windowActive) return;
    state.windowActive = active;
    var root = typeof document !== 'undefined' && document.documentElement;
    if (root) {
      if (active) root.removeAttribute('data-kivo-window-inactive');
      else root.setAttribute('data-kivo-window-inactive', '');
    }
  } else if (name === 'kivo:locale') {
    var locale = payload && payload.locale, dir = payload && payload.dir;
    if (locale === state.locale && dir === state.dir) return;
    state.locale = locale;
    state.dir = dir;
  } else if (name === 'kivo:title-bar' && payload) {
    setVar('--kivo-titlebar-height', px(payload.height));
    setVar('--kivo-titlebar-inset-left', px(payload.left));
    setVar('--kivo-titlebar-inset-right', px(payload.right));
    setVar('--kivo-titlebar-controls-bottom', px(payload.bottom));
  } else if (name === 'kivo:fit-content') {
    fitLimits = payload || null;
    applyFitLimits();
  }
  fire(name, payload);
}

function receiveOne(m) {
  if (!m || typeof m !== 'object') return;
  if (m.t === 'event') {
    handleEvent(String(m.n), m.p);
    return;
  }
  if (m.k !== key) return;  // meant for an earlier document
  if (m.t === 'reply') {
    var p = settle(m.id);
    if (!p) return;
    if (m.ok) p.resolve(m.v);
    else p.reject(CallError(p.method, m.e != null ? String(m.e) : 'unknown error'));
  } else if (m.t === 'chan') {
    var st = channels[m.c];
    if (!st) return;
    if (m.end) endChannel(st);
    else deliver(st, m.p, m.a === 1);
  }
}

function receive(m) {
  if (isArray(m)) {
    for (var i = 0; i < m.length; i++) receiveOne(m[i]);
  } else {
    receiveOne(m);
  }
}

// ---- the script's own style sheet ----

var vars = Object.create(null);
var fitRules = '';
var sheet = null, styleEl = null;

function px(v) { return typeof v === 'number' && isFinite(v) ? v + 'px' : null; }

function cssText() {
  var text = ':root{';
  for (var name in vars) text += name + ':' + vars[name] + ';';
  text += fitRules + '}';
  text += '::highlight(kivo-find){background-color:#fdeb62;color:#000}';
  text += '::highlight(kivo-find-active){background-color:#ff9632;color:#000}';
  return text;
}

function writeSheet() {
  if (typeof document === 'undefined' || !document.documentElement) return;
  try {
    if (!sheet && !styleEl) {
      if (typeof CSSStyleSheet === 'function' && 'adoptedStyleSheets' in document) {
        sheet = new CSSStyleSheet();
        document.adoptedStyleSheets = slice(document.adoptedStyleSheets).concat([sheet]);
      } else if (document.createElement) {
        styleEl = document.createElement('style');
        (document.head || document.documentElement).appendChild(styleEl);
      }
    }
    if (sheet) sheet.replaceSync(cssText());
    else if (styleEl) styleEl.textContent = cssText();
  } catch (e) {
    // A page without style support keeps working without the variables.
  }
}

function setVar(name, value) {
  if (value == null) delete vars[name];
  else vars[name] = value;
  writeSheet();
}

// ---- document reports ----

var fitLimits = cfg.fit || null;
var lastTheme = null, lastSize = null;

function applyFitLimits() {
  fitRules = '';
  if (fitLimits) {
    if (fitLimits.minWidth > 0) fitRules += 'min-width:' + fitLimits.minWidth + 'px;';
    if (fitLimits.maxWidth > 0) fitRules += 'max-width:' + fitLimits.maxWidth + 'px;';
    if (fitLimits.minHeight > 0) fitRules += 'min-height:' + fitLimits.minHeight + 'px;';
  }
  writeSheet();
  reportSize();
}

function hex2(n) { return (n < 16 ? '0' : '') + n.toString(16); }

var canvasCtx = null;
function normaliseColor(text) {
  if (!canvasCtx) {
    var c = document.createElement('canvas');
    canvasCtx = c.getContext && c.getContext('2d');
    if (!canvasCtx) return '';
  }
  // An invalid colour leaves fillStyle alone: two different starting points
  // tell it apart from a colour that equals one of them.
  canvasCtx.fillStyle = '#000000';
  canvasCtx.fillStyle = text;
  var a = canvasCtx.fillStyle;
  canvasCtx.fillStyle = '#ffffff';
  canvasCtx.fillStyle = text;
  if (canvasCtx.fillStyle !== a) return '';
  if (a.charAt(0) === '#') return a.toLowerCase() + 'ff';
  var m = /rgba?\(([^)]*)\)/.exec(a);
  if (!m) return '';
  var parts = m[1].split(',');
  var alpha = parts.length > 3 ? Math.round(parseFloat(parts[3]) * 255) : 255;
  return '#' + hex2(+parts[0]) + hex2(+parts[1]) + hex2(+parts[2]) + hex2(alpha);
}

var watchedMedia = [];
function reportTheme() {
  var color = '';
  var metas = document.querySelectorAll('meta[name="theme-color"]');
  for (var i = 0; i < watchedMedia.length; i++) {
    watchedMedia[i].removeEventListener('change', reportTheme);
  }
  watchedMedia = [];
  for (var j = 0; j < metas.length; j++) {
    var media = metas[j].getAttribute('media');
    if (media && w.matchMedia) {
      var mq = w.matchMedia(media);
      mq.addEventListener('change', reportTheme);
      watchedMedia.push(mq);
      if (!mq.matches) continue;
    }
    if (!color) color = normaliseColor(metas[j].getAttribute('content') || '');
    if (color) break;
  }
  if (color === lastTheme) return;
  lastTheme = color;
  send({t: 'theme-color', v: color});
}

function reportSize() {
  if (!fitLimits || typeof document === 'undefined' || !document.documentElement) return;
  var root = document.documentElement;
  var r = root.getBoundingClientRect();
  var size = {t: 'content-size', w: r.width, h: r.height,
              sw: Math.max(0, w.innerWidth - root.clientWidth),
              sh: Math.max(0, w.innerHeight - root.clientHeight)};
  var text = stringify(size);
  if (text === lastSize) return;
  lastSize = text;
  send(size);
}

function documentReady() {
  if (typeof document !== 'undefined' && document.querySelectorAll) {
    reportTheme();
    if (typeof MutationObserver === 'function') {
      new MutationObserver(reportTheme).observe(document.head || document.documentElement,
          {subtree: true, childList: true, attributes: true,
           attributeFilter: ['content', 'media', 'name']});
    }
    if (fitLimits) {
      applyFitLimits();
      if (typeof ResizeObserver === 'function') {
        new ResizeObserver(reportSize).observe(document.documentElement);
      }
    }
  }
  send({t: 'dom-ready'});
}

function listenToDocument() {
  if (typeof document === 'undefined' || !document.addEventListener) {
    documentReady();
    return;
  }
  if (document.readyState !== 'loading') documentReady();
  else document.addEventListener('DOMContentLoaded', documentReady, {once: true});

  w.addEventListener('pageshow', function(e) {
    if (!e.persisted) return;
    // Back from the back/forward cache: the core has forgotten this
    // document's calls and channels.
    for (var id in pending) {
      var p = settle(id);
      if (p) p.reject(CallError(p.method, 'the page was left before the call returned'));
    }
    lastTheme = null;
    lastSize = null;
    reportTheme();
    reportSize();
    send({t: 'dom-ready'});
  });

  w.addEventListener('contextmenu', function(e) {
    var msg = {t: 'context-menu', x: e.clientX, y: e.clientY};
    var t = e.target && e.target.closest ? e.target : null;
    if (t) {
      var editable = t.closest('input,textarea,[contenteditable=""],[contenteditable="true"]');
      if (editable) msg.e = true;
      var isPassword = t.tagName === 'INPUT' && t.type === 'password';
      var sel = '';
      if (!isPassword) {
        if ((t.tagName === 'INPUT' || t.tagName === 'TEXTAREA') &&
            typeof t.selectionStart === 'number') {
          sel = t.value.substring(t.selectionStart, t.selectionEnd);
        } else if (w.getSelection) {
          sel = String(w.getSelection());
        }
      }
      if (sel) msg.s = sel;
      var link = t.closest('a[href]');
      if (link) {
        msg.l = link.href;
        msg.lt = link.textContent;
      }
      var img = t.closest('img');
      if (img && img.currentSrc) msg.i = img.currentSrc;
      var media = t.closest('video,audio');
      if (media && media.currentSrc) msg.m = media.currentSrc;
    }
    send(msg);
  }, true);

  function hasFiles(e) {
    var types = e.dataTransfer && e.dataTransfer.types;
    return !!types && slice(types).indexOf('Files') >= 0;
  }
  w.addEventListener('dragover', function(e) {
    if (hasFiles(e)) e.preventDefault();
  });
  w.addEventListener('drop', function(e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    send({t: 'drop', x: Math.round(e.clientX), y: Math.round(e.clientY)});
  });

  w.addEventListener('mousedown', function(e) {
    if (e.button !== 0 || !e.target || !e.target.closest) return;
    if (e.target.closest('a,button,input,select,textarea,label,summary,[contenteditable=""],' +
                         '[contenteditable="true"],[role="button"]')) return;
    var style = w.getComputedStyle(e.target);
    var region = (style.getPropertyValue('--app-region') ||
                  style.getPropertyValue('-webkit-app-region') || '').trim();
    if (region !== 'drag') return;
    send({t: e.detail === 2 ? 'dblclick' : 'drag'});
  });

  w.addEventListener('keydown', function(e) {
    if (e.key !== 'Escape') return;
    // After every handler of this event has had its say.
    var later = setTimer || function(fn) { fn(); };
    later(function() {
      if (!e.defaultPrevented) send({t: 'escape'});
    }, 0);
  });
}

// ---- find in page ----

var findState = {text: '', matchCase: false, ranges: [], active: -1};

function clearHighlights() {
  if (typeof CSS !== 'undefined' && CSS.highlights) {
    CSS.highlights.delete('kivo-find');
    CSS.highlights.delete('kivo-find-active');
  }
}

function visibleTextNodes() {
  var out = [];
  var skip = {SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TEXTAREA: 1};
  var walker = document.createTreeWalker(document.body || document.documentElement,
                                         NodeFilter.SHOW_TEXT);
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    var el = n.parentElement;
    if (!el || skip[el.tagName] || el.closest('script,style,noscript,template,textarea')) continue;
    if (!el.getClientRects().length) continue;
    out.push(n);
  }
  return out;
}

function search(text, matchCase) {
  var ranges = [];
  if (!text) return ranges;
  var needle = matchCase ? text : text.toLowerCase();
  var nodes = visibleTextNodes();
  for (var i = 0; i < nodes.length; i++) {
    var hay = matchCase ? nodes[i].data : nodes[i].data.toLowerCase();
    // Lower-casing can change a text's length; offsets must stay the node's own.
    var n = needle;
    if (hay.length !== nodes[i].data.length) {
      hay = nodes[i].data;
      n = text;
    }
    if (!n.length) continue;
    for (var at = hay.indexOf(n); at >= 0; at = hay.indexOf(n, at + n.length)) {
      var r = document.createRange();
      r.setStart(nodes[i], at);
      r.setEnd(nodes[i], at + n.length);
      ranges.push(r);
    }
  }
  return ranges;
}

function find(text, options) {
  text = String(text == null ? '' : text);
  options = options || {};
  var matchCase = !!options.matchCase, backward = !!options.backward;
  var again = options.next && findState.text === text && findState.matchCase === matchCase &&
      findState.ranges.length;
  if (again) {
    var n = findState.ranges.length;
    findState.active = (findState.active + (backward ? n - 1 : 1)) % n;
  } else {
    findState = {text: text, matchCase: matchCase, ranges: search(text, matchCase), active: -1};
    if (findState.ranges.length) findState.active = backward ? findState.ranges.length - 1 : 0;
  }
  clearHighlights();
  var ranges = findState.ranges;
  if (!ranges.length) return {matches: 0, active: 0};
  var active = ranges[findState.active];
  if (typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function') {
    var all = new Highlight();
    for (var i = 0; i < ranges.length; i++) {
      if (i !== findState.active) all.add(ranges[i]);
    }
    CSS.highlights.set('kivo-find', all);
    CSS.highlights.set('kivo-find-active', new Highlight(active));
    writeSheet();
  } else if (w.getSelection) {
    var sel = w.getSelection();
    sel.removeAllRanges();
    sel.addRange(active);
  }
  var box = active.getBoundingClientRect();
  w.scrollBy(box.left + box.width / 2 - w.innerWidth / 2,
             box.top + box.height / 2 - w.innerHeight / 2);
  return {matches: ranges.length, active: findState.active + 1};
}

function stopFind() {
  clearHighlights();
  findState = {text: '', matchCase: false, ranges: [], active: -1};
}

// ---- the globals ----

function windowCall(name) {
  return function() { return call('kivo:window.' + name); };
}

var runtime = {
  call: call,
  callWith: callWith,
  channel: makeChannel,
  on: function(name, fn) { return on(name, fn, false); },
  once: function(name, fn) { return on(name, fn, true); },
  platform: String(cfg.platform || ''),
  windowId: cfg.windowId,
  version: String(cfg.version || ''),
  window: freeze({
    minimize: windowCall('Minimize'),
    maximize: windowCall('Maximize'),
    unmaximize: windowCall('Unmaximize'),
    toggleMaximize: windowCall('ToggleMaximize'),
    isMaximized: windowCall('IsMaximized'),
    toggleFullScreen: windowCall('ToggleFullScreen'),
    close: windowCall('Close'),
    setTitle: function(title) { return call('kivo:window.SetTitle', String(title)); },
  }),
};
defineProperty(runtime, 'preferences', {get: function() { return state.preferences; },
                                        enumerable: true});
defineProperty(runtime, 'locale', {get: function() { return state.locale; }, enumerable: true});
defineProperty(runtime, 'dir', {get: function() { return state.dir; }, enumerable: true});
defineProperty(runtime, 'windowActive', {get: function() { return state.windowActive; },
                                         enumerable: true});

defineProperty(w, 'kivo', {value: freeze(runtime), writable: false, configurable: false,
                           enumerable: true});
defineProperty(w, '__kivo', {value: freeze({receive: receive, find: find, stopFind: stopFind}),
                             writable: false, configurable: false, enumerable: false});

listenToDocument();
