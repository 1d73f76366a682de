// The interfaces of the backend seam.
//
// Each interface is an abstract class of pure virtual operations, declared
// in alphabetical order. A null shared_ptr is the empty interface value.
// Optional interfaces are separate classes that the core probes for with
// dynamic_cast on the backend or on a window.
//
// Unless noted, operations are called on the main thread. A completion
// callback (a `done` argument) may run later and on any thread, and runs
// exactly once, also on failure.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/platform/records.h"

namespace kivo::platform {

class AppController;
class AppHandler;
class Clipboard;
class Dialogs;
class FileWatch;
class Network;
class NowPlaying;
class Page;
class Power;
class Screen;
class Secrets;
class Shell;
class Surface;
class TabBar;
class TabsHandler;
class Theme;
class TrayHandler;
class WindowHandler;

using Done = std::function<void(Error)>;
// Stops or releases what an operation started; safe to call more than once.
using Release = std::function<void()>;

// ---------------------------------------------------------------------------
// The root object: one per process.

class Backend {
 public:
  virtual ~Backend() = default;

  // Application-level services; never null.
  virtual std::shared_ptr<AppController> App() = 0;
  virtual Result<std::vector<Application>> Applications() = 0;
  virtual std::shared_ptr<platform::Clipboard> Clipboard() = 0;
  virtual std::shared_ptr<platform::Dialogs> Dialogs() = 0;
  // Called once by Run on the main thread, before anything else that needs
  // the platform; that thread becomes the main thread.
  virtual Error Init(std::shared_ptr<AppHandler> handler, const AppOptions& options) = 0;
  // Any thread. True on the thread that called Init, and before Init.
  virtual bool IsMainThread() = 0;
  virtual std::string Name() = 0;
  virtual std::shared_ptr<platform::Network> Network() = 0;
  // Notices may arrive on any thread.
  virtual Result<std::shared_ptr<FileWatch>> NewFileWatch(
      std::function<void(const FileWatchNotice&)> notify) = 0;
  virtual Result<std::shared_ptr<Tray>> NewTray(const std::string& title,
                                                std::shared_ptr<TrayHandler> handler) = 0;
  // The window stays hidden until Show.
  virtual Result<std::shared_ptr<Window>> NewWindow(std::shared_ptr<WindowOptions> options,
                                                    std::shared_ptr<WindowHandler> handler) = 0;
  virtual bool NotificationsSupported() = 0;
  virtual std::shared_ptr<platform::NowPlaying> NowPlaying() = 0;
  // Returns when the menu is dismissed; a pick arrives as the app handler's
  // MenuItemClicked.
  virtual void PopupMenu(std::shared_ptr<Menu> menu, std::shared_ptr<Window> window,
                         std::shared_ptr<Point> at) = 0;
  virtual std::shared_ptr<platform::Power> Power() = 0;
  // Any thread: makes Run return.
  virtual void Quit() = 0;
  virtual Error RegisterHotkey(int id, const std::string& accelerator, const std::string& name) = 0;
  virtual void RemoveAllNotifications() = 0;
  virtual void RemoveNotification(const std::string& id) = 0;
  // Replaces target by source in one step.
  virtual Error ReplaceFile(const std::string& target, const std::string& source) = 0;
  // Runs the event loop on the main thread: Ready first, then every event,
  // until Quit.
  virtual Error Run() = 0;
  virtual std::shared_ptr<platform::Screen> Screen() = 0;
  virtual std::shared_ptr<platform::Secrets> Secrets() = 0;
  virtual void SetApplicationMenu(std::shared_ptr<Menu> menu) = 0;
  virtual std::shared_ptr<platform::Shell> Shell() = 0;
  virtual void ShowNotification(std::shared_ptr<Notification> notification, Done done) = 0;
  // Any thread: asks for one Dispatch on the main thread soon; signals
  // before that dispatch may merge.
  virtual void Signal() = 0;
  // Main thread only: handles pending platform events, or waits for the next
  // event, signal or wake-up.
  virtual void Step() = 0;
  virtual std::shared_ptr<platform::Theme> Theme() = 0;
  virtual void UnregisterHotkey(int id) = 0;
  // The item is found by its ID.
  virtual void UpdateMenuItem(std::shared_ptr<MenuItem> item) = 0;
  // Any thread: ends a pending Step.
  virtual void Wake() = 0;
  virtual bool WebViewAvailable() = 0;
};

// Implemented by the core; every callback on the main thread. Ready comes
// first and once.
class AppHandler {
 public:
  virtual ~AppHandler() = default;

  virtual void Activated(bool hasVisibleWindows) = 0;
  virtual void DidBecomeActive() = 0;
  virtual void DidResignActive() = 0;
  virtual void Dispatch() = 0;
  virtual void DisplaysChanged() = 0;
  virtual void HotkeyBound(int id, const std::string& accelerator) = 0;
  virtual void HotkeyPressed(int id) = 0;
  virtual void LocaleChanged() = 0;
  virtual void MediaCommand(platform::MediaCommand command, Duration position) = 0;
  virtual void MemoryWarning() = 0;
  virtual void MenuItemClicked(int id) = 0;
  virtual void NetworkChanged(const NetworkStatus& status) = 0;
  virtual void NotificationClicked(const std::string& id) = 0;
  virtual void OpenFiles(const std::vector<std::string>& paths) = 0;
  virtual void OpenURLs(const std::vector<std::string>& urls) = 0;
  // "suspend", "resume", "lock-screen" or "unlock-screen".
  virtual void PowerEvent(const std::string& name) = 0;
  // Whether the platform may end the application.
  virtual bool QuitRequested() = 0;
  virtual void Ready() = 0;
  virtual void Terminating() = 0;
  virtual void ThemeChanged() = 0;
};

// Application-level services. Scheme and login-item texts pass through
// unchanged.
class AppController {
 public:
  virtual ~AppController() = default;

  virtual void Activate() = 0;
  virtual Error AddRecentDocument(const std::string& path) = 0;
  virtual void AllowForeground() = 0;
  virtual std::string Badge() = 0;
  // Returns a request number for CancelBounce.
  virtual int Bounce(bool critical) = 0;
  virtual void CancelBounce(int request) = 0;
  virtual void ClearBrowsingData(std::shared_ptr<DataStore> store, SiteData kinds, Done done) = 0;
  virtual void ClearCookies(std::shared_ptr<DataStore> store, Done done) = 0;
  virtual Error ClearRecentDocuments() = 0;
  // done receives the compiled rule list as an opaque value.
  virtual void CompileContentRules(const std::string& id, const std::string& rules,
                                   const std::string& cacheDir,
                                   std::function<void(std::any, Error)> done) = 0;
  virtual void DeleteCookie(std::shared_ptr<DataStore> store, const CookieKey& key, Done done) = 0;
  virtual void Hide() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsURLSchemeRegistered(const std::string& scheme, const std::string& name,
                                     const std::string& path) = 0;
  virtual void ListCookies(std::shared_ptr<DataStore> store, const std::string& url,
                           std::function<void(std::vector<Cookie>, Error)> done) = 0;
  virtual Result<std::shared_ptr<DataStore>> NewDataStore(const DataStoreOptions& options) = 0;
  virtual bool OpenAtLogin(const std::string& id, const std::string& name,
                           const std::string& path) = 0;
  virtual bool OpenedAtLogin() = 0;
  // Empty when the platform has no package information.
  virtual std::optional<PackageInfo> Package() = 0;
  // Language tags, most preferred first.
  virtual std::vector<std::string> PreferredLanguages() = 0;
  virtual platform::Region Region() = 0;
  virtual Error RegisterURLScheme(const std::string& scheme, const std::string& name,
                                  const std::string& path) = 0;
  // Keeps a locale chosen in the app; false when the platform cannot.
  virtual bool SaveLocale(const std::string& tag) = 0;
  virtual std::optional<std::string> SavedLocale() = 0;
  virtual void SetActivationPolicy(const std::string& policy) = 0;
  virtual void SetBadge(const std::string& text) = 0;
  virtual void SetCookie(std::shared_ptr<DataStore> store, const Cookie& cookie, Done done) = 0;
  virtual Error SetDockIcon(const Bytes& png) = 0;
  virtual void SetDockMenu(std::shared_ptr<Menu> menu) = 0;
  virtual Error SetJumpList(const JumpList& list) = 0;
  virtual void SetLanguages(const std::vector<std::string>& tags, bool persist) = 0;
  virtual Error SetOpenAtLogin(bool on, const std::string& id, const std::string& name,
                               const std::string& path) = 0;
  virtual void ShowAboutPanel(const AboutPanelOptions& options) = 0;
  virtual void Unhide() = 0;
  virtual Error UnregisterURLScheme(const std::string& scheme, const std::string& name,
                                    const std::string& path) = 0;
  virtual void WithActivationToken(const std::string& token, std::function<void()> fn) = 0;
};

// ---------------------------------------------------------------------------
// Pages, web views, windows.

// The operations shared by every window and web view that shows a page.
class Page {
 public:
  virtual ~Page() = default;

  // Runs script as the body of an asynchronous function in the main frame
  // and reports the string it returns, or the script's error (a syntax
  // error's text begins with "SyntaxError").
  virtual void CallAsyncFunction(const std::string& script,
                                 std::function<void(std::string, Error)> done) = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  // A PNG snapshot of the visible page.
  virtual void CapturePage(std::function<void(Bytes, Error)> done) = 0;
  virtual platform::CaptureState CaptureState(CaptureKind kind) = 0;
  virtual void CloseDevTools() = 0;
  virtual std::vector<std::string> DroppedFiles() = 0;
  virtual void Eval(const std::string& script) = 0;
  // Eval from any task, with a script made only when the platform is about
  // to send it (so that what was queued meanwhile goes in the same script);
  // an empty script sends nothing. False when this platform cannot: then
  // the caller uses Eval on the main thread.
  virtual bool EvalLater(std::function<std::string()> makeScript) {
    (void)makeScript;
    return false;
  }
  virtual int GPUProcessID() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual bool IsAudible() = 0;
  virtual bool IsAudioMuted() = 0;
  virtual bool IsDevToolsOpened() = 0;
  virtual bool IsLoading() = 0;
  virtual void LoadFile(const std::string& path, const std::string& readDir) = 0;
  virtual void LoadHTML(const std::string& html, const std::string& baseURL) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  virtual void OpenDevTools() = 0;
  virtual void PictureInPictureActive(std::function<void(bool)> done) = 0;
  virtual void Print() = 0;
  virtual void PrintToPDF(const PDFOptions& options, std::function<void(Bytes, Error)> done) = 0;
  virtual int ProcessID() = 0;
  virtual void Reload(bool ignoreCache) = 0;
  virtual bool RestoreSessionState(const Bytes& state) = 0;
  virtual Bytes SessionState() = 0;
  virtual void SetAudioMuted(bool muted) = 0;
  virtual void SetCaptureState(CaptureKind kind, platform::CaptureState state) = 0;
  // Compiled rule lists from AppController::CompileContentRules.
  virtual void SetContentRules(const std::vector<std::any>& rules) = 0;
  virtual void SetUserAgent(const std::string& ua) = 0;
  // Replaces the injected scripts for later page loads.
  virtual void SetUserScripts(const std::vector<UserScript>& scripts) = 0;
  virtual void SetZoom(double zoom) = 0;
  virtual void StopLoading() = 0;
  virtual void TogglePictureInPicture() = 0;
  // The committed URL.
  virtual std::string URL() = 0;
  virtual std::string UserAgent() = 0;
  virtual uintptr_t WebViewHandle() = 0;
  virtual double Zoom() = 0;
};

// A page placed inside a window that shows core-drawn content.
class WebView : public Page {
 public:
  virtual void Close() = 0;
  virtual void Focus() = 0;
  virtual void SetBackgroundColor(const Color& color) = 0;
  // Keyboard focus enters the view, from its end when fromEnd.
  virtual void TabInto(bool fromEnd) = 0;
};

// A top-level window.
class Window : public Page {
 public:
  virtual void Blur() = 0;
  // The frame in screen points.
  virtual Rect Bounds() = 0;
  virtual void Center() = 0;
  // Destroys the native window; the handler's Closed follows.
  virtual void Close() = 0;
  virtual Rect ContentBounds() = 0;
  virtual double CornerRadius() = 0;
  virtual void FlashFrame(bool on) = 0;
  virtual void Focus() = 0;
  virtual uintptr_t Handle() = 0;
  virtual bool HasShadow() = 0;
  virtual void Hide() = 0;
  virtual bool IgnoresMouseEvents() = 0;
  virtual bool IsAlwaysOnTop() = 0;
  virtual bool IsClosable() = 0;
  virtual bool IsFocused() = 0;
  virtual bool IsFullScreen() = 0;
  virtual bool IsMaximizable() = 0;
  virtual bool IsMaximized() = 0;
  virtual bool IsMinimizable() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsMovable() = 0;
  virtual bool IsResizable() = 0;
  virtual bool IsVisible() = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual double Opacity() = 0;
  // Moves an anchored pop-over window to its anchor with the given size.
  virtual void PlaceFlyout(const Flyout& flyout, const Size& size) = 0;
  virtual void Restore() = 0;
  virtual void SetActiveAppearance(bool active) = 0;
  virtual void SetAlwaysOnTop(bool on) = 0;
  virtual void SetAutoHideMenu(bool on) = 0;
  virtual void SetBackgroundColor(const Color& color) = 0;
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual void SetClosable(bool on) = 0;
  virtual void SetContentBounds(const Rect& bounds) = 0;
  virtual void SetContentProtection(bool on) = 0;
  virtual void SetDocumentEdited(bool edited) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual void SetHasShadow(bool on) = 0;
  virtual Error SetIcon(const Bytes& png) = 0;
  virtual void SetIgnoreMouseEvents(bool on) = 0;
  virtual void SetMaximizable(bool on) = 0;
  virtual void SetMaximumSize(const Size& size) = 0;
  virtual void SetMenu(std::shared_ptr<Menu> menu) = 0;
  virtual void SetMinimizable(bool on) = 0;
  virtual void SetMinimumSize(const Size& size) = 0;
  virtual void SetMovable(bool on) = 0;
  virtual void SetOpacity(double opacity) = 0;
  virtual void SetProgressBar(const std::string& state, double value) = 0;
  virtual void SetRepresentedFile(const std::string& path) = 0;
  virtual void SetResizable(bool on) = 0;
  virtual void SetSkipTaskbar(bool on) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetVibrancy(const std::string& material) = 0;
  virtual void SetVibrancyTint(std::shared_ptr<Color> tint) = 0;
  virtual void SetVisibleOnAllWorkspaces(bool on) = 0;
  virtual void SetWindowButtonsTheme(const std::string& theme) = 0;
  virtual void Show() = 0;
  // Shows the window without taking focus.
  virtual void ShowInactive() = 0;
  // Starts moving the window with the pointer, as a title-bar drag does.
  virtual void StartDrag() = 0;
  // The core-drawn surface of a window made with Surface set; null otherwise.
  virtual std::shared_ptr<platform::Surface> Surface() = 0;
  virtual std::string Title() = 0;
  virtual platform::TitleBar TitleBar() = 0;
  virtual void TitleBarDoubleClicked() = 0;
  virtual void Unmaximize() = 0;
};

// Implemented by the core for every window and web view; every callback on
// the main thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;

  virtual void AudibleChanged(bool audible) = 0;
  virtual AuthResponse AuthRequested(const AuthRequest& request) = 0;
  virtual void Blurred() = 0;
  virtual void CaptureStateChanged(CaptureKind kind, platform::CaptureState state) = 0;
  // True: proceed despite the error.
  virtual bool CertificateError(const platform::CertificateError& error) = 0;
  virtual ClientCertificateResponse ClientCertificateRequested(
      const ClientCertificateRequest& request) = 0;
  // The native window is gone.
  virtual void Closed() = 0;
  // The page's script closed its window.
  virtual void ClosedByPage() = 0;
  virtual ContextMenuResponse ContextMenu(std::shared_ptr<platform::ContextMenu> menu) = 0;
  virtual void DownloadFinished(const std::string& url, const std::string& path,
                                const Error& err) = 0;
  // The destination path; empty cancels the download.
  virtual std::string DownloadStarted(const std::string& url, const std::string& suggestedName) = 0;
  virtual void EnteredFullScreen() = 0;
  virtual void Focused() = 0;
  // Whether the callbacks above are wanted; asked before deciding.
  virtual bool HandlesCertificateErrors() = 0;
  virtual bool HandlesClientCertificates() = 0;
  virtual bool HandlesContextMenu() = 0;
  virtual void LeftFullScreen() = 0;
  virtual void LoadFailed(const std::string& url, int code, const std::string& description) = 0;
  virtual void LoadFinished() = 0;
  virtual void Maximized() = 0;
  virtual void MenuItemClicked(int id) = 0;
  // A text posted by the page's bridge script.
  virtual void Message(const std::string& text) = 0;
  virtual void Minimized() = 0;
  virtual void Moved() = 0;
  virtual void NavigationCommitted(const std::string& url) = 0;
  virtual void NavigationStarted(const std::string& url) = 0;
  // The new window, or null to refuse it.
  virtual std::shared_ptr<Window> NewWindow(const NewWindowRequest& request) = 0;
  virtual bool PermissionRequested(const std::vector<std::string>& permissions,
                                   const std::string& origin) = 0;
  virtual void RenderProcessGone(const std::string& reason) = 0;
  virtual void Resized() = 0;
  virtual void Restored() = 0;
  // A private-scheme URL the page wants to download.
  virtual void SchemeDownload(const std::string& url) = 0;
  // Answered through the request's responder, possibly later and from
  // another thread.
  virtual void SchemeRequest(std::shared_ptr<platform::SchemeRequest> request) = 0;
  // False keeps the window open.
  virtual bool ShouldClose() = 0;
  // Whether the event was handled.
  virtual bool SurfaceEvent(const platform::SurfaceEvent& event) = 0;
  // The title-bar insets changed.
  virtual void TitleBarChanged() = 0;
  virtual void TitleChanged(const std::string& title) = 0;
  virtual void Unmaximized() = 0;
  // False cancels the navigation.
  virtual bool WillNavigate(const Navigation& navigation) = 0;
};

// Answers one SchemeRequest. The core calls it on the main thread: one
// Respond, any number of Write, one Finish. Fail is for platform-side
// failures; the core's own answers never use it.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;

  virtual void Fail(const Error& err) = 0;
  virtual void Finish() = 0;
  virtual void Respond(int status, const Header& headers) = 0;
  virtual void Write(const Bytes& data) = 0;
  // Write, then `taken` once the platform holds the bytes: at once here. The
  // serving task keeps at most a few chunks that are not taken yet, so a
  // platform that takes them later holds the task back.
  virtual void WriteThen(const Bytes& data, std::function<void()> taken) {
    Write(data);
    taken();
  }
};

// Optional on a responder: a body write that reports failure. When present
// the core waits for Respond, then writes every chunk from the task serving
// the request instead of posting Write to the main thread.
class SchemeBodyWriter {
 public:
  virtual ~SchemeBodyWriter() = default;

  // Called from the task that serves the request.
  virtual Error WriteBody(const Bytes& data) = 0;
};

// ---------------------------------------------------------------------------
// Services.

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  virtual std::vector<std::string> AvailableFormats() = 0;
  virtual void Clear() = 0;
  virtual void Close() = 0;
  virtual Error Flush() = 0;
  virtual std::vector<TransferFormat> Formats() = 0;
  virtual Result<TransferDataPtr> ReadData(const std::vector<TransferFormat>& formats) = 0;
  virtual std::string ReadHTML() = 0;
  // PNG bytes; empty when there is no image.
  virtual Bytes ReadImage() = 0;
  virtual std::string ReadText() = 0;
  // Calls changed on every change until the returned function is called.
  virtual Result<Release> WatchChanges(std::function<void()> changed) = 0;
  // lost runs when another owner replaces the data.
  virtual Error WriteData(TransferDataPtr data, bool persist, std::function<void()> lost) = 0;
  virtual void WriteHTML(const std::string& html) = 0;
  virtual Error WriteImage(const Bytes& png) = 0;
  virtual void WriteText(const std::string& text) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual void ShowMessageBox(std::shared_ptr<Window> window,
                              std::shared_ptr<MessageBoxOptions> options,
                              std::function<void(MessageBoxResult, Error)> done) = 0;
  virtual void ShowOpenDialog(std::shared_ptr<Window> window,
                              std::shared_ptr<OpenDialogOptions> options,
                              std::function<void(std::vector<std::string>, Error)> done) = 0;
  virtual void ShowSaveDialog(std::shared_ptr<Window> window,
                              std::shared_ptr<SaveDialogOptions> options,
                              std::function<void(std::string, Error)> done) = 0;
};

class Network {
 public:
  virtual ~Network() = default;

  virtual NetworkStatus Status() = 0;
  // Starts reporting NetworkChanged to the app handler.
  virtual void Watch() = 0;
  // Stops reporting, as far as the platform can; reports that still come
  // are harmless.
  virtual void Unwatch() {}
};

class Power {
 public:
  virtual ~Power() = default;

  virtual Duration IdleTime() = 0;
  virtual Release KeepAwake(bool display, const std::string& reason) = 0;
  virtual Release KeepRunning(const std::string& reason) = 0;
  virtual bool OnBattery() = 0;
  // Starts reporting PowerEvent to the app handler.
  virtual void Watch() = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;

  virtual Point CursorPoint() = 0;
  virtual std::vector<Display> Displays() = 0;
};

class Secrets {
 public:
  virtual ~Secrets() = default;

  virtual Error DeleteSecret(const std::string& service, const std::string& account) = 0;
  virtual Result<Bytes> Secret(const std::string& service, const std::string& account) = 0;
  virtual Error SetSecret(const std::string& service, const std::string& account,
                          const Bytes& value) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual void Beep() = 0;
  virtual Result<Application> DefaultApp(const std::string& kind) = 0;
  virtual Result<Bytes> FileIcon(const std::string& path, int size) = 0;
  virtual Error OpenApplication(const std::string& name) = 0;
  virtual Error OpenExternal(const std::string& url) = 0;
  virtual Error OpenPath(const std::string& path) = 0;
  virtual Error PreviewItem(const std::string& path) = 0;
  virtual void ShowItemInFolder(const std::string& path) = 0;
  virtual Error TrashItem(const std::string& path) = 0;
  // The path of the trashed item.
  virtual Result<std::string> TrashItemResult(const std::string& path) = 0;
  virtual Result<Bytes> TypeIcon(const std::string& type, int size) = 0;
};

class Theme {
 public:
  virtual ~Theme() = default;

  virtual platform::FontRendering FontRendering() = 0;
  virtual bool IsDark() = 0;
  virtual platform::Preferences Preferences() = 0;
  // The theme source preference ("system", "light", "dark").
  virtual void SetSource(const std::string& source) = 0;
  virtual std::string UIFont() = 0;
};

class DataStore {
 public:
  virtual ~DataStore() = default;

  virtual void Close() = 0;
};

class FileWatch {
 public:
  virtual ~FileWatch() = default;

  virtual Error Add(const FileWatchTarget& target) = 0;
  virtual void Close() = 0;
  virtual void Remove(uint64_t target) = 0;
};

class NowPlaying {
 public:
  virtual ~NowPlaying() = default;

  virtual void Set(std::shared_ptr<NowPlayingInfo> info) = 0;
};

// A status-area icon.
class Tray {
 public:
  virtual ~Tray() = default;

  virtual Rect Bounds() = 0;
  virtual bool Dark() = 0;
  virtual void Destroy() = 0;
  virtual void PopUpMenu(std::shared_ptr<Menu> menu) = 0;
  virtual void SetActivatable(bool on) = 0;
  virtual void SetID(const std::string& id) = 0;
  virtual Error SetImage(const Bytes& png, bool isTemplate) = 0;
  virtual void SetMenu(std::shared_ptr<Menu> menu) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetTitleMonospaced(bool on) = 0;
  virtual void SetToolTip(const std::string& tip) = 0;
};

// Implemented by the core; called on the main thread.
class TrayHandler {
 public:
  virtual ~TrayHandler() = default;

  virtual void AppearanceChanged() = 0;
  virtual void Clicked() = 0;
  virtual void RightClicked() = 0;
};

// ---------------------------------------------------------------------------
// Core-drawn surfaces and text input.

class Surface {
 public:
  virtual ~Surface() = default;

  virtual void CancelDataDrag() = 0;
  virtual SurfaceNative Native() = 0;
  virtual Result<std::shared_ptr<WebView>> NewWebView(std::shared_ptr<WindowOptions> options,
                                                      std::shared_ptr<WindowHandler> handler) = 0;
  virtual void PlaceWebViews(const std::vector<WebViewPlacement>& placements) = 0;
  virtual void PresentPixels(const Bytes& pixels, int width, int height, int stride) = 0;
  virtual double RefreshRate() = 0;
  virtual void RequestFrame() = 0;
  virtual void SetCursor(platform::Cursor cursor) = 0;
  virtual void SetDropFormats(const std::vector<TransferFormat>& formats) = 0;
  virtual void SetTextInput(const TextInputState& state) = 0;
  virtual SurfaceSize Size() = 0;
  virtual void StartDataDrag(const DragRequest& request) = 0;
  virtual void UpdateAccessibility(std::shared_ptr<AccessTree> tree) = 0;
};

// What TextInputClient::BoundsForRange answers: the rectangle of the text
// and the range it really covers.
struct RangeBounds {
  RectF Rect;
  TextRange Actual;
};

// What TextInputClient::TextForRange answers: the text and the range it
// really covers.
struct RangeText {
  std::string Text;
  TextRange Actual;
};

// Implemented by the core for the platform's text input.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;

  // Empty when the range has no place on screen.
  virtual std::optional<RangeBounds> BoundsForRange(const TextRange& range) = 0;
  virtual std::optional<int> IndexForPoint(double x, double y) = 0;
  // Empty when nothing is marked.
  virtual std::optional<TextRange> MarkedRange() = 0;
  // A null range replaces the selection.
  virtual void ReplaceText(std::shared_ptr<TextRange> range, const std::string& text) = 0;
  virtual TextSelection Selection() = 0;
  virtual void SetMarkedText(std::shared_ptr<TextRange> range, const std::string& text,
                             const TextRange& selected) = 0;
  virtual RangeText TextForRange(const TextRange& range) = 0;
  virtual void UnmarkText() = 0;
};

// Optional on a text input client.
class TextSelectionSetter {
 public:
  virtual ~TextSelectionSetter() = default;

  virtual void SetTextSelection(const TextRange& range) = 0;
};

// ---------------------------------------------------------------------------
// Tabs and navigation stacks (phones).

class TabBar {
 public:
  virtual ~TabBar() = default;

  virtual void Close() = 0;
  virtual void Select(int index) = 0;
  virtual void SetBadge(int index, const std::string& text) = 0;
};

// Implemented by the core.
class TabsHandler {
 public:
  virtual ~TabsHandler() = default;

  virtual void TabSelected(int index) = 0;
};

// Implemented by the core: the user popped a pushed window.
class NavigationHandler {
 public:
  virtual ~NavigationHandler() = default;

  virtual void Popped() = 0;
};

// ---------------------------------------------------------------------------
// Optional interfaces the core probes for.

// On the backend: the process is about to end.
class ExitBackend {
 public:
  virtual ~ExitBackend() = default;

  virtual void Exiting() = 0;
};

// On the backend of a phone; its presence is how the core recognises one.
class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;

  virtual BatteryStatus Battery() = 0;
  virtual void Haptic(const std::string& style) = 0;
  // done receives the saved path (empty: cancelled) or the error.
  virtual void SaveFile(const std::string& path, const std::string& name,
                        std::function<void(std::string, Error)> done) = 0;
  virtual void SetBarItems(std::shared_ptr<Window> window, const std::vector<BarItem>& items) = 0;
  // Bit 0 portrait, 1 portrait upside down, 2 landscape left, 3 landscape
  // right; 0 for all.
  virtual void SetOrientations(uint32_t mask) = 0;
  virtual void SetSystemBars(const std::string& style, bool hidden) = 0;
  virtual void Share(const ShareRequest& request, Done done) = 0;
};

// On the backend of a phone.
class NavigationBackend {
 public:
  virtual ~NavigationBackend() = default;

  virtual Result<std::shared_ptr<TabBar>> NewTabs(const std::vector<Tab>& tabs,
                                                  std::shared_ptr<TabsHandler> handler) = 0;
  virtual void PopWindow(std::shared_ptr<Window> window, bool animated) = 0;
  virtual void PushWindow(std::shared_ptr<Window> parent, std::shared_ptr<Window> child,
                          bool animated) = 0;
};

// On the backend: restores saved bounds into new window options.
class WindowStateBackend {
 public:
  virtual ~WindowStateBackend() = default;

  virtual bool RestoreWindowState(std::shared_ptr<WindowOptions> options, const Rect& bounds) = 0;
};

// On a window: the bounds to save.
class WindowStateWindow {
 public:
  virtual ~WindowStateWindow() = default;

  virtual Rect WindowStateBounds() = 0;
};

// On a window: where input reaches it.
class InputRegionWindow {
 public:
  virtual ~InputRegionWindow() = default;

  virtual void SetInputRegion(const std::vector<Rect>& region) = 0;
};

}  // namespace kivo::platform
