// A platform for the window tests: the test backend of the application
// core with windows that record what the core asked of them, and a way to
// play the platform's callbacks on the main thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/internal/platform/interfaces.h"
#include "kivo/internal/platform/timer.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/test_backend.h"
#include "kivo/window.h"
#include "kivo/window/window_hooks.h"
#include "kivo/window/window_state.h"

namespace kivo::windowtest {

using platform::Bytes;
using platform::CaptureKind;
using platform::Color;
using platform::Flyout;
using platform::Menu;
using platform::PDFOptions;
using platform::Rect;
using platform::Size;
using platform::UserScript;

// One platform window; every field is read and written on the core's main
// thread, or by the test while the core waits.
class FakeWindow : public platform::Window {
 public:
  // The same object the core passed to NewWindow, not a copy, so a test sees the options exactly
  // as they were asked for.
  std::shared_ptr<platform::WindowOptions> options;
  std::shared_ptr<platform::WindowHandler> handler;
  // One entry per logged call, in call order, guarded by callsMu. Some entries carry their
  // arguments after a space, others are the bare method name.
  std::vector<std::string> calls;
  bool visible = false;
  std::string title;
  // Set by the test. LoadURL, LoadHTML and LoadFile log their request and leave this alone, so
  // URL() does not follow a load by itself.
  std::string url;
  // Scripts from Eval go here and not into calls, so their order relative to other calls is not
  // recorded. EvalLater scripts go into calls.
  std::vector<std::string> evals;
  std::vector<UserScript> scripts;
  // Null until the first SetBackgroundColor; a colour given in the options shows up in options,
  // not here.
  std::shared_ptr<Color> background;
  std::string progressState;
  double progressValue = -1;
  std::vector<std::string> dropped;
  // What the window hands out as its session, what it answers to a restore, and the bytes it was
  // last asked to restore are three separate fields, so a test can play success and refusal alike.
  Bytes sessionBytes;
  bool restores = false;
  Bytes restored;
  platform::TitleBar titleBar;
  // One rectangle serves as both frame and content area, so SetContentBounds also moves Bounds, as
  // if the window had no title bar or borders.
  Rect bounds{0, 0, 800, 600};
  bool maximized = false;
  // Like the mobile backend: Close reports Closed before it returns.
  bool closeReportsClosed = false;
  PDFOptions pdf;
  // Answers CallAsyncFunction; none: an empty result.
  std::function<void(const std::string&, std::function<void(std::string, Error)>)> call;
  std::vector<std::string> asyncScripts;
  // The surface of a window made with the surface option, when the backend
  // makes one.
  std::shared_ptr<platform::Surface> surface;

  void log(const std::string& what) {
    std::lock_guard<std::mutex> lock(callsMu);
    calls.push_back(what);
  }
  // Entries must match in full: after "Reload hard", count("Reload") is still 0, and
  // count("SetTitle") misses "SetTitle Home".
  int count(const std::string& what) const {
    std::lock_guard<std::mutex> lock(callsMu);
    int n = 0;
    for (const auto& c : calls) n += c == what;
    return n;
  }
  // Returns a copy made under the lock, so the caller can walk it while the main thread goes on
  // logging.
  std::vector<std::string> callsNow() const {
    std::lock_guard<std::mutex> lock(callsMu);
    return calls;
  }
  // When set, scripts are taken from any task as the host's one queue of
  // calls takes them: made at once and logged ("EvalLater <script>") in
  // order with the window's other calls.
  std::atomic<bool> takesLater{false};
  // Returning false means the script was not taken, and makeScript has not been run. Once taken,
  // the answer is true even for an empty script, which leaves no log entry.
  bool EvalLater(std::function<std::string()> makeScript) override {
    if (!takesLater) return false;
    // Runs before log takes callsMu, so makeScript may itself reach the log without deadlocking.
    std::string script = makeScript();
    if (!script.empty()) log("EvalLater " + script);
    return true;
  }
  // Mutable so that the const readers count and callsNow can lock it.
  mutable std::mutex callsMu;

  // The script is recorded first, then answered. Without a call function, done runs before this
  // method returns, so callers meet a synchronous reply; a call function may instead keep done and
  // answer later.
  void CallAsyncFunction(const std::string& script,
                         std::function<void(std::string, Error)> done) override {
    asyncScripts.push_back(script);
    if (call) {
      call(script, std::move(done));
    } else {
      done("", Error());
    }
  }
  void CapturePage(std::function<void(Bytes, Error)> done) override { done({0x89, 'P'}, Error()); }
  void PictureInPictureActive(std::function<void(bool)> done) override { done(true); }
  // The options are stored before done runs, so the callback can already inspect pdf.
  void PrintToPDF(const PDFOptions& o, std::function<void(Bytes, Error)> done) override {
    pdf = o;
    done({'%', 'P', 'D', 'F'}, Error());
  }
  bool IsVisible() override { return visible; }
  void Show() override {
    log("Show");
    visible = true;
  }
  void ShowInactive() override {
    log("ShowInactive");
    visible = true;
  }
  void Hide() override {
    log("Hide");
    visible = false;
  }
  // The window is hidden before Closed is reported, so a handler that looks back at it finds it
  // invisible. Without closeReportsClosed, nothing reports the close until the test calls the
  // handler.
  void Close() override {
    log("Close");
    visible = false;
    if (closeReportsClosed) handler->Closed();
  }
  std::string Title() override { return title; }
  void SetTitle(const std::string& t) override {
    log("SetTitle " + t);
    title = t;
  }
  std::string URL() override { return url; }
  void LoadURL(const std::string& u) override { log("LoadURL " + u); }
  // Both arguments are joined with single spaces, so an empty base leaves a trailing space:
  // "LoadHTML <p>hi</p> " is the entry to compare with.
  void LoadHTML(const std::string& html, const std::string& base) override {
    log("LoadHTML " + html + " " + base);
  }
  void LoadFile(const std::string& path, const std::string& dir) override {
    log("LoadFile " + path + " " + dir);
  }
  void Reload(bool ignoreCache) override { log(ignoreCache ? "Reload hard" : "Reload"); }
  void Eval(const std::string& script) override { evals.push_back(script); }
  void SetBackgroundColor(const Color& c) override { background = std::make_shared<Color>(c); }
  void SetProgressBar(const std::string& state, double value) override {
    progressState = state;
    progressValue = value;
  }
  std::vector<std::string> DroppedFiles() override { return dropped; }
  Bytes SessionState() override { return sessionBytes; }
  // The bytes are kept even when the answer is false, so a test can check what was offered to a
  // window that refuses it.
  bool RestoreSessionState(const Bytes& b) override {
    restored = b;
    return restores;
  }
  void SetUserScripts(const std::vector<UserScript>& s) override { scripts = s; }
  platform::TitleBar TitleBar() override { return titleBar; }
  void StartDrag() override { log("StartDrag"); }
  Rect Bounds() override { return bounds; }
  void SetBounds(const Rect& b) override { bounds = b; }
  Rect ContentBounds() override { return bounds; }
  void SetContentBounds(const Rect& b) override { bounds = b; }
  // std::to_string writes six decimals, so an opacity of 0.5 is logged as "SetOpacity 0.500000".
  void SetOpacity(double o) override { log("SetOpacity " + std::to_string(o)); }
  void SetIgnoreMouseEvents(bool on) override { log(on ? "IgnoreMouse on" : "IgnoreMouse off"); }
  void SetDocumentEdited(bool e) override { log(e ? "Edited on" : "Edited off"); }
  void SetVibrancyTint(std::shared_ptr<Color>) override { log("SetVibrancyTint"); }
  std::shared_ptr<platform::Surface> Surface() override { return surface; }
  bool IsMaximized() override { return maximized; }
  // Changes the flag that IsMaximized reads but raises no callback; a test that needs the core to
  // hear of the change plays it through the handler.
  void Maximize() override {
    maximized = true;
    log("Maximize");
  }
  void Unmaximize() override {
    maximized = false;
    log("Unmaximize");
  }
  // From here on, getters answer a fixed false, zero or empty value, and most setters log their
  // bare name. Setters here do not feed getters: after SetFullScreen(true), IsFullScreen is still
  // false.
  bool CanGoBack() override { return {}; }
  bool CanGoForward() override { return {}; }
  platform::CaptureState CaptureState(CaptureKind) override { return {}; }
  void CloseDevTools() override { log("CloseDevTools"); }
  int GPUProcessID() override { return {}; }
  void GoBack() override { log("GoBack"); }
  void GoForward() override { log("GoForward"); }
  bool IsAudible() override { return {}; }
  bool IsAudioMuted() override { return {}; }
  bool IsDevToolsOpened() override { return {}; }
  bool IsLoading() override { return {}; }
  void OpenDevTools() override { log("OpenDevTools"); }
  void Print() override { log("Print"); }
  int ProcessID() override { return {}; }
  void SetAudioMuted(bool) override { log("SetAudioMuted"); }
  void SetCaptureState(CaptureKind, platform::CaptureState) override { log("SetCaptureState"); }
  void SetContentRules(const std::vector<std::any>&) override { log("SetContentRules"); }
  void SetUserAgent(const std::string&) override { log("SetUserAgent"); }
  // The factor is not recorded, and Zoom() still answers 0 afterwards.
  void SetZoom(double) override { log("SetZoom"); }
  void StopLoading() override { log("StopLoading"); }
  void TogglePictureInPicture() override { log("TogglePictureInPicture"); }
  std::string UserAgent() override { return {}; }
  uintptr_t WebViewHandle() override { return {}; }
  double Zoom() override { return {}; }
  void Blur() override { log("Blur"); }
  void Center() override { log("Center"); }
  double CornerRadius() override { return {}; }
  void FlashFrame(bool) override { log("FlashFrame"); }
  void Focus() override { log("Focus"); }
  uintptr_t Handle() override { return {}; }
  bool HasShadow() override { return {}; }
  bool IgnoresMouseEvents() override { return {}; }
  bool IsAlwaysOnTop() override { return {}; }
  bool IsClosable() override { return {}; }
  bool IsFocused() override { return {}; }
  bool IsFullScreen() override { return {}; }
  bool IsMaximizable() override { return {}; }
  bool IsMinimizable() override { return {}; }
  bool IsMinimized() override { return {}; }
  bool IsMovable() override { return {}; }
  bool IsResizable() override { return {}; }
  void Minimize() override { log("Minimize"); }
  double Opacity() override { return {}; }
  void PlaceFlyout(const Flyout&, const Size&) override { log("PlaceFlyout"); }
  void Restore() override { log("Restore"); }
  void SetActiveAppearance(bool) override { log("SetActiveAppearance"); }
  void SetAlwaysOnTop(bool) override { log("SetAlwaysOnTop"); }
  void SetAutoHideMenu(bool) override { log("SetAutoHideMenu"); }
  void SetClosable(bool) override { log("SetClosable"); }
  void SetContentProtection(bool) override { log("SetContentProtection"); }
  void SetFullScreen(bool) override { log("SetFullScreen"); }
  void SetHasShadow(bool) override { log("SetHasShadow"); }
  // Reports success and leaves no log entry, unlike the setters around it.
  Error SetIcon(const Bytes&) override { return Error(); }
  void SetMaximizable(bool) override { log("SetMaximizable"); }
  void SetMaximumSize(const Size&) override { log("SetMaximumSize"); }
  void SetMenu(std::shared_ptr<Menu>) override { log("SetMenu"); }
  void SetMinimizable(bool) override { log("SetMinimizable"); }
  void SetMinimumSize(const Size&) override { log("SetMinimumSize"); }
  void SetMovable(bool) override { log("SetMovable"); }
  void SetRepresentedFile(const std::string&) override { log("SetRepresentedFile"); }
  void SetResizable(bool) override { log("SetResizable"); }
  void SetSkipTaskbar(bool) override { log("SetSkipTaskbar"); }
  void SetVibrancy(const std::string&) override { log("SetVibrancy"); }
  void SetVisibleOnAllWorkspaces(bool) override { log("SetVisibleOnAllWorkspaces"); }
  void SetWindowButtonsTheme(const std::string&) override { log("SetWindowButtonsTheme"); }
  void TitleBarDoubleClicked() override { log("TitleBarDoubleClicked"); }
};

// Accepts each URL and reports success without opening anything. The list has its own lock, so the
// test's thread can read it through openedURLs while the application runs.
class RecordingShell : public unsupported::Shell {
 public:
  Error OpenExternal(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mu);
    opened.push_back(url);
    return Error();
  }
  std::vector<std::string> openedURLs() {
    std::lock_guard<std::mutex> lock(mu);
    return opened;
  }
  std::mutex mu;
  std::vector<std::string> opened;
};

// Setting dark changes the next answer of IsDark but notifies nobody; the test reports the theme
// change itself. The flag is atomic and may be flipped from the test's thread, whereas prefs has
// no such protection.
class SwitchableTheme : public unsupported::Theme {
 public:
  bool IsDark() override { return dark; }
  platform::Preferences Preferences() override { return prefs; }
  std::atomic<bool> dark{false};
  platform::Preferences prefs;
};

// Reports no displays until the test fills the list.
class FixedScreen : public unsupported::Screen {
 public:
  std::vector<platform::Display> Displays() override { return displays; }
  std::vector<platform::Display> displays;
};

// Its timers run on virtual time: tests move the clock (timers->Advance).
class WindowBackend : public apptest::TestBackend,
                      public platform::NavigationBackend,
                      public platform::TimerBackend {
 public:
  std::shared_ptr<platform::Timers> Timers() override { return timers; }
  // One clock for the backend's whole life, shared by whoever asks for Timers, so a single Advance
  // moves all of them.
  std::shared_ptr<platform::VirtualTimers> timers = std::make_shared<platform::VirtualTimers>();

  Result<std::shared_ptr<platform::Window>> NewWindow(
      std::shared_ptr<platform::WindowOptions> options,
      std::shared_ptr<platform::WindowHandler> handler) override {
    // Fails before anything is recorded: made does not grow, and last() still returns the previous
    // window.
    if (failCreate) return Error::New("no room");
    auto w = std::make_shared<FakeWindow>();
    w->options = options;
    w->handler = std::move(handler);
    // Title and scripts start from the options, so Title() is right at once without a "SetTitle"
    // entry in the log.
    w->title = options->Title;
    w->scripts = options->UserScripts;
    // Copied at creation, so changing the backend's flag later affects later windows; for an
    // existing one, set the flag on the window.
    w->closeReportsClosed = closeReportsClosed;
    // Called before mu is taken, so the factory can use last(), which locks the same mutex. At
    // that point last() does not yet include the window being made.
    if (options->Surface && makeSurface) w->surface = makeSurface();
    std::lock_guard<std::mutex> lock(mu);
    made.push_back(w);
    return std::shared_ptr<platform::Window>(w);
  }
  std::shared_ptr<platform::Shell> Shell() override { return shell; }
  // Records the menu and returns at once without choosing an item. A second pop-up replaces the
  // first.
  void PopupMenu(std::shared_ptr<platform::Menu> menu, std::shared_ptr<platform::Window>,
                 std::shared_ptr<platform::Point> at) override {
    popped = std::move(menu);
    poppedAt = std::move(at);
  }
  std::shared_ptr<platform::Theme> Theme() override { return theme; }
  std::shared_ptr<platform::Screen> Screen() override { return screen; }

  Result<std::shared_ptr<platform::TabBar>> NewTabs(
      const std::vector<platform::Tab>&, std::shared_ptr<platform::TabsHandler>) override {
    return platform::ErrUnsupported;
  }
  void PopWindow(std::shared_ptr<platform::Window> w, bool) override {
    // The cast is unchecked and relies on each platform window having come from NewWindow above.
    static_cast<FakeWindow&>(*w).log("Popped from stack");
  }
  void PushWindow(std::shared_ptr<platform::Window> parent, std::shared_ptr<platform::Window> child,
                  bool) override {
    // Parent and child each get their own entry, so a test can check both ends of the push.
    static_cast<FakeWindow&>(*parent).log("PushWindow");
    static_cast<FakeWindow&>(*child).log("Pushed");
  }

  // Null before the first window. Closing does not take a window off the list, so this can return
  // one that is already closed.
  std::shared_ptr<FakeWindow> last() {
    std::lock_guard<std::mutex> lock(mu);
    return made.empty() ? nullptr : made.back();
  }

  std::mutex mu;
  // In creation order. The list shares ownership, so a window's records stay readable after the
  // core lets go of it.
  std::vector<std::shared_ptr<FakeWindow>> made;
  bool failCreate = false;
  bool closeReportsClosed = false;
  std::function<std::shared_ptr<platform::Surface>()> makeSurface;
  // The last pop-up menu (main thread).
  std::shared_ptr<platform::Menu> popped;
  std::shared_ptr<platform::Point> poppedAt;
  // Kept by concrete type so that tests reach the recordings; Shell() hands the core the same
  // object through its interface.
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<SwitchableTheme> theme = std::make_shared<SwitchableTheme>();
  std::shared_ptr<FixedScreen> screen = std::make_shared<FixedScreen>();
};

// A running application over a WindowBackend; the test's thread is not the
// main thread. Quits and waits at the end.
class RunningApp {
 public:
  // The order matters: state left by an earlier test is cleared first, then the backend factory
  // and the callbacks are in place before the application's thread starts and could need them.
  RunningApp() {
    ResetAppForTesting();
    resetWindowsForTesting();
    setStopGrace(std::chrono::nanoseconds::zero());
    backend = std::make_shared<WindowBackend>();
    auto b = backend;
    // The lambda holds its own reference and returns the same object on each call, so the backend
    // the test inspects is the one the application uses.
    SetBackendFactory([b] { return b; });
    App.SetName("Probe");
    // The application stays up with no window open.
    App.OnWindowAllClosed([] {});
    auto ready = std::make_shared<Slot<bool>>();
    App.WhenReady([ready] { ready->put(true); });
    thread = std::make_unique<apptest::AppThread>();
    // Blocks until the ready callback has run, so a test body starts with the application ready.
    ready->take();
  }
  // Quitting and then waiting ends the application's thread before the members are destroyed. Run
  // this from the test's thread; the main thread would be waiting for itself.
  ~RunningApp() {
    App.Quit();
    // Run's own result is the application tests' concern, not this harness's.
    static_cast<void>(thread->wait());
  }

  // Runs fn on the main thread as a platform callback and waits for it.
  template <class F>
  auto platform(F&& fn) {
    using T = decltype(fn());
    if constexpr (std::is_void_v<T>) {
      // ask has to carry a value back, so a void fn is wrapped to return a dummy true, which is
      // dropped. Capturing fn by reference works because the call waits for it.
      backend->ask<bool>([&](platform::AppHandler&) {
        fn();
        return true;
      });
    } else {
      return backend->ask<T>([&](platform::AppHandler&) { return fn(); });
    }
  }

  // Waits until the main loop has run what was posted to it so far, and
  // what that posted in turn (a pass that queues messages for a page, then
  // the page's flush), a few rounds deep.
  void settle() {
    // Each marker is posted after the previous one ran, so it lands behind whatever earlier work
    // had queued by then. If A posts B, B posts C and C posts D, the fourth marker comes after D;
    // longer chains may still be running.
    for (int round = 0; round < 4; round++) {
      auto done = std::make_shared<Slot<bool>>();
      // A refused post means the marker would not run, so taking from its slot would block
      // forever; return instead.
      if (!loop.post([done] { done->put(true); })) return;
      done->take();
    }
  }

  // An unchecked cast, valid because WindowBackend makes FakeWindow objects. It gives null when
  // the state has no native window, and w itself must not be null.
  std::shared_ptr<FakeWindow> fake(const std::shared_ptr<Window>& w) {
    return std::static_pointer_cast<FakeWindow>(stateOf(*w)->native);
  }

  std::shared_ptr<WindowBackend> backend;
  // Declared after backend, so it is destroyed first.
  std::unique_ptr<apptest::AppThread> thread;
};

}  // namespace kivo::windowtest
