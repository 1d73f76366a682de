// Windows: creation, the registry, showing, focus and the active look,
// closing, colours and the window operations.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/base/fatal.h"
#include "kivo/bind.h"
#include "kivo/bind/bind_internal.h"
#include "kivo/window/content.h"
#include "kivo/app/deliver.h"
#include "kivo/app/hooks.h"
#include "kivo/internal/bridge/bridge.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/app/startup.h"
#include "kivo/window/window_hooks.h"
#include "kivo/window/window_state.h"

namespace kivo {

const Error errNoPage = Error::New("kivo: the window shows Content, not a web page");

namespace {

// Process-wide window bookkeeping beside the registry (main thread).
std::atomic<bool> activeScheduled{false};
// Each call of focused() stamps its window with the next value, so the window with the larger
// focusedAt had focus more recently. The first focus gets 1.
std::atomic<uint64_t> focusCount{0};
// Depth of closed() calls that are at present destroying their children. While it is above zero a
// closing child does not report the last window closed; the outermost parent does that once, after
// its children are gone.
int closingParents = 0;

// Gives null for a null entry and for a registry entry of another type, so callers must test the
// result. FocusedWindow relies on this when nothing has focus.
std::shared_ptr<windowState> fromRegistry(const std::shared_ptr<appWindow>& w) {
  return std::dynamic_pointer_cast<windowState>(w);
}

// Removes spaces, tabs and line ends from both ends and leaves inner ones alone. "  Foo/1 \n"
// becomes "Foo/1"; a string of blanks alone is emptied by the first loop, and substr(0) of it is
// still valid.
std::string trimBlanks(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && blank(s[b])) b++;
  return s.substr(b);
}

platform::Color toPlatform(const Color& c) { return platform::Color{c.R, c.G, c.B, c.A}; }

bool isDark() { return backend()->Theme()->IsDark(); }

// The edited mark is added on the way to the platform and is not stored in title. Setting the
// edited state twice can therefore not give "**Notes"; title stays "Notes" and the window shows
// "*Notes".
std::string shownTitle(const windowState& w) { return w.documentEdited ? "*" + w.title : w.title; }

// Runs fn with the platform window on the main thread, after settling a
// deferred show; nothing for a closed window.
void doNative(const std::shared_ptr<windowState>& w,
              const std::function<void(platform::Window&)>& fn) {
  // The lambda captures by reference, and callers pass lambdas that do the same, so this depends
  // on onMain returning only after the work has run.
  onMain([&] {
    // Settling may run onShow listeners, and one of them may close the window. The test of native
    // has to come after it.
    w->settleShow();
    if (w->native) fn(*w->native);
  });
}

// A closed window answers with T{}: false, 0 or an empty rectangle. Unlike doNative this does not
// settle a deferred show, so IsVisible on a new content window can still be false.
template <class T>
T getNative(const std::shared_ptr<windowState>& w, const std::function<T(platform::Window&)>& fn) {
  return onMainValue<T>([&]() -> T { return w->native ? fn(*w->native) : T{}; });
}

Rectangle toRectangle(const platform::Rect& r) { return {r.X, r.Y, r.Width, r.Height}; }
platform::Rect toRect(const Rectangle& r) { return {r.X, r.Y, r.Width, r.Height}; }

}  // namespace

// The replace handler turns invalid UTF-8 into replacement characters; the library's default would
// throw instead. The text is pasted into a script by pageScripts and sent as an event payload by
// themeChangedPages, so both see the same form.
std::string pagePreferencesJSON() {
  return themePreferencesJSON(themeState().preferences())
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// --- creation ---

std::shared_ptr<platform::WindowOptions> platformOptions(const WindowOptions& o,
                                                         const windowState& w) {
  // Colours, zoom, panel and content are read from w, where makeWindow has already parsed or
  // checked them. makeWindow must fill the state before calling this.
  auto p = std::make_shared<platform::WindowOptions>();
  p->Title = o.Title.empty() ? App.Name() : o.Title;
  p->X = o.X;
  p->Y = o.Y;
  // Zero and negative sizes both count as not given. Width 0 with Height 400 gives 800 by 400.
  p->Width = o.Width > 0 ? o.Width : 800;
  p->Height = o.Height > 0 ? o.Height : 600;
  // A position of 0, 0 counts as not given and centres the window. X 0 with Y 10 is kept as a real
  // position.
  p->Center = o.X == 0 && o.Y == 0;
  p->UseContentSize = o.UseContentSize;
  p->MinSize = {std::max(0, o.MinWidth), std::max(0, o.MinHeight)};
  p->MaxSize = {std::max(0, o.MaxWidth), std::max(0, o.MaxHeight)};
  // The options are phrased as things to disable, so options left at false give a window with the
  // usual abilities. Each is inverted here.
  p->Resizable = !o.DisableResize;
  p->Movable = !o.DisableMove;
  p->Minimizable = !o.DisableMinimize;
  p->Maximizable = !o.DisableMaximize;
  p->Closable = !o.DisableClose;
  p->Focusable = true;
  p->Fullscreenable = !o.DisableFullScreen;
  p->AlwaysOnTop = o.AlwaysOnTop;
  p->FullScreen = o.FullScreen;
  p->Maximized = o.Maximized;
  p->SkipTaskbar = o.SkipTaskbar;
  p->AutoHideMenu = o.AutoHideMenuBar;
  p->HasShadow = !o.DisableShadow;
  p->Frameless = o.Frameless;
  p->Transparent = o.Transparent;
  // Comes after the general flags because a panel overrides them: it stays on top and off the
  // taskbar whatever the caller asked for.
  if (w.panel) {
    p->Panel = true;
    p->Minimizable = false;
    p->Maximizable = false;
    p->Fullscreenable = false;
    p->AlwaysOnTop = true;
    p->SkipTaskbar = true;
  }
  // The colour pairs are resolved for the theme of this moment. The pairs themselves stay in the
  // state so that applyColors can resolve them again when the theme changes.
  bool dark = isDark();
  if (w.background)
    p->BackgroundColor =
        std::make_shared<platform::Color>(toPlatform(colorFor(*w.background, dark)));
  p->TitleBarStyle = o.TitleBarStyle;
  p->TitleBarHeight = std::max(0, o.TitleBarHeight);
  p->HideWindowButtons = o.HideWindowButtons;
  if (o.TrafficLightPosition) {
    p->TrafficLightPosition = std::make_shared<platform::Point>(
        platform::Point{o.TrafficLightPosition->X, o.TrafficLightPosition->Y});
  }
  p->Vibrancy = o.Vibrancy;
  if (w.vibrancyTint) {
    p->VibrancyTint =
        std::make_shared<platform::Color>(toPlatform(colorFor(*w.vibrancyTint, dark)));
  }
  p->CornerRadius = std::max(0, o.CornerRadius);
  // Written so that NaN takes the default too.
  p->Opacity = o.Opacity > 0 && o.Opacity <= 1 ? o.Opacity : 1;
  // A parent that has already closed has a null native, so the platform gets no parent here even
  // though the state still names one.
  if (o.Parent) p->Parent = stateOf(*o.Parent)->native;
  p->Modal = o.Modal;
  p->Schemes = protocolState().schemes();
  const PageOptions& pg = o.Page;
  // Three-way setting: 1 turns the tools on, 0 follows devMode(), and any other value turns them
  // off.
  p->DevTools = pg.DevTools == 1 || (pg.DevTools == 0 && devMode());
  p->UserAgent = pg.UserAgent;
  p->UserAgentSuffix = trimBlanks(pg.UserAgentSuffix);
  p->Zoom = w.zoom;
  p->TabFocusesLinks = !pg.SafariTabFocus;
  // Compared with 1 rather than tested for truth, so other non-zero values do not switch
  // throttling off. Autoplay below is read the same way.
  p->NoBackgroundThrottling = pg.BackgroundThrottling == 1;
  p->Autoplay = pg.Autoplay == 1;
  p->PictureInPicture = pg.PictureInPicture;
  p->SwipeNavigation = pg.SwipeNavigation;
  p->PinchZoom = pg.PinchZoom;
  p->Surface = w.content;
  p->OwnScene = o.OwnScene;
  return p;
}

// Builds the scripts a page starts with and remembers them in userScripts. Makes a fresh list on
// each call, so the locale and preferences are those of the moment; callers hand the result to the
// platform to put it into effect.
std::vector<platform::UserScript> windowState::pageScripts() {
  std::vector<platform::UserScript> out;
  if (content) return out;
  bridge::Config c;
  c.platform = "ios";
  // A web view's page calls as part of the window that shows it.
  auto host = pageHost(shared_from_this());
  // The id is the showing window's, but the secret below is this page's own, so two web views in
  // one window share an id and differ in secret.
  c.windowId = host ? host->id : id;
  c.secret = secret;
  PageLocale l = pageLocale();
  c.locale = l.locale;
  c.dir = l.dir;
  // The limits are in window units and the page measures in zoomed units, so they are divided by
  // the zoom. A minimum width of 300 at zoom 1.5 becomes 200. The fallback to 1 avoids dividing by
  // zero.
  if (fit) {
    double z = zoom > 0 ? zoom : 1;
    c.fit = {fitMin.Width / z, fitMin.Height / z, fitMax.Width / z, fitMax.Height / z};
  }
  // The order is fixed: the bridge script comes first because the preferences script calls
  // window.__kivo, and themeChangedPages finds the preferences script at index 1.
  out.push_back({bridge::Script(c), false, false});
  out.push_back(
      {"window.__kivo&&window.__kivo.receive({\"t\":\"event\",\"n\":\"kivo:preferences\",\"p\":" +
           pagePreferencesJSON() + "});",
       false, false});
  // Appended last, so an absent or present preload does not shift the indexes of the two scripts
  // before it.
  if (!preload.empty()) out.push_back({preload, false, preloadAllFrames});
  // Kept for themeChangedPages, which compares the old preferences script with the new one to see
  // whether anything changed.
  userScripts = out;
  return out;
}

namespace {

// A locale change reaches every page: its scripts carry the new locale for
// later documents, and the current document hears the event.
void watchPageLocale() {
  // A function-local static is initialised once, even with several threads arriving together, so
  // the listener is added once however many windows are made.
  static const bool watching = [] {
    pageLocaleListeners().add([](const PageLocale& l) {
      for (const auto& w : allPages()) {
        tellContent(*w, &Conn::LocaleChanged);
        // Closed windows have nothing to script, and content windows hear of the change through
        // tellContent above instead.
        if (!w->native || w->content) continue;
        w->native->SetUserScripts(w->pageScripts());
        w->sendEvent("kivo:locale", pageLocaleJSON(l));
      }
    });
    return true;
  }();
  static_cast<void>(watching);
}

}  // namespace

// Builds the state, then the bridge and options, then the platform window, and registers it last.
// Must run on the main thread. With lenient set, a failure is printed and gives null instead of
// ending the program, and a bad colour merely counts as not given.
std::shared_ptr<Window> makeWindow(const WindowOptions& o, uintptr_t nativeWebView, bool lenient) {
  watchPageLocale();
  auto w = std::make_shared<windowState>();
  auto colour = [&](const std::string& text) -> std::optional<colorPair> {
    if (text.empty()) return std::nullopt;
    Result<colorPair> c = parseBackground(text);
    if (c.ok()) return *c;
    if (!lenient) Fatal(c.error().text());
    std::fprintf(stderr, "kivo: window open handler: %s\n", c.error().text().c_str());
    return std::nullopt;
  };
  auto background = colour(o.BackgroundColor);
  auto tint = colour(o.VibrancyTint);

  w->id = windows.nextID();
  w->secret = newSecret();
  w->parent = o.Parent;
  w->trustedOrigins = o.Page.TrustedOrigins;
  w->untrusted = o.Page.Untrusted;
  w->stateKey = o.StateKey;
  w->background = background;
  w->vibrancyTint = tint;
  w->transparent = o.Transparent;
  w->content = o.Content != nullptr;
  w->panel = o.Panel;
  // Starts active to agree with updateActive, which treats a window as active until its focus is
  // known. A new window therefore gets no needless event on the first pass.
  w->active = true;
  // For pages alone: pageScripts passes the limits to the page, and a content window has no
  // scripts to carry them.
  if (o.FitContent && !w->content) {
    w->fit = true;
    w->fitMin = {o.MinWidth, o.MinHeight};
    w->fitMax = {o.MaxWidth, o.MaxHeight};
  }
  // Decides whether sendTitleBar reports insets. A frameless window is excluded even when a hidden
  // style is also set.
  w->hiddenTitleBar =
      !o.Frameless && (o.TitleBarStyle == "hidden" || o.TitleBarStyle == "hiddenInset");
  w->preload = o.Page.PreloadScript;
  w->preloadAllFrames = o.Page.PreloadAllFrames;
  // NaN, infinity, zero and negative factors all become 1, so later divisions by zoom have a
  // positive number.
  w->zoom = std::isfinite(o.Page.ZoomFactor) && o.Page.ZoomFactor > 0 ? o.Page.ZoomFactor : 1;
  w->session = o.Page.Session;
  w->title = o.Title.empty() ? App.Name() : o.Title;
  auto win = windowAccess::newWindow(w);
  // Set for a window that is really being opened, and reset again on each lenient failure path
  // below and in closed(). A new early return has to do the same.
  w->self = win;
  // Must be set before resetPageContext, which stores window() in the context that bound methods
  // read.
  w->handle = win;
  // Must come before resetPageContext, which takes a different path depending on whether a bridge
  // exists.
  if (!w->content) w->connectBridge();
  w->resetPageContext();

  auto opts = platformOptions(o, *w);
  opts->UserScripts = w->pageScripts();
  opts->Native = nativeWebView;
  // Runs after the caller's options are in place, so the saved state can override them.
  if (!o.StateKey.empty()) restoreWindowState(o.StateKey, *opts);

  // The session is attached before the platform window is made because its store has to be in the
  // options by then.
  if (w->session && !w->content) {
    if (Error err = attachSession(*w->session)) {
      if (!lenient) Fatal("kivo: cannot create window: " + err.text());
      std::fprintf(stderr, "kivo: window open handler: cannot create window: %s\n",
                   err.text().c_str());
      w->destroyed = true;
      w->self.reset();
      return nullptr;
    }
    // Records that a detach is owed. The failure path below and closed() each clear it after
    // detaching, so the session is released once.
    w->sessionAttached = true;
    opts->DataStore = sessionStore(*w->session);
  }

  Result<std::shared_ptr<platform::Window>> made = backend()->NewWindow(opts, newWindowHandler(w));
  // Two failures are told apart: an error, and a success that carries no window. The second has no
  // error text, so one is supplied.
  if (!made.ok() || !*made) {
    std::string why = made.ok() ? "the platform made no window" : made.error().text();
    if (w->sessionAttached) {
      detachSession(*w->session);
      w->sessionAttached = false;
    }
    if (lenient) {
      std::fprintf(stderr, "kivo: window open handler: cannot create window: %s\n", why.c_str());
      w->destroyed = true;
      w->self.reset();
      return nullptr;
    }
    Fatal("kivo: cannot create window: " + why);
  }
  // From here on the operations reach a real window; until now each of them would have taken the
  // window for closed.
  w->native = *made;
  w->devTools = opts->DevTools;

  if (o.IgnoreMouseEvents) w->native->SetIgnoreMouseEvents(true);
  trackWindowState(*w, *opts);
  if (w->content) attachContent(*w, o.Content);

  // Registered before the event, so a listener finds the window in Windows(). The page loads after
  // the event, so listeners added there are in place before loading starts.
  windows.add(w);
  fire1(appState().onWindowCreated, win);

  if (!w->content) w->loadPage(o.Page.SessionState, o.URL);
  if (!o.Hidden) {
    if (!w->content) {
      w->show();
    } else {
      // A content window is shown from a later turn of the loop, which lets the caller finish
      // setting it up. Hide clears the flag and cancels the show; an operation through doNative
      // brings it forward.
      w->showLater = true;
      // A weak pointer, so the queued task does not keep a closed window's state alive.
      std::weak_ptr<windowState> weak = w;
      loop.post([weak] {
        if (auto s = weak.lock()) s->settleShow();
      });
    }
  }
  return win;
}

namespace {

// The page runtime's window.kivo.window calls, acting on the calling window.
// Bound with the first window rather than at static initialisation, so it
// does not depend on the order in which the registry and this file start.
void bindWindowService() {
  // Looked up each time rather than bound once: a registry cleared between
  // test cases would otherwise lose the service for good.
  static std::mutex bindMu;
  // NewWindow may run on several threads, so the lookup and the binding are done as one step;
  // otherwise two callers could both find the service absent and bind it twice.
  std::lock_guard<std::mutex> lock(bindMu);
  // One method stands for the whole service, since all of them are bound together.
  if (lookupMethod("kivo:window.SetTitle")) return;
  [] {
    using bind_detail::Func;
    // Turns a Window method without arguments into a bound function. A call whose context has no
    // window does nothing and reports no error.
    auto on = [](void (Window::*op)()) {
      return [op](const CallContext& ctx) {
        if (auto w = CallingWindow(ctx)) ((*w).*op)();
      };
    };
    Error err = bindFuncs(
        "kivo:window",
        {Func("Minimize", on(&Window::Minimize)), Func("Maximize", on(&Window::Maximize)),
         Func("Unmaximize", on(&Window::Unmaximize)),
         Func("ToggleMaximize", on(&Window::ToggleMaximize)),
         Func("IsMaximized",
              [](const CallContext& ctx) {
                auto w = CallingWindow(ctx);
                return w ? w->IsMaximized() : false;
              }),
         Func("ToggleFullScreen", on(&Window::ToggleFullScreen)), Func("Close", on(&Window::Close)),
         Func(
             "SetTitle",
             [](const CallContext& ctx, const std::string& title) {
               if (auto w = CallingWindow(ctx)) w->SetTitle(title);
             },
             "title")});
    if (!err.ok()) Fatal("kivo: binding the window service: " + err.text());
  }();
}

}  // namespace

// Callable from any thread, and the result is not null: when no window can be made because the
// application is over, the caller gets a closed one. On other threads it may block until the
// application is ready.
std::shared_ptr<Window> NewWindow(const WindowOptions& options) {
  bindWindowService();
  // Invalid colours are programming errors, found before anything else.
  for (const auto* text : {&options.BackgroundColor, &options.VibrancyTint}) {
    if (text->empty()) continue;
    Result<colorPair> c = parseBackground(*text);
    if (!c.ok()) Fatal(c.error().text());
  }
  // The application has ended (or failed to start) or its loop has shut
  // down: a window that is already gone, so every later operation on it
  // does nothing.
  auto gone = [&] {
    // With no native set, operations on this window fall through their usual closed tests. It is
    // not registered, so Windows() does not list it.
    auto w = std::make_shared<windowState>();
    w->destroyed = true;
    w->parent = options.Parent;
    w->content = options.Content != nullptr;
    auto win = windowAccess::newWindow(w);
    w->handle = win;
    return win;
  };
  // Tested before readiness, so that calling this after the end gives a closed window rather than
  // the fatal message below.
  if (appState().ended) return gone();
  // The main thread must not wait for readiness, since it would block the very thread that starts
  // the application. Calling too early is therefore fatal here.
  if (isMainThread()) {
    if (!App.IsReady()) {
      Fatal(
          "kivo: NewWindow called before the application is ready; create windows in "
          "App.WhenReady");
    }
  } else {
    // Other tasks wait for readiness, which an end that came first also
    // releases.
    ContextPtr ready;
    {
      // The lock covers just the copy of the pointer. Waiting while holding it would block
      // everyone else who needs mu.
      std::lock_guard<std::mutex> lock(appState().mu);
      ready = appState().readyCh;
    }
    ready->Wait();
    if (appState().ended) return gone();
  }
  std::shared_ptr<Window> out;
  // Leaves out null if the loop no longer runs the task, which the last line turns into a closed
  // window.
  onMain([&] { out = makeWindow(options, 0, false); });
  if (out) return out;
  return gone();
}

// A window whose public handle is already gone is left out, so the list holds no null entries.
std::vector<std::shared_ptr<Window>> Windows() {
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& a : windows.list()) {
    if (auto w = fromRegistry(a)) {
      if (auto h = w->window()) out.push_back(h);
    }
  }
  return out;
}

std::shared_ptr<Window> FocusedWindow() {
  auto w = fromRegistry(windows.focused());
  return w ? w->window() : nullptr;
}

std::shared_ptr<Window> focusedWindow() { return FocusedWindow(); }

// Despite the name, content windows are included. The result is a snapshot of owning pointers, so
// callers may close windows while walking it.
std::vector<std::shared_ptr<windowState>> pageWindows() {
  std::vector<std::shared_ptr<windowState>> out;
  for (const auto& a : windows.list()) {
    if (auto w = fromRegistry(a)) out.push_back(w);
  }
  return out;
}

// Each window is followed by the web views it shows: a content window with two web views gives
// three entries. The list can therefore mix content windows, which have no page, with pages;
// callers test content.
std::vector<std::shared_ptr<windowState>> allPages() {
  std::vector<std::shared_ptr<windowState>> out;
  for (const auto& w : pageWindows()) {
    out.push_back(w);
    if (w->content && w->surface)
      out.insert(out.end(), w->surface->webViews.begin(), w->surface->webViews.end());
  }
  return out;
}

void resetWindowsForTesting() {
  activeScheduled = false;
  focusCount = 0;
  closingParents = 0;
}

// --- the page context ---

namespace {

// What a window's bridge needs of it. The bridge holds it weakly; it holds
// the window weakly, so a call still running when the window is gone finds
// nothing to send to.
class windowBridgeHost final : public bridgePage {
 public:
  // The id, secret and untrusted flag are copied, so they can be read after the window is gone and
  // without touching its state.
  explicit windowBridgeHost(const std::shared_ptr<windowState>& w)
      : w_(w), id_(w->id), secret_(w->secret), untrusted_(w->untrusted) {}

  int windowID() override { return id_; }
  const std::string& secret() override { return secret_; }
  bool untrusted() override { return untrusted_; }
  // Read from the window at each call because, unlike the copied values, the answer must follow
  // the window's present state. A window that is gone is not trusted.
  bool trusted() override {
    auto w = w_.lock();
    return w && w->trusted;
  }
  bool isOpen() override {
    auto w = w_.lock();
    return w && w->native;
  }
  void evalScript(const std::string& script) override {
    if (auto w = w_.lock(); w && w->native) w->native->Eval(script);
  }
  void post(std::function<void()> fn) override { loop.post(std::move(fn)); }
  evalLaterFunc evalLater() override {
    auto w = w_.lock();
    if (!w || !w->native) return nullptr;
    // The platform window, not the window's state: tasks call this, and the
    // state's native pointer belongs to the main thread.
    std::weak_ptr<platform::Window> native = w->native;
    return [native](std::function<std::string()> makeScript) {
      auto n = native.lock();
      // Gives false when the platform window has gone since the function was handed out, so the
      // caller learns that the script will not run.
      return n && n->EvalLater(std::move(makeScript));
    };
  }

 private:
  std::weak_ptr<windowState> w_;
  const int id_;
  const std::string secret_;
  const bool untrusted_;
};

}  // namespace

// Uses shared_from_this, so the state must already be owned by a shared pointer. The host is kept
// in the state because the bridge's own reference would not keep it alive.
void windowState::connectBridge() {
  bridgeHost = std::make_shared<windowBridgeHost>(shared_from_this());
  bridge = std::make_shared<pageBridge>(bridgeHost);
}

// Starts a new context for a page's calls. With a bridge, the bridge takes it over; a content
// window has none, so its context and cancel function are kept here under mu.
void windowState::resetPageContext() {
  if (bridge) {
    // Bound methods find their calling window and page in the context.
    // A web view's calls come from the window that shows it.
    auto host = pageHost(shared_from_this());
    ContextPtr base =
        Context::WithValue(Context::Background(), &callerKey, host ? host->window() : nullptr);
    bridge->resetPage(Context::WithValue(base, &pageKey, page()));
    return;
  }
  CancelFunc old;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The old cancel function is taken out under the lock and called after it is released.
    // Cancelling may wake or run code that asks for the current context, which would otherwise
    // wait on mu. The first time there is nothing to cancel.
    old = std::move(pageCancel);
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    pageCtx = Context::WithValue(ctx, &callerKey, window());
    pageCancel = cancel;
  }
  if (old) old();
}

// For a content window this gives null once closed() has cleared the context, so callers must test
// it.
ContextPtr windowState::currentPageContext() {
  if (bridge) return bridge->pageContext();
  std::lock_guard<std::mutex> lock(mu);
  return pageCtx;
}

// The payload must already be JSON. Without a bridge, as for a content window or after closing,
// the event is dropped; a failed send is printed and not returned.
void windowState::sendEvent(const std::string& name, const std::string& payloadJSON) {
  if (!bridge) return;
  if (Error err = bridge->emit(name, payloadJSON)) std::fprintf(stderr, "%s\n", err.text().c_str());
}

// --- showing ---

void windowState::show() {
  // A window marked for background showing is shown without taking focus. The mark lasts until the
  // window first receives focus, when focused() clears it.
  if (backgroundShow) {
    showInactive();
    return;
  }
  showLater = false;
  if (!native) return;
  // Read before showing, so onShow fires on the change from hidden to visible and not for a window
  // already on screen.
  bool visible = native->IsVisible();
  native->Show();
  shown = true;
  if (!visible) fire(onShow);
}

void windowState::showInactive() {
  showLater = false;
  if (!native) return;
  bool visible = native->IsVisible();
  native->ShowInactive();
  shown = true;
  // The first show without focus ends the assumption that the window is active. With focusKnown
  // set, updateActive draws it inactive until it really gets focus.
  if (!inactiveShown) {
    inactiveShown = true;
    focusKnown = true;
    scheduleUpdateActive();
  }
  if (!visible) fire(onShow);
}

// If a frame is being drawn the flag stays set, so a later call can try again. show() clears it,
// so the deferred show happens once.
void windowState::settleShow() {
  // A show waits for the frame being drawn, whose end settles it.
  if (showLater && native && !contentFraming(*this)) show();
}

void windowState::readyToShow() {
  // Later reports are ignored: listeners hear this once in the window's life.
  if (readyShow) return;
  readyShow = true;
  fire(onReadyToShow);
}

// --- closing ---

bool windowState::close() {
  // The result tells whether the window is gone. It is false when a listener prevented the closing
  // or when a notice is already under way.
  if (!native) return true;
  // A listener that closes the window again while the notice is out would
  // recurse without end; the notice under way decides.
  if (closeNotice) return false;
  CloseEvent ev;
  ev.Window = window();
  closeNotice = true;
  fire1(onClose, ev);
  closeNotice = false;
  if (ev.DefaultPrevented()) return false;
  // A listener may itself have destroyed the window during the notice. destroy() returns early in
  // that case, and the answer is still true.
  destroy();
  return true;
}

// Gives listeners the notice alone. Their wish to prevent the closing is not read and nothing is
// destroyed here.
void windowState::fireClose() {
  CloseEvent ev;
  ev.Window = window();
  fire1(onClose, ev);
}

void windowState::destroy() {
  // Closes without asking: onClose is not fired, so no listener can prevent it.
  if (!native || closing) return;
  // closed() drops the state's own references and runs listeners, which may release the last
  // owner. This one keeps the object alive until the method returns.
  auto keep = shared_from_this();
  // Must come before Close, while the platform window can still be asked for its state.
  saveWindowState(*this);
  // closed() may run from inside Close and resets native. The copy keeps the platform window alive
  // until its own call has returned.
  auto n = native;
  n->Close();
  closed();
}

void windowState::closed() {
  // Set on entry: a platform that reports the closure from inside Close
  // comes back here before destroy's own call.
  if (closing) return;
  closing = true;
  auto keep = shared_from_this();
  // Cleared first, so children, listeners and pending calls that look at this window during the
  // rest of the teardown already find it closed.
  native.reset();
  destroyed = true;
  if (sessionAttached) {
    detachSession(*session);
    sessionAttached = false;
  }

  // Must be read before the window leaves the registry below.
  bool wasFocused = windows.focused().get() == this;
  // Collected before any is destroyed, since each destroyed child changes the registry that is
  // being walked.
  std::vector<std::shared_ptr<windowState>> children;
  for (const auto& a : windows.list()) {
    auto c = fromRegistry(a);
    if (c && c->parent && stateOf(*c->parent).get() == this) children.push_back(c);
  }
  windows.remove(id);
  if (wasFocused) scheduleUpdateActive();

  // With a parent and two children as the last windows, each child sees a count of 1 and stays
  // silent; the parent is back at 0 below and reports the end once.
  closingParents++;
  for (const auto& c : children) c->destroy();
  closingParents--;

  // Pending bound calls see their context cancelled. The window lets go of
  // its bridge: the page context it keeps names this window.
  if (auto b = std::move(bridge)) b->closed();
  CancelFunc cancel;
  {
    // As in resetPageContext, the function is taken out under the lock and called outside it.
    std::lock_guard<std::mutex> lock(mu);
    cancel = std::move(pageCancel);
    pageCtx.reset();
  }
  if (cancel) cancel();
  if (content) detachContent(*this);

  // Fired when the window is already out of the registry and its children are gone, so a listener
  // that counts Windows() no longer finds it.
  fire(onClosed);
  self.reset();
  if (closingParents == 0 && windows.empty()) appState().lastWindowClosed();
}

// --- focus and the active look ---

void windowState::focused() {
  // Real focus ends the background mode, so the next show() takes focus as usual.
  backgroundShow = false;
  windows.setFocused(shared_from_this());
  focusedAt = ++focusCount;
  focusKnown = true;
  scheduleUpdateActive();
  fire(onFocus);
}

void windowState::blurred() {
  // The next window's focus may be reported before this one's blur. Clearing without the test
  // would then wipe out the new window's focus.
  if (windows.focused().get() == this) windows.setFocused(nullptr);
  scheduleUpdateActive();
  fire(onBlur);
}

namespace {

// Runs from the loop after focus has settled. Moving focus between two of our windows gives a blur
// and a focus but one pass, so neither page sees a passing inactive state.
void updateActive() {
  // Cleared first, so a change made while this pass is sending events can schedule another one.
  activeScheduled = false;
  auto focused = fromRegistry(windows.focused());
  for (const auto& w : pageWindows()) {
    if (!w->native) continue;
    // A window looks active when it is told to, when it is a panel, when its focus has not been
    // heard of yet, or when it has the focus.
    bool active = w->keepActive || w->panel || !w->focusKnown || w == focused;
    // The web views of a content window are drawn as their window is.
    if (w->content && w->surface) {
      // Done before the test for an unchanged window below, so a web view added later catches up
      // even when its window's own look stays the same.
      for (const auto& v : w->surface->webViews) {
        if (v->active == active) continue;
        v->active = active;
        v->sendEvent("kivo:window-active", active ? "true" : "false");
      }
    }
    if (active == w->active) continue;
    w->active = active;
    w->sendEvent("kivo:window-active", active ? "true" : "false");
    tellContent(*w, &Conn::ActiveChanged);
  }
}

}  // namespace

void scheduleUpdateActive() {
  // The first caller posts the task and the rest return, however many changes come before it runs.
  if (activeScheduled.exchange(true)) return;
  // If the loop refuses the task the flag is taken back; left set, it would block every later
  // update.
  if (!loop.post(updateActive)) activeScheduled = false;
}

// --- colours ---

void windowState::applyColors() {
  // Also called for web views by themeChangedWindows, so native may be the adapter that sends the
  // background to the view. A transparent window is left without a background colour.
  if (!native) return;
  bool dark = isDark();
  if (background && !transparent)
    native->SetBackgroundColor(toPlatform(colorFor(*background, dark)));
  if (vibrancyTint) {
    native->SetVibrancyTint(
        std::make_shared<platform::Color>(toPlatform(colorFor(*vibrancyTint, dark))));
  }
}

void themeChangedWindows() {
  for (const auto& w : allPages()) {
    w->applyColors();
    tellContent(*w, &Conn::ThemeChanged);
  }
}

void themeChangedPages() {
  for (const auto& w : allPages()) {
    // With fewer than two scripts there is no preferences script at index 1 to compare.
    if (!w->native || w->content || w->userScripts.size() < 2) continue;
    // A copy, because pageScripts replaces userScripts on the next line.
    std::string before = w->userScripts[1].Source;
    auto scripts = w->pageScripts();
    // Unchanged preferences send nothing, so a page is not told of a theme change that makes no
    // difference to it.
    if (scripts.size() < 2 || scripts[1].Source == before) continue;
    w->native->SetUserScripts(scripts);
    w->sendEvent("kivo:preferences", pagePreferencesJSON());
  }
}

// --- title-bar insets ---

void windowState::sendTitleBar() {
  // Insets matter when the page itself draws under the title bar, so other windows send nothing.
  if (!native || !hiddenTitleBar || content) return;
  platform::TitleBar t = native->TitleBar();
  // The platform's insets are divided by the zoom to give the page's own units: a height of 28 at
  // zoom 2 is sent as 14.
  double z = zoom > 0 ? zoom : 1;
  sendEvent("kivo:title-bar", "{\"height\":" + jsonNumber(t.Height / z) + ",\"left\":" +
                                  jsonNumber(t.Left / z) + ",\"right\":" + jsonNumber(t.Right / z) +
                                  ",\"bottom\":" + jsonNumber(t.Bottom / z) + "}");
}

// --- Window: the operations the core implements itself ---

int Window::ID() const { return s_->id; }
std::shared_ptr<Window> Window::Parent() const { return s_->parent; }
bool Window::IsPanel() const { return s_->panel; }
bool Window::IsDestroyed() const { return s_->destroyed; }
std::shared_ptr<kivo::Page> Window::Page() const { return s_->page(); }

// Hands out the same Page as long as somebody holds it, and makes a new one after that. The state
// keeps it weakly so the two do not own each other; the lock stops two threads from making one
// each.
std::shared_ptr<kivo::Page> windowState::page() {
  if (content) return nullptr;
  std::lock_guard<std::mutex> lock(pageMu);
  auto p = pageHandle.lock();
  if (!p) {
    p = windowAccess::newPage(shared_from_this());
    pageHandle = p;
  }
  return p;
}
bool Window::IsFlyout() const { return false; }

void Window::Show() {
  // Copying the shared state lets the task finish even if this Window object is destroyed
  // meanwhile. The methods below do the same.
  auto s = s_;
  onMain([s] { s->show(); });
}

void Window::ShowInactive() {
  auto s = s_;
  onMain([s] { s->showInactive(); });
}

void Window::Hide() {
  auto s = s_;
  onMain([s] {
    // Cancels a deferred show as well, so hiding a new content window is not undone by the queued
    // task.
    s->showLater = false;
    if (s->native && s->native->IsVisible()) {
      s->native->Hide();
      fire(s->onHide);
    }
  });
}

void Window::Close() {
  auto s = s_;
  onMain([s] { s->close(); });
}

void Window::Destroy() {
  auto s = s_;
  onMain([s] { s->destroy(); });
}

void Window::SetTitle(const std::string& title) {
  auto s = s_;
  onMain([s, title] {
    // Kept even when the window is closed, and without the edited mark, so SetDocumentEdited can
    // build the shown title again later.
    s->title = title;
    if (s->native) s->native->SetTitle(shownTitle(*s));
  });
}

std::string Window::Title() {
  auto s = s_;
  return onMainValue<std::string>([s]() -> std::string {
    if (!s->native) return {};
    std::string t = s->native->Title();
    // The edited mark is ours, not part of the title.
    if (s->documentEdited && t.starts_with("*")) t.erase(0, 1);
    return t;
  });
}

std::string Window::RepresentedFile() {
  auto s = s_;
  return onMainValue<std::string>([s] { return s->representedFile; });
}

void Window::SetRepresentedFile(const std::string& path) {
  auto s = s_;
  std::string p = path;
  // An empty path is passed on as it is. A relative one is made absolute now, against the current
  // directory of this moment; if that fails, the path is used as given.
  if (!p.empty()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    if (!ec) p = abs.string();
  }
  onMain([s, p] {
    s->representedFile = p;
    if (s->native) s->native->SetRepresentedFile(p);
  });
}

bool Window::IsDocumentEdited() {
  auto s = s_;
  return onMainValue<bool>([s] { return s->documentEdited; });
}

void Window::SetDocumentEdited(bool edited) {
  auto s = s_;
  onMain([s, edited] {
    // Setting the same value again touches nothing. A real change also sends the title again,
    // because the mark is part of it.
    if (s->documentEdited == edited) return;
    s->documentEdited = edited;
    if (!s->native) return;
    s->native->SetDocumentEdited(edited);
    s->native->SetTitle(shownTitle(*s));
  });
}

Error Window::SetBackgroundColor(const std::string& color) {
  // Parsed before anything is changed, so a bad colour leaves the old one in place and its error
  // is what the caller gets.
  Result<colorPair> c = parseBackground(color);
  if (!c.ok()) return c.error();
  auto s = s_;
  colorPair pair = *c;
  // Set inside the task, and read after onMain has returned, to tell a closed window from success.
  bool open = false;
  onMain([s, pair, &open] {
    s->background = pair;
    if (!s->native) return;
    open = true;
    s->native->SetBackgroundColor(toPlatform(colorFor(pair, isDark())));
  });
  return open ? Error() : errDestroyed;
}

Error Window::SetVibrancyTint(const std::string& color) {
  std::optional<colorPair> pair;
  // An empty string removes the tint: pair stays empty and the platform is given null.
  if (!color.empty()) {
    Result<colorPair> c = parseBackground(color);
    if (!c.ok()) return c.error();
    pair = *c;
  }
  auto s = s_;
  bool open = false;
  onMain([s, pair, &open] {
    s->vibrancyTint = pair;
    if (!s->native) return;
    open = true;
    s->native->SetVibrancyTint(
        pair ? std::make_shared<platform::Color>(toPlatform(colorFor(*pair, isDark()))) : nullptr);
  });
  return open ? Error() : errDestroyed;
}

void Window::SetOpacity(double opacity) {
  // NaN has to be caught first, since clamp would let it through. 1.7 becomes 1 and -0.2 becomes
  // 0.
  double v = std::isnan(opacity) ? 1 : std::clamp(opacity, 0.0, 1.0);
  doNative(s_, [v](platform::Window& n) { n.SetOpacity(v); });
}

void Window::SetProgressBar(const ProgressBar& bar) {
  double v = std::isnan(bar.Value) ? 0 : std::clamp(bar.Value, 0.0, 1.0);
  std::string state = bar.State;
  // A value without a state implies "normal": 0.4 alone gives "normal" at 0.4. With value 0 the
  // state stays empty.
  if (state.empty() && v > 0) state = "normal";
  doNative(s_, [&](platform::Window& n) { n.SetProgressBar(state, v); });
}

void Window::SetInputRegion(const std::vector<Rectangle>& region) {
  std::vector<platform::Rect> rects;
  for (const auto& r : region) {
    // Rectangles without area are dropped. If none are left, the empty list is still passed on.
    if (r.Width > 0 && r.Height > 0) rects.push_back(toRect(r));
  }
  doNative(s_, [&](platform::Window& n) {
    // Input regions are an optional part of a platform window. Where it is absent the call does
    // nothing.
    if (auto* ir = dynamic_cast<platform::InputRegionWindow*>(&n)) ir->SetInputRegion(rects);
  });
}

void Window::SetActiveAppearance(bool active) {
  auto s = s_;
  onMain([s, active] {
    if (!s->native) return;
    s->native->SetActiveAppearance(active);
    // Makes updateActive hold the page's look active too. Setting it back to false returns the
    // window to the rule based on focus.
    s->keepActive = active;
    scheduleUpdateActive();
  });
}

void Window::SetSize(int width, int height) {
  doNative(s_, [&](platform::Window& n) {
    // Read and write happen in one main-thread task, so no other task can move the window between
    // them.
    platform::Rect b = n.Bounds();
    n.SetBounds({b.X, b.Y, width, height});
  });
}

void Window::SetContentSize(int width, int height) {
  doNative(s_, [&](platform::Window& n) {
    platform::Rect b = n.ContentBounds();
    n.SetContentBounds({b.X, b.Y, width, height});
  });
}

void Window::SetPosition(int x, int y) {
  doNative(s_, [&](platform::Window& n) {
    platform::Rect b = n.Bounds();
    n.SetBounds({x, y, b.Width, b.Height});
  });
}

std::pair<int, int> Window::Size() {
  // Both numbers come from a single reading. Asking for them separately could mix the sizes before
  // and after a resize.
  Rectangle b = Bounds();
  return {b.Width, b.Height};
}
std::pair<int, int> Window::Position() {
  Rectangle b = Bounds();
  return {b.X, b.Y};
}
std::pair<int, int> Window::ContentSize() {
  Rectangle b = ContentBounds();
  return {b.Width, b.Height};
}

void Window::SetAnchor(const Rectangle&) {}

void Window::ToggleMaximize() {
  doNative(s_, [](platform::Window& n) {
    if (n.IsMaximized()) {
      n.Unmaximize();
    } else {
      n.Maximize();
    }
  });
}

void Window::ToggleFullScreen() {
  doNative(s_, [](platform::Window& n) { n.SetFullScreen(!n.IsFullScreen()); });
}

void Window::SetMenu(std::shared_ptr<kivo::Menu> m) {
  auto s = s_;
  onMain([s, m] {
    // Stored in the state as well as handed over, so the window keeps the menu object and the
    // platform gets a snapshot of it.
    s->menu = m;
    if (s->native) s->native->SetMenu(menuSnapshot(m));
  });
}

Error Window::SetIcon(const std::vector<uint8_t>& png) {
  auto s = s_;
  // Stays as it is if the window is closed; otherwise the platform's own result replaces it.
  Error out = errDestroyed;
  onMain([&] {
    if (s->native) out = s->native->SetIcon(png);
  });
  return out;
}

uintptr_t Window::NativeHandle() {
  return getNative<uintptr_t>(s_, [](platform::Window& n) { return n.Handle(); });
}

Result<std::vector<uint8_t>> Window::CapturePage() {
  if (s_->content) return captureContent(s_);
  auto s = s_;
  // Shared with the callback, which may run after the main-thread task below has ended.
  auto q = std::make_shared<Slot<Result<std::vector<uint8_t>>>>();
  bool started = false;
  onMain([&] {
    if (!s->native) return;
    started = true;
    s->native->CapturePage([q](platform::Bytes b, Error e) {
      deliver(*q, e ? Result<std::vector<uint8_t>>(e) : Result<std::vector<uint8_t>>(std::move(b)));
    });
  });
  // Needed before the wait: with no capture started nothing would fill the slot, and await would
  // not return.
  if (!started) return errDestroyed;
  return await(*q);
}

void Window::Push(const std::shared_ptr<Window>& child) {
  if (!child) return;
  auto s = s_;
  auto c = stateOf(*child);
  onMain([s, c] {
    // Navigation is an optional part of the backend. Without it the child is simply shown as a
    // window of its own.
    auto nav = std::dynamic_pointer_cast<platform::NavigationBackend>(backend());
    if (!nav) {
      c->show();
      return;
    }
    if (!s->native || !c->native) return;
    // The stack shows the child: no separate show as well.
    c->showLater = false;
    nav->PushWindow(s->native, c->native, true);
    // show() is bypassed on this path, so its record of having been shown is set here. No onShow
    // is fired from here.
    c->shown = true;
  });
}

void Window::Pop() {
  auto s = s_;
  onMain([s] {
    auto nav = std::dynamic_pointer_cast<platform::NavigationBackend>(backend());
    if (!nav) {
      // Without a stack, leaving the window means destroying it, and destroy() does not ask the
      // onClose listeners.
      s->destroy();
      return;
    }
    if (s->native) nav->PopWindow(s->native, true);
  });
}

// --- forwarded operations ---

#define KIVO_FORWARD0(Name)                              \
  void Window::Name() {                                  \
    doNative(s_, [](platform::Window& n) { n.Name(); }); \
  }
// v is captured by reference, which holds because doNative finishes before the method returns.
#define KIVO_FORWARD1(Name, Type)                          \
  void Window::Name(Type v) {                              \
    doNative(s_, [&](platform::Window& n) { n.Name(v); }); \
  }
// Reads go through getNative, so a closed window gives false or 0 instead of failing.
#define KIVO_GET(Type, Name)                                                  \
  Type Window::Name() {                                                       \
    return getNative<Type>(s_, [](platform::Window& n) { return n.Name(); }); \
  }

// The public and platform methods must share a name for these to expand correctly. The first two
// groups also settle a deferred show first, so Minimize on a new content window shows it and then
// minimises it.
KIVO_FORWARD0(Focus)
KIVO_FORWARD0(Blur)
KIVO_FORWARD0(Minimize)
KIVO_FORWARD0(Maximize)
KIVO_FORWARD0(Unmaximize)
KIVO_FORWARD0(Restore)
KIVO_FORWARD0(Center)
KIVO_FORWARD1(FlashFrame, bool)
KIVO_FORWARD1(SetFullScreen, bool)
KIVO_FORWARD1(SetResizable, bool)
KIVO_FORWARD1(SetMovable, bool)
KIVO_FORWARD1(SetMinimizable, bool)
KIVO_FORWARD1(SetMaximizable, bool)
KIVO_FORWARD1(SetClosable, bool)
KIVO_FORWARD1(SetAlwaysOnTop, bool)
KIVO_FORWARD1(SetHasShadow, bool)
KIVO_FORWARD1(SetIgnoreMouseEvents, bool)
KIVO_FORWARD1(SetContentProtection, bool)
KIVO_FORWARD1(SetSkipTaskbar, bool)
KIVO_FORWARD1(SetVisibleOnAllWorkspaces, bool)
KIVO_FORWARD1(SetVibrancy, const kivo::Vibrancy&)
KIVO_FORWARD1(SetWindowButtonsTheme, const std::string&)
KIVO_GET(bool, IsVisible)
KIVO_GET(bool, IsFocused)
KIVO_GET(bool, IsMinimized)
KIVO_GET(bool, IsMaximized)
KIVO_GET(bool, IsFullScreen)
KIVO_GET(bool, IsResizable)
KIVO_GET(bool, IsMovable)
KIVO_GET(bool, IsMinimizable)
KIVO_GET(bool, IsMaximizable)
KIVO_GET(bool, IsClosable)
KIVO_GET(bool, IsAlwaysOnTop)
KIVO_GET(bool, HasShadow)
KIVO_GET(bool, IgnoresMouseEvents)
KIVO_GET(double, Opacity)
KIVO_GET(double, CornerRadius)

#undef KIVO_FORWARD0
#undef KIVO_FORWARD1
#undef KIVO_GET

void Window::SetBounds(const Rectangle& b) {
  // Both rectangles have the same fields and units, so this is a plain copy without scaling.
  doNative(s_, [&](platform::Window& n) { n.SetBounds(toRect(b)); });
}
void Window::SetContentBounds(const Rectangle& b) {
  doNative(s_, [&](platform::Window& n) { n.SetContentBounds(toRect(b)); });
}
void Window::SetMinimumSize(int width, int height) {
  doNative(s_, [&](platform::Window& n) { n.SetMinimumSize({width, height}); });
}
void Window::SetMaximumSize(int width, int height) {
  doNative(s_, [&](platform::Window& n) { n.SetMaximumSize({width, height}); });
}
void Window::SetAutoHideMenuBar(bool on) {
  // Written out because the platform's method has a different name, which the forwarding macro
  // cannot express.
  doNative(s_, [&](platform::Window& n) { n.SetAutoHideMenu(on); });
}
Rectangle Window::Bounds() {
  return getNative<Rectangle>(s_, [](platform::Window& n) { return toRectangle(n.Bounds()); });
}
Rectangle Window::ContentBounds() {
  return getNative<Rectangle>(s_,
                              [](platform::Window& n) { return toRectangle(n.ContentBounds()); });
}

// --- listeners ---

RemoveFunc Window::OnClose(std::function<void(CloseEvent&)> fn) {
  // The event is passed by reference so that close() can read back whether a listener prevented
  // it. The returned function takes the listener out again; so it is for the listeners below.
  return s_->onClose.add(std::move(fn));
}
// Runs at most once, after the platform window is gone, so operations on the window from inside it
// do nothing.
RemoveFunc Window::OnClosed(std::function<void()> fn) { return s_->onClosed.add(std::move(fn)); }
RemoveFunc Window::OnFocus(std::function<void()> fn) { return s_->onFocus.add(std::move(fn)); }
RemoveFunc Window::OnBlur(std::function<void()> fn) { return s_->onBlur.add(std::move(fn)); }
RemoveFunc Window::OnShow(std::function<void()> fn) { return s_->onShow.add(std::move(fn)); }
RemoveFunc Window::OnHide(std::function<void()> fn) { return s_->onHide.add(std::move(fn)); }
RemoveFunc Window::OnReadyToShow(std::function<void()> fn) {
  return s_->onReadyToShow.add(std::move(fn));
}
RemoveFunc Window::OnResize(std::function<void()> fn) { return s_->onResize.add(std::move(fn)); }
RemoveFunc Window::OnFileDrop(std::function<void(FileDropEvent&)> fn) {
  return s_->onFileDrop.add(std::move(fn));
}
RemoveFunc Window::OnMove(std::function<void()> fn) { return s_->onMove.add(std::move(fn)); }
RemoveFunc Window::OnMaximize(std::function<void()> fn) {
  return s_->onMaximize.add(std::move(fn));
}
RemoveFunc Window::OnUnmaximize(std::function<void()> fn) {
  return s_->onUnmaximize.add(std::move(fn));
}
RemoveFunc Window::OnMinimize(std::function<void()> fn) {
  return s_->onMinimize.add(std::move(fn));
}
RemoveFunc Window::OnRestore(std::function<void()> fn) { return s_->onRestore.add(std::move(fn)); }
RemoveFunc Window::OnEnterFullScreen(std::function<void()> fn) {
  return s_->onEnterFullScreen.add(std::move(fn));
}
RemoveFunc Window::OnLeaveFullScreen(std::function<void()> fn) {
  return s_->onLeaveFullScreen.add(std::move(fn));
}

}  // namespace kivo
