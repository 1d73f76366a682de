// The core-side record of every window on the phone: top-level windows, web
// views embedded in a core-drawn surface and native or plug-in views, with
// the surface, tab-bar and private-scheme records that go with them.
//
// Every operation runs on the core's main task: the records are not locked.
// Each one that changes the host's view of a window sends one host call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/services.h"
#include "kivo/internal/platform/interfaces.h"

namespace kivo::mobile {

// The backend's number of a window or tab bar, as it travels on the wire.
// It is not the core's window id (the one pages see): the two count apart
// as soon as a tab bar takes a number, so they are different types and a
// value of one is never taken for the other.
enum class hostID : int64_t {};

inline int64_t wireNumber(hostID id) { return static_cast<int64_t>(id); }
inline hostID takeID(Backend& b) { return hostID{b.newID()}; }

class window;
class tabBar;

// The canvas of a window made with the surface option.
class surface final : public platform::Surface {
 public:
  explicit surface(std::weak_ptr<window> w) : w(std::move(w)) {}

  // --- the platform interface
  void CancelDataDrag() override {}
  platform::SurfaceNative Native() override;
  Result<std::shared_ptr<platform::WebView>> NewWebView(
      std::shared_ptr<platform::WindowOptions> options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) override;
  void PresentPixels(const platform::Bytes&, int, int, int) override {}
  double RefreshRate() override { return refresh; }
  void RequestFrame() override;
  // Cursor, text input and accessibility: input.cpp.
  void SetCursor(platform::Cursor c) override;
  void SetDropFormats(const std::vector<platform::TransferFormat>&) override {}
  void SetTextInput(const platform::TextInputState& state) override;
  platform::SurfaceSize Size() override;
  void StartDataDrag(const platform::DragRequest& request) override;
  void UpdateAccessibility(std::shared_ptr<platform::AccessTree> tree) override;

  // --- the phone's own
  platform::Insets Insets();
  void FirstFrame();
  void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void SetBackAvailable(bool on);
  bool CanStack();
  bool StackMoves() { return true; }
  // Mirrors the drawn screen history (root first) into a native stack.
  void SetStack(const std::vector<platform::StackScreen>& screens);
  void StackShown();
  Result<std::shared_ptr<platform::WebView>> NewPluginView(
      const std::string& type, const platform::Bytes& args,
      std::shared_ptr<platform::WindowHandler> handler);
  Result<std::shared_ptr<platform::WebView>> EmbedView(uintptr_t native);

  void Haptic(const std::string& kind);
  void ShowEditMenu(const std::vector<std::string>& actions, double x, double y);
  void ShowMagnifier(double x, double y);
  void HideMagnifier();

  // A frame tick from the host.
  void frame();
  // A surface input event for this surface's window (`r` at the window
  // number); false for an event that is not surface input.
  bool input(uint64_t op, wire::Reader& r, wire::Writer& reply);
  // Sends the text-input state when the host's copy differs.
  void syncText();
  // Hands an event to the drawn content; false once the surface is gone.
  bool deliver(const platform::SurfaceEvent& ev);

  // Weak: the window owns its surface, which the core may hold longer.
  const std::weak_ptr<window> w;
  uintptr_t handle = 0;
  double refresh = 60;
  bool pending = false;
  bool gone = false;
  bool deferred = false;
  platform::Cursor cursor = 0;
  int mouseButton = 0;
  int64_t primary = 0;
  bool touching = false;
  std::map<int64_t, std::pair<double, double>> fingers;  // x, y by pointer
  std::map<int64_t, double> fingerSeen;  // the host time of each finger's last report
  double pinchDist = 0;
  double pinchAngle = 0;  // reserved for rotation
  bool pinchTurning = false;
  double lastTapX = 0, lastTapY = 0, lastTapTime = -1e18;
  int taps = 0;
  platform::TextInputState text;
  wire::SetTextInput textSent;
  int64_t textSerial = 0;
  std::string marked;
  std::shared_ptr<const platform::AccessTree> access;
  bool accessOn = false;

 private:
  void touch(const wire::TouchEvent& ev);
  void cancelTouch();
  // Before a finger comes down: forgets the fingers whose release was lost.
  void forgetLostFingers(const wire::TouchEvent& ev);
  void key(uint16_t code, bool down);
  void pressKey(uint16_t code);
  void type(const std::string& s);
  void textEvent(uint64_t op, wire::Reader& r, wire::Writer& reply);
};

class window final : public platform::Window,
                     public platform::WebView,
                     public eventTarget,
                     public serviceWindow,
                     public std::enable_shared_from_this<window> {
 public:
  window(Backend* b, hostID id, std::shared_ptr<platform::WindowHandler> h,
         const platform::WindowOptions& opts);

  // --- shared by windows and web views (platform Page)
  void CallAsyncFunction(const std::string& script,
                         std::function<void(std::string, Error)> done) override;
  bool CanGoBack() override { return canBack; }
  bool CanGoForward() override { return canFwd; }
  void CapturePage(std::function<void(platform::Bytes, Error)> done) override;
  platform::CaptureState CaptureState(platform::CaptureKind) override { return 0; }
  void CloseDevTools() override {}
  std::vector<std::string> DroppedFiles() override { return {}; }
  void Eval(const std::string& script) override;
  bool EvalLater(std::function<std::string()> makeScript) override;
  int GPUProcessID() override { return 0; }
  void GoBack() override;
  void GoForward() override;
  bool IsAudible() override { return false; }
  bool IsAudioMuted() override { return false; }
  bool IsDevToolsOpened() override { return false; }
  bool IsLoading() override { return loading; }
  void LoadFile(const std::string& path, const std::string& readDir) override;
  void LoadHTML(const std::string& html, const std::string& baseURL) override;
  void LoadURL(const std::string& url) override;
  void OpenDevTools() override {}
  void PictureInPictureActive(std::function<void(bool)> done) override;
  void Print() override {}
  void PrintToPDF(const platform::PDFOptions& options,
                  std::function<void(platform::Bytes, Error)> done) override;
  int ProcessID() override { return 0; }
  void Reload(bool ignoreCache) override;
  bool RestoreSessionState(const platform::Bytes&) override { return false; }
  platform::Bytes SessionState() override { return {}; }
  void SetAudioMuted(bool) override {}
  void SetCaptureState(platform::CaptureKind, platform::CaptureState) override {}
  void SetContentRules(const std::vector<std::any>&) override {}
  void SetUserAgent(const std::string& ua) override;
  void SetUserScripts(const std::vector<platform::UserScript>& scripts) override;
  void SetZoom(double factor) override;
  void StopLoading() override;
  void TogglePictureInPicture() override {}
  std::string URL() override { return url; }
  std::string UserAgent() override;
  uintptr_t WebViewHandle() override { return handleValue(); }
  double Zoom() override { return zoom; }

  // --- windows and embedded views alike
  void Close() override;
  void Focus() override;
  void SetBackgroundColor(const platform::Color& c) override;
  void TabInto(bool forward) override;

  // --- top-level windows
  void Blur() override {}
  platform::Rect Bounds() override;
  void Center() override {}
  platform::Rect ContentBounds() override { return Bounds(); }
  double CornerRadius() override { return 0; }
  void FlashFrame(bool) override {}
  uintptr_t Handle() override { return handleValue(); }
  bool HasShadow() override { return false; }
  void Hide() override;
  bool IgnoresMouseEvents() override { return false; }
  bool IsAlwaysOnTop() override { return false; }
  bool IsClosable() override { return true; }
  bool IsFocused() override { return focused; }
  bool IsFullScreen() override { return true; }
  bool IsMaximizable() override { return false; }
  bool IsMaximized() override { return true; }
  bool IsMinimizable() override { return false; }
  bool IsMinimized() override { return false; }
  bool IsMovable() override { return false; }
  bool IsResizable() override { return false; }
  bool IsVisible() override { return visible; }
  void Maximize() override {}
  void Minimize() override {}
  double Opacity() override { return 1; }
  void PlaceFlyout(const platform::Flyout&, const platform::Size&) override {}
  void Restore() override {}
  void SetActiveAppearance(bool) override {}
  void SetAlwaysOnTop(bool) override {}
  void SetAutoHideMenu(bool) override {}
  void SetBounds(const platform::Rect&) override {}
  void SetClosable(bool) override {}
  void SetContentBounds(const platform::Rect&) override {}
  void SetContentProtection(bool) override {}
  void SetDocumentEdited(bool) override {}
  void SetFullScreen(bool) override {}
  void SetHasShadow(bool) override {}
  Error SetIcon(const platform::Bytes&) override { return {}; }
  void SetIgnoreMouseEvents(bool) override {}
  void SetMaximizable(bool) override {}
  void SetMaximumSize(const platform::Size&) override {}
  void SetMenu(std::shared_ptr<platform::Menu>) override {}
  void SetMinimizable(bool) override {}
  void SetMinimumSize(const platform::Size&) override {}
  void SetMovable(bool) override {}
  void SetOpacity(double) override {}
  void SetProgressBar(const std::string&, double) override {}
  void SetRepresentedFile(const std::string&) override {}
  void SetResizable(bool) override {}
  void SetSkipTaskbar(bool) override {}
  void SetTitle(const std::string& t) override;
  void SetVibrancy(const std::string&) override {}
  void SetVibrancyTint(std::shared_ptr<platform::Color>) override {}
  void SetVisibleOnAllWorkspaces(bool) override {}
  void SetWindowButtonsTheme(const std::string&) override {}
  void Show() override;
  void ShowInactive() override { Show(); }
  void StartDrag() override {}
  std::shared_ptr<platform::Surface> Surface() override { return s; }
  std::string Title() override { return title; }
  platform::TitleBar TitleBar() override { return {}; }
  void TitleBarDoubleClicked() override {}
  void Unmaximize() override {}

  uintptr_t ViewID() { return handleValue(); }

  // --- what the services need: the wire number, insets and bar buttons
  int64_t windowID() const override { return wireNumber(id); }
  platform::Insets safeInsets() const override { return insets; }
  void setBarItems(std::vector<platform::BarItem> items) override { barItems = std::move(items); }

  // --- host events addressed to this window
  bool handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) override;
  void themeChanged() override;
  void memoryWarning() override;
  void foreground() override;

  // --- the record, in order
  Backend* const b;  // the backend lives as long as the process
  const hostID id;
  std::shared_ptr<platform::WindowHandler> h;
  platform::WindowOptions opts;
  std::shared_ptr<surface> s;
  std::string title;
  bool visible = false, closed = false, focused = false;
  platform::Color bg;
  std::string url, pageTitle;
  bool loading = false, canBack = false, canFwd = false;
  double zoom = 1;
  double width = 0, height = 0, scale = 1;
  platform::Insets insets;
  double keyboard = 0;
  std::vector<platform::BarItem> barItems;
  std::shared_ptr<tabBar> tabs;
  int tabIndex = 0;
  bool devTools = false;
  std::weak_ptr<window> parent;  // weak: a parent holds its children
  std::vector<std::shared_ptr<window>> children;

 private:
  uintptr_t handleValue() const { return static_cast<uintptr_t>(wireNumber(id)); }
  void resized(wire::Reader& r);
  bool backPressed();
  void popped();
  void newWindow(wire::Reader& r, wire::Writer& reply);
};

class tabBar final : public platform::TabBar,
                     public eventTarget,
                     public std::enable_shared_from_this<tabBar> {
 public:
  tabBar(Backend* b, hostID id, std::shared_ptr<platform::TabsHandler> h, int count)
      : b(b), id(id), h(std::move(h)), count(count) {}

  void Close() override;
  void Select(int index) override;
  void SetBadge(int index, const std::string& text) override;

  bool handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) override;

  // Brings tab `index` and every window pushed onto it to the front.
  void fronted(int index);

  Backend* const b;
  const hostID id;
  std::shared_ptr<platform::TabsHandler> h;
  const int count;  // the number of tabs the bar was made with

 private:
  bool inRange(int index, const char* op) const;
};

// A private-scheme request in flight: the responder the core answers through.
class schemeResponder final : public platform::SchemeResponder,
                              public std::enable_shared_from_this<schemeResponder> {
 public:
  schemeResponder(Backend* b, int64_t req, CancelFunc cancel)
      : b(b), req(req), cancel(std::move(cancel)) {}

  void Fail(const Error& err) override;
  void Finish() override;
  void Respond(int status, const platform::Header& headers) override;
  void Write(const platform::Bytes& data) override;
  // `taken` runs on the host's main thread once the host has performed the
  // SchemeData call, so the serving task runs only a few chunks ahead of
  // the host instead of queueing the whole body. While the host says its
  // engine is behind (SchemeHeldEvent), `taken` waits until it has caught
  // up: the serving task then waits too, and the host holds a bounded
  // amount however slowly the engine reads.
  void WriteThen(const platform::Bytes& data, std::function<void()> taken) override;
  // The host's engine is behind (true) or has caught up (false, which runs
  // what was held back). Any thread.
  void hold(bool on);

  Backend* const b;
  const int64_t req;  // the host's number for the request
  CancelFunc cancel;
  bool done = false;

 private:
  void end();
  // Keeps `taken` while held; false when it should run now.
  bool keep(std::function<void()>& taken);

  std::mutex holdMu;
  bool held = false, ended = false;             // guarded by holdMu
  std::vector<std::function<void()>> heldBack;  // guarded by holdMu
};

// --- for the backend and its event intake

// Makes a window: a top-level one without a parent, an embedded view with
// one. The host's error text comes back unchanged.
Result<std::shared_ptr<window>> makeWindow(Backend& b, const platform::WindowOptions& opts,
                                           std::shared_ptr<platform::WindowHandler> handler,
                                           const std::shared_ptr<window>& parent,
                                           const std::string& viewType,
                                           const std::string& viewArgs);

// The registered window with this number, or null (also for a target of
// another kind).
std::shared_ptr<window> findWindow(Backend& b, int64_t id);
// The backend's own record behind a platform window, or null for a window
// of another backend or one that is closed.
std::shared_ptr<window> ownWindow(Backend& b, const std::shared_ptr<platform::Window>& w);

// The front shown window, or null.
std::shared_ptr<window> frontWindow(Backend& b);
// Moves a window to the front of the shown list.
void moveToFront(Backend& b, const window& w);
// Focus follows the front window: `before` is the front before a change.
void refocus(Backend& b, const std::shared_ptr<window>& before);

// A window event that no window took (`r` at its first field). Two need an
// answer all the same: WindowFrontEvent with 0, which names the last shown
// window without its own scene, and a scheme request for a window that does
// not exist, which is refused at once so the web view's request cannot hang.
void untakenWindowEvent(Backend& b, uint64_t op, wire::Reader& r);
// SchemeRequestEvent for a window that does not exist.
void schemeForNoWindow(Backend& b, wire::Reader& r);
// SchemeRequestEvent for a known window.
void schemeRequested(window& w, wire::Reader& r);

// The two parallel lists user scripts travel in: sources, and per script
// "e" (at document end) followed by "a" (in all frames).
void userScriptLists(const std::vector<platform::UserScript>& scripts,
                     std::vector<std::string>& sources, std::vector<std::string>& flags);

// "file://" and the path, percent-encoded.
std::string fileURL(const std::string& path);
// 0xRRGGBBAA.
int64_t packColor(const platform::Color& c);

// A zeroed surface event of one kind; key events name their key.
inline platform::SurfaceEvent surfaceEvent(uint8_t kind, uint16_t key = 0) {
  platform::SurfaceEvent e;
  e.Kind = kind;
  e.Key = key;
  e.PhysicalKey = key;
  return e;
}

// A call record addressed to one window or tab bar.
template <class M>
M forID(hostID id) {
  M m;
  m.ID = wireNumber(id);
  return m;
}

// Sends a call when there is a host (none in the fuzzer and host-less tests).
template <message M>
void send(Backend& b, const M& m) {
  if (b.t) b.t->call(m);
}
template <message M, replyRecord R>
void send(Backend& b, const M& m, R& out) {
  if (b.t) b.t->call(m, out);
}

}  // namespace kivo::mobile
