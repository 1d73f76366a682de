// Content windows: windows whose content the core draws itself, the
// connection between that content and the window's platform surface, and
// the web views placed inside the drawn content.
//
// The connection (Conn) is filled in two halves: the core's fields when the
// window is made, the content's fields by AttachContent. Every function of
// it runs on the main thread unless it says otherwise.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/i18n/locale.h"
#include "kivo/internal/platform/platform.h"
#include "kivo/transfer/transfer.h"
#include "kivo/window.h"

namespace kivo {

struct windowState;
struct Conn;

// What a content's Capture gives: RGBA pixels, rows from the top, four
// bytes a pixel and no padding.
struct ContentPixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// What a product passes as WindowOptions.Content.
class Content {
 public:
  virtual ~Content() = default;
  virtual void AttachContent(std::shared_ptr<Conn> conn) = 0;
};

struct Conn {
  // --- filled by the core
  std::shared_ptr<platform::Surface> Surface;
  std::any Window;  // the std::shared_ptr<kivo::Window>
  std::shared_ptr<platform::Clipboard> Clipboard;
  std::function<void()> StartDrag;
  std::function<void()> TitleBarDoubleClicked;
  std::function<void()> Escape;
  // Any task. The start point is in window points.
  std::function<Error(std::shared_ptr<const transfer::Data> data, std::any local,
                      const transfer::DragOptions& options, double x, double y)>
      StartDataDrag;
  std::function<void()> CancelDataDrag;
  std::function<bool()> IsDark;
  std::function<platform::Preferences()> Preferences;
  std::function<std::string()> Locale;
  std::function<i18n::Region()> Region;
  std::function<bool()> RightToLeft;
  std::function<std::string()> UIFont;
  std::function<platform::FontRendering()> FontRendering;
  std::function<platform::TitleBar()> TitleBar;
  std::function<bool()> Active;
  // done (may be empty) hears the result while the window is still open.
  std::function<void(const std::string& url, std::function<void(Error)> done)> OpenURL;
  std::function<bool()> DevTools;
  // Any task.
  std::function<void()> Invalidate;
  // --- filled by the content
  std::function<void()> Changed;
  // --- filled by the core
  // Any task: fn runs on the main loop, only while the window is open.
  std::function<void(std::function<void()> fn)> Post;
  std::function<void()> Ready;
  std::function<void(std::shared_ptr<platform::Menu> menu, double x, double y,
                     std::function<void(int id)> chosen)>
      PopupMenu;
  std::function<void(const std::vector<platform::WebViewPlacement>&)> PlaceWebViews;
  // --- filled by the content
  std::function<std::pair<double, double>()> ContentSize;
  std::function<double(double height)> FitWidth;
  std::function<std::pair<double, double>(double maxWidth, double maxHeight)> Fit;
  std::function<bool(const platform::SurfaceEvent&)> Event;
  std::function<void()> ThemeChanged;
  std::function<void()> TitleBarChanged;
  std::function<void()> ActiveChanged;
  std::function<void()> LocaleChanged;
  std::function<ContentPixels()> Capture;
  std::function<void()> ToggleDevTools;
  std::function<void()> Detach;
};

// "kivo: web views go in windows showing native UI (WindowOptions.Content)".
extern const Error errNoContent;
// "kivo: a native data drag is already active".
extern const Error errDragBusy;

// The platform web view of a web view, given only to the content of the
// window that hosts it.
std::shared_ptr<platform::WebView> SurfaceWebView(const std::shared_ptr<kivo::WebView>& view,
                                                  const Conn& conn);

// --- the core's side (main thread unless noted)

class webViewNative;

// The content-window and web-view state of a window record.
struct contentState {
  // A content window.
  std::shared_ptr<kivo::Content> content;
  std::shared_ptr<Conn> conn;
  std::shared_ptr<platform::Surface> surface;
  std::atomic<bool> invalidating{false};  // a redraw waits in the main loop
  int framing = 0;                        // frame ticks being handled
  std::vector<std::shared_ptr<windowState>> webViews;
  std::shared_ptr<kivo::Menu> popup;  // the last pop-up menu shown
  // A web view inside a content window.
  std::weak_ptr<windowState> host;
  std::shared_ptr<webViewNative> adapter;
  std::shared_ptr<kivo::WebView> handle;  // held while open
  bool refusalLogged = false;
};

// Asks for the surface, builds the connection and attaches the content.
void attachContent(windowState& w, std::shared_ptr<kivo::Content> content);
// The window closed: the content lets go and its web views go too.
void detachContent(windowState& w);
// A surface event of a content window; whether it was handled.
bool contentSurfaceEvent(windowState& w, const platform::SurfaceEvent& ev);
// Calls one of the content's change notices (ThemeChanged and the like)
// when the window shows content that set it.
void tellContent(windowState& w, std::function<void()> Conn::*notice);
// Whether a frame tick is being handled (a deferred show waits for it).
bool contentFraming(const windowState& w);
// CapturePage of a content window (any task).
Result<std::vector<uint8_t>> captureContent(const std::shared_ptr<windowState>& w);
// Whether the record is a web view inside a content window.
bool isWebView(const windowState& w);
// The platform says a web view's native view is gone.
void webViewClosed(windowState& w);
// The window that shows a web view (null once it is gone; the window itself
// for a record that is not a web view). A web view's page belongs to it:
// its Page.Window, the calling window of its bound calls, its drops.
std::shared_ptr<windowState> pageHost(const std::shared_ptr<windowState>& w);
// A web view's page position in its host window's coordinates: scaled and
// moved by the view's last placement.
std::pair<double, double> webViewToHost(const windowState& v, double x, double y);

// For tests: forgets the active data drag.
void resetDataDragForTesting();

}  // namespace kivo
