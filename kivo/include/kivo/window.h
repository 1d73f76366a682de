// Windows and their pages: what a product creates and calls.
//
// A Window is one top-level window of the application; its Page is the web
// page it shows. Windows are made only by NewWindow, after the application
// is ready; every operation may be called from any task and runs its
// platform work on the main thread. Once a window is closed every operation
// on it does nothing, returns a zero value, or fails with "kivo: window has
// been destroyed".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo {

class Menu;
class Page;
class WebView;
class Content;
class Session;
struct ContentRules;
struct windowState;
struct windowAccess;
namespace transfer {
class Data;
struct DragOptions;
}  // namespace transfer

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Window geometry in points.
struct Rectangle {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// 8-bit red, green, blue and alpha.
struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

using TitleBarStyle = std::string;
using Vibrancy = std::string;
// 0: the inspector in development mode only; 1: always; other: never.
using DevTools = int;
// 1 switches background throttling off.
using BackgroundThrottling = int;
// 1 lets media play without a gesture.
using Autoplay = int;
using ProgressState = std::string;

struct PageOptions {
  std::string PreloadScript;
  bool PreloadAllFrames = false;
  // Origins ("scheme://host[:port]", or "*" for all) whose pages are trusted.
  std::vector<std::string> TrustedOrigins;
  kivo::DevTools DevTools = 0;
  double ZoomFactor = 0;
  std::string UserAgent;
  bool SafariTabFocus = false;
  bool PictureInPicture = false;
  bool SwipeNavigation = false;
  bool PinchZoom = false;
  std::string UserAgentSuffix;
  std::vector<std::shared_ptr<kivo::ContentRules>> ContentRules;
  std::shared_ptr<kivo::Session> Session;
  // The page is never trusted, whatever its origin.
  bool Untrusted = false;
  kivo::BackgroundThrottling BackgroundThrottling = 0;
  kivo::Autoplay Autoplay = 0;
  // A saved page state (Page::SessionState) restored instead of loading URL.
  std::vector<uint8_t> SessionState;
};

struct WindowOptions {
  bool OwnScene = false;
  std::string Title;
  std::string URL;
  int Width = 0;
  int Height = 0;
  bool UseContentSize = false;
  int X = 0;
  int Y = 0;
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  bool FitContent = false;
  bool Hidden = false;
  bool Frameless = false;
  kivo::TitleBarStyle TitleBarStyle;
  std::shared_ptr<Point> TrafficLightPosition;
  int TitleBarHeight = 0;
  bool HideWindowButtons = false;
  bool DisableResize = false;
  bool DisableMove = false;
  bool DisableMinimize = false;
  bool DisableMaximize = false;
  bool DisableClose = false;
  bool DisableFullScreen = false;
  bool DisableShadow = false;
  bool AlwaysOnTop = false;
  bool FullScreen = false;
  bool Maximized = false;
  bool SkipTaskbar = false;
  bool AutoHideMenuBar = false;
  bool Transparent = false;
  std::string BackgroundColor;
  kivo::Vibrancy Vibrancy;
  std::string VibrancyTint;
  int CornerRadius = 0;
  double Opacity = 1;
  bool IgnoreMouseEvents = false;
  std::shared_ptr<kivo::Window> Parent;
  bool Modal = false;
  bool Panel = false;
  PageOptions Page;
  std::string StateKey;
  std::shared_ptr<kivo::Content> Content;
};

// A page inside a window that shows Content.
struct WebViewOptions {
  std::string URL;
  PageOptions Page;
  std::string BackgroundColor;
  bool Transparent = false;
  bool ScrollToContainer = false;
};

struct ProgressBar {
  ProgressState State;
  double Value = 0;
};

struct FindOptions {
  bool MatchCase = false;
  bool Backward = false;
  bool FindNext = false;
};

// Inches.
struct PageSize {
  double Width = 0;
  double Height = 0;
};
inline constexpr PageSize PageLetter{8.5, 11};

struct Margins {
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Left = 0;
};

struct PDFOptions {
  kivo::PageSize PageSize;
  bool Landscape = false;
  std::shared_ptr<kivo::Margins> Margins;  // null: 0.4 on every side
  bool Background = false;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  int ID() const;
  std::shared_ptr<Window> Parent() const;
  bool IsPanel() const;
  bool IsDestroyed() const;
  // The page; null when the window shows Content.
  std::shared_ptr<kivo::Page> Page() const;

  void Show();
  void ShowInactive();
  void Hide();
  // Fires the preventable close notice; destroys the window unless refused.
  void Close();
  // Destroys the window without a notice.
  void Destroy();

  void SetTitle(const std::string& title);
  std::string Title();
  std::string RepresentedFile();
  void SetRepresentedFile(const std::string& path);
  bool IsDocumentEdited();
  void SetDocumentEdited(bool edited);

  // Colour texts: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba(),
  // "transparent", or light-dark(a, b).
  Error SetBackgroundColor(const std::string& color);
  // An empty text removes the tint.
  Error SetVibrancyTint(const std::string& color);
  void SetOpacity(double opacity);
  void SetProgressBar(const ProgressBar& bar);
  void SetInputRegion(const std::vector<Rectangle>& region);
  void SetActiveAppearance(bool active);

  void SetSize(int width, int height);
  void SetContentSize(int width, int height);
  void SetPosition(int x, int y);
  std::pair<int, int> Size();
  std::pair<int, int> Position();
  std::pair<int, int> ContentSize();
  bool IsFlyout() const;
  void SetAnchor(const Rectangle& anchor);

  void ToggleMaximize();
  void ToggleFullScreen();
  void SetMenu(std::shared_ptr<kivo::Menu> menu);
  Error SetIcon(const std::vector<uint8_t>& png);
  uintptr_t NativeHandle();
  Result<std::vector<uint8_t>> CapturePage();

  // Windows that show Content: asks the content to redraw (any task; calls
  // made before the redraw runs count once); runs fn on the main loop and
  // redraws after it; drags data out of the content; cancels that drag;
  // places a new page inside the content.
  void Invalidate();
  void Update(std::function<void()> fn);
  Error StartDataDrag(std::shared_ptr<const transfer::Data> data,
                      const transfer::DragOptions& options);
  void CancelDataDrag();
  Result<std::shared_ptr<kivo::WebView>> NewWebView(const WebViewOptions& options);

  // Phones: pushes child onto this window's navigation stack; elsewhere
  // shows it.
  void Push(const std::shared_ptr<Window>& child);
  // Phones: pops this window from its stack; elsewhere destroys it.
  void Pop();

  // Forwarded to the platform window.
  void Focus();
  void Blur();
  void Minimize();
  void Maximize();
  void Unmaximize();
  void Restore();
  void Center();
  void FlashFrame(bool on);
  void SetFullScreen(bool on);
  void SetResizable(bool on);
  void SetMovable(bool on);
  void SetMinimizable(bool on);
  void SetMaximizable(bool on);
  void SetClosable(bool on);
  void SetAlwaysOnTop(bool on);
  void SetHasShadow(bool on);
  void SetIgnoreMouseEvents(bool on);
  void SetContentProtection(bool on);
  void SetSkipTaskbar(bool on);
  void SetVisibleOnAllWorkspaces(bool on);
  void SetVibrancy(const kivo::Vibrancy& material);
  void SetWindowButtonsTheme(const std::string& theme);
  void SetBounds(const Rectangle& bounds);
  void SetContentBounds(const Rectangle& bounds);
  void SetMinimumSize(int width, int height);
  void SetMaximumSize(int width, int height);
  void SetAutoHideMenuBar(bool on);
  bool IsVisible();
  bool IsFocused();
  bool IsMinimized();
  bool IsMaximized();
  bool IsFullScreen();
  bool IsResizable();
  bool IsMovable();
  bool IsMinimizable();
  bool IsMaximizable();
  bool IsClosable();
  bool IsAlwaysOnTop();
  bool HasShadow();
  bool IgnoresMouseEvents();
  double Opacity();
  double CornerRadius();
  Rectangle Bounds();
  Rectangle ContentBounds();

  RemoveFunc OnClose(std::function<void(CloseEvent&)> fn);
  RemoveFunc OnClosed(std::function<void()> fn);
  RemoveFunc OnFocus(std::function<void()> fn);
  RemoveFunc OnBlur(std::function<void()> fn);
  RemoveFunc OnShow(std::function<void()> fn);
  RemoveFunc OnHide(std::function<void()> fn);
  RemoveFunc OnReadyToShow(std::function<void()> fn);
  RemoveFunc OnResize(std::function<void()> fn);
  RemoveFunc OnFileDrop(std::function<void(FileDropEvent&)> fn);
  RemoveFunc OnMove(std::function<void()> fn);
  RemoveFunc OnMaximize(std::function<void()> fn);
  RemoveFunc OnUnmaximize(std::function<void()> fn);
  RemoveFunc OnMinimize(std::function<void()> fn);
  RemoveFunc OnRestore(std::function<void()> fn);
  RemoveFunc OnEnterFullScreen(std::function<void()> fn);
  RemoveFunc OnLeaveFullScreen(std::function<void()> fn);

 private:
  // Windows are made by NewWindow only; the core reaches their state
  // through windowAccess.
  friend struct windowAccess;
  explicit Window(std::shared_ptr<windowState> s) : s_(std::move(s)) {}
  std::shared_ptr<windowState> s_;
};

using WindowOpenHandler = std::function<std::shared_ptr<WindowOptions>(const WindowOpenRequest&)>;
using PermissionHandler = std::function<bool(const PermissionRequest&)>;
using AuthHandler = std::function<AuthResponse(const AuthRequest&)>;
using CertificateErrorHandler = std::function<bool(const CertificateError&)>;
using ClientCertificateHandler =
    std::function<ClientCertificateResponse(const ClientCertificateRequest&)>;

class Page {
 public:
  // A URL without a scheme is resolved against "kivo://localhost/".
  Error LoadURL(const std::string& url);
  // A relative path is looked up in the working directory, beside the
  // executable and in the bundle's resources.
  Error LoadFile(const std::string& path);
  void LoadHTML(const std::string& html, const std::string& baseURL = "");
  void Reload();
  void ReloadIgnoringCache();
  void Stop();
  void GoBack();
  void GoForward();
  void OpenDevTools();
  void CloseDevTools();
  void ToggleDevTools();
  void Print();
  void TogglePictureInPicture();

  bool CanGoBack();
  bool CanGoForward();
  std::string URL();
  bool IsLoading();
  std::string UserAgent();
  int ProcessID();
  int GPUProcessID();
  bool IsDevToolsOpened();
  bool IsAudible();
  bool IsAudioMuted();

  // Values that are not positive are ignored.
  void SetZoomFactor(double zoom);
  double ZoomFactor();
  void SetUserAgent(const std::string& ua);
  void SetAudioMuted(bool muted);
  kivo::CaptureState CaptureState(CaptureKind kind);
  void SetCaptureState(CaptureKind kind, kivo::CaptureState state);
  bool IsPictureInPictureActive();
  // The page's theme colour and whether it declares one.
  std::pair<Color, bool> ThemeColor();

  Result<std::vector<uint8_t>> PrintToPDF(const PDFOptions& options);
  // The page's state, for PageOptions.SessionState of a later window.
  Result<std::vector<uint8_t>> SessionState();

  // Runs script in the page and decodes its JSON result; a script that
  // gives no value (null, undefined) gives a null value and no error.
  Result<nlohmann::json> Eval(const std::string& script);
  Result<nlohmann::json> EvalContext(const ContextPtr& ctx, const std::string& script);
  template <class T>
  Result<T> EvalAs(const std::string& script);
  // The raw JSON text of the result (empty when there is none).
  Result<std::string> EvalJSON(const ContextPtr& ctx, const std::string& script);

  Result<FindResult> FindInPage(const std::string& text, const FindOptions& options = {});
  void StopFindInPage();

  void SetWindowOpenHandler(WindowOpenHandler handler);
  void SetPermissionHandler(PermissionHandler handler);
  void SetAuthHandler(AuthHandler handler);
  void SetCertificateErrorHandler(CertificateErrorHandler handler);
  void SetClientCertificateHandler(ClientCertificateHandler handler);
  void SetContentRules(const std::vector<std::shared_ptr<ContentRules>>& rules);

  std::shared_ptr<kivo::Window> Window() const;
  std::shared_ptr<kivo::WebView> WebView() const;

  RemoveFunc OnPageTitleUpdated(std::function<void(TitleEvent&)> fn);
  RemoveFunc OnWillNavigate(std::function<void(NavigateEvent&)> fn);
  RemoveFunc OnDidNavigate(std::function<void(const std::string&)> fn);
  RemoveFunc OnDOMReady(std::function<void()> fn);
  RemoveFunc OnDidFinishLoad(std::function<void()> fn);
  RemoveFunc OnDidFailLoad(std::function<void(const LoadError&)> fn);
  RemoveFunc OnRenderProcessGone(std::function<void(const std::string&)> fn);
  RemoveFunc OnThemeColorChanged(std::function<void(Color, bool)> fn);
  RemoveFunc OnAudibleChanged(std::function<void(bool)> fn);
  RemoveFunc OnContextMenu(std::function<void(ContextMenuEvent&)> fn);
  RemoveFunc OnCaptureStateChanged(std::function<void(kivo::CaptureKind, kivo::CaptureState)> fn);
  RemoveFunc OnWillDownload(std::function<void(DownloadEvent&)> fn);
  RemoveFunc OnDownloadDone(std::function<void(const Download&)> fn);

 private:
  friend struct windowAccess;
  explicit Page(std::shared_ptr<windowState> s) : s_(std::move(s)) {}
  std::shared_ptr<windowState> s_;
};

// A page placed inside the drawn content of a window.
class WebView {
 public:
  int ID() const;
  std::shared_ptr<kivo::Page> Page() const;
  // The window whose content shows it.
  std::shared_ptr<kivo::Window> Host() const;
  bool IsDestroyed() const;
  // Closes the page; its onClosed listeners fire.
  void Destroy();
  RemoveFunc OnClosed(std::function<void()> fn);

 private:
  friend struct windowAccess;
  explicit WebView(std::shared_ptr<windowState> s) : s_(std::move(s)) {}
  std::shared_ptr<windowState> s_;
};

// "kivo: the window shows Content, not a web page".
extern const Error errNoPage;

// Creates, registers and (unless Hidden) shows a window. Invalid colour
// texts, a call on the main thread before the application is ready and a
// platform that cannot make the window stop the program.
std::shared_ptr<Window> NewWindow(const WindowOptions& options);
// The top-level windows in creation order.
std::vector<std::shared_ptr<Window>> Windows();
// The window with keyboard focus, or null.
std::shared_ptr<Window> FocusedWindow();

void from_json(const nlohmann::json& j, FindResult& r);

template <class T>
Result<T> Page::EvalAs(const std::string& script) {
  Result<std::string> raw = EvalJSON(Context::Background(), script);
  if (!raw.ok()) return raw.error();
  if (raw->empty()) return T{};
  auto j = nlohmann::json::parse(*raw, nullptr, false);
  if (j.is_discarded()) return Error::New("kivo: the script's result is not JSON");
  try {
    return j.get<T>();
  } catch (const nlohmann::json::exception& e) {
    return Error::New(std::string("kivo: cannot decode the script's result: ") + e.what());
  }
}

}  // namespace kivo
