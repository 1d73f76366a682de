// The core's state of one window and the steps other areas of the core
// call on it. Product code sees only kivo/window.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/internal/platform/platform.h"
#include "kivo/window/page_internal.h"
#include "kivo/bind/pagebridge.h"
#include "kivo/window.h"
#include "kivo/app/windowlist.h"

namespace kivo {

class windowStateTracker;

// The last document loaded from memory.
struct htmlDocument {
  std::string html;
  std::string baseURL;
  bool shown = false;  // the platform committed it
};

// The context-menu target the page reported last.
struct contextTarget {
  platform::ContextMenuTarget target;
  double x = 0, y = 0;
};

struct contentState;

struct windowState final : appWindow, std::enable_shared_from_this<windowState> {
  // --- identity ---
  int id = 0;
  std::shared_ptr<Window> parent;
  // The product's handle; held while the window is open so that the
  // registry can hand it out, dropped when it closes.
  std::shared_ptr<Window> self;
  std::weak_ptr<Window> handle;
  // The page handle, made on demand and held weakly: a Page holds its
  // window's state, so a strong reference here would be a cycle.
  std::mutex pageMu;
  std::weak_ptr<kivo::Page> pageHandle;

  // --- kind and state (main thread) ---
  bool panel = false;
  bool active = true;
  bool focusKnown = false;
  bool keepActive = false;
  uint64_t focusedAt = 0;
  bool content = false;
  // Content windows and web views (content.cpp); null for page windows.
  std::shared_ptr<contentState> surface;
  bool devTools = false;
  // Fit to content: the size limits from the options.
  bool fit = false;
  platform::Size fitMin, fitMax;
  // The page's last content-size report (CSS pixels) and the size applied.
  struct fitReport {
    double w = 0, h = 0, sw = 0, sh = 0;
  };
  std::optional<fitReport> fitReported;
  std::optional<platform::Size> fitApplied;
  bool inactiveShown = false;

  // --- page scripts ---
  std::vector<platform::UserScript> userScripts;
  std::string secret;
  std::string preload;
  bool preloadAllFrames = false;
  double zoom = 1;

  // --- platform ---
  std::shared_ptr<platform::Window> native;
  std::atomic<bool> destroyed{false};
  bool closing = false;      // the Closed handling has begun
  bool closeNotice = false;  // onClose is being fired by close

  // --- showing ---
  bool shown = false;
  bool readyShow = false;
  int loads = 0;
  bool showLater = false;

  // --- looks ---
  std::optional<colorPair> background;
  std::optional<colorPair> vibrancyTint;
  bool transparent = false;
  bool hiddenTitleBar = false;
  std::shared_ptr<kivo::Menu> menu;
  std::string title;
  std::string representedFile;
  bool documentEdited = false;

  // --- state saving ---
  std::string stateKey;
  // Set for a window with a key (kivo/state/state.h).
  std::shared_ptr<windowStateTracker> stateTracker;

  // --- trust ---
  bool trusted = false;
  std::vector<std::string> trustedOrigins;
  bool untrusted = false;
  std::string origin;
  std::optional<htmlDocument> html;
  std::shared_ptr<kivo::Session> session;
  bool sessionAttached = false;

  // --- handlers and the page context, guarded by mu ---
  std::mutex mu;
  WindowOpenHandler openHandler;
  PermissionHandler permissionHandler;
  AuthHandler authHandler;
  CertificateErrorHandler certificateHandler;
  ClientCertificateHandler clientCertHandler;
  // A content window's context (a page window's lives in its bridge).
  ContextPtr pageCtx;
  CancelFunc pageCancel;

  // --- the page's bridge: calls, streams and events to the page ---
  std::shared_ptr<bridgePage> bridgeHost;
  std::shared_ptr<pageBridge> bridge;  // null for content windows and once closed

  // --- listener lists and their state ---
  listeners<void(CloseEvent&)> onClose;
  listeners<void()> onClosed, onFocus, onBlur, onShow, onHide, onReadyToShow, onResize, onMove,
      onMaximize, onUnmaximize, onMinimize, onRestore, onEnterFullScreen, onLeaveFullScreen;
  listeners<void(FileDropEvent&)> onFileDrop;
  listeners<void(TitleEvent&)> onPageTitleUpdated;
  listeners<void(NavigateEvent&)> onWillNavigate;
  listeners<void(const std::string&)> onDidNavigate;
  listeners<void()> onDOMReady, onDidFinishLoad;
  listeners<void(const LoadError&)> onDidFailLoad;
  listeners<void(const std::string&)> onRenderGone;
  listeners<void(Color, bool)> onThemeColorChanged;
  Color themeColor;
  bool hasThemeColor = false;
  bool themeColorPending = false;
  listeners<void(bool)> onAudibleChanged;
  bool audible = false;
  listeners<void(ContextMenuEvent&)> onContextMenu;
  std::optional<contextTarget> context;
  // The menu of the last context menu shown, kept so its items stay alive.
  std::shared_ptr<kivo::Menu> shownContextMenu;
  listeners<void(CaptureKind, CaptureState)> onCaptureStateChanged;
  CaptureState capture[3] = {0, 0, 0};
  listeners<void(DownloadEvent&)> onWillDownload;
  listeners<void(const Download&)> onDownloadDone;

  // --- appWindow ---
  int windowID() const override { return id; }
  bool hasNative() const override { return native != nullptr; }
  bool close() override;
  void fireClose() override;
  void destroy() override;

  // --- steps used across the core (main thread) ---
  void show();
  void showInactive();
  // A deferred show, unless the window is closed.
  void settleShow();
  void readyToShow();
  // The platform window is gone (from the platform or from destroy).
  void closed();
  void focused();
  void blurred();
  // The colours of the window for the current theme.
  void applyColors();
  // Recomputes the injected scripts; returns them.
  std::vector<platform::UserScript> pageScripts();
  // A fresh page context; cancels the previous one.
  void resetPageContext();
  ContextPtr currentPageContext();
  // Sends an event to the page; held until the document is ready.
  void sendEvent(const std::string& name, const std::string& payloadJSON);
  // Connects the page's bridge (page windows, at creation).
  void connectBridge();
  void sendTitleBar();
  trustRules trust() const;
  bool isTrusted(std::string_view url) const { return isTrustedURL(trust(), url); }
  void loadPage(const std::vector<uint8_t>& saved, const std::string& url);
  void setThemeColor(const std::string& text);
  // Sizes a fit-to-content window to its page's reported content.
  void fitContent(double width, double height, double vScrollbar, double hScrollbar);
  // The page zoom changed: scripts, title-bar insets and fit limits follow.
  void zoomChanged();

  std::shared_ptr<Window> window() const { return handle.lock(); }
  // The page; null for a window that shows Content.
  std::shared_ptr<kivo::Page> page();
};

// How the core makes window and page handles and reaches their state.
struct windowAccess {
  static const std::shared_ptr<windowState>& state(const Window& w) { return w.s_; }
  static std::shared_ptr<Window> newWindow(std::shared_ptr<windowState> s) {
    return std::shared_ptr<Window>(new Window(std::move(s)));
  }
  static std::shared_ptr<kivo::WebView> newWebView(std::shared_ptr<windowState> s) {
    return std::shared_ptr<kivo::WebView>(new kivo::WebView(std::move(s)));
  }
  static const std::shared_ptr<windowState>& state(const kivo::WebView& v) { return v.s_; }
  static std::shared_ptr<kivo::Page> newPage(std::shared_ptr<windowState> s) {
    return std::shared_ptr<kivo::Page>(new kivo::Page(std::move(s)));
  }
};
inline const std::shared_ptr<windowState>& stateOf(const Window& w) {
  return windowAccess::state(w);
}

// The platform callbacks of one window.
std::shared_ptr<platform::WindowHandler> newWindowHandler(const std::shared_ptr<windowState>& w);

// Creates a window from options on the main thread (the steps after the
// readiness wait). nativeWebView is the platform's proposed view for a
// window a page asked for; failing colours are fatal unless lenient, which
// logs and ignores them instead.
std::shared_ptr<Window> makeWindow(const WindowOptions& options, uintptr_t nativeWebView,
                                   bool lenient);

// The platform options for the given window options.
std::shared_ptr<platform::WindowOptions> platformOptions(const WindowOptions& o,
                                                         const windowState& w);

// The current theme preferences as the JSON pages receive.
std::string pagePreferencesJSON();

// Every top-level window.
std::vector<std::shared_ptr<windowState>> pageWindows();
// Every page: the top-level windows, each followed by the web views of its
// content (main thread). What reaches every page (theme, preferences,
// locale) goes through this list.
std::vector<std::shared_ptr<windowState>> allPages();

// Schedules the active-look pass (at most one queued at a time).
void scheduleUpdateActive();

// For tests: forgets focus numbering and the cascade counter.
void resetWindowsForTesting();

}  // namespace kivo
