// What the platform reports about a window and its page: navigation
// decisions and commits, trust, loads, new windows, downloads, the
// question handlers and the messages of the page's bridge script.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/base/task.h"
#include "kivo/window/content.h"
#include "kivo/app/deliver.h"
#include "kivo/app/hooks.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/scheme/scheme_internal.h"
#include "kivo/app/startup.h"
#include "kivo/window/window_hooks.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {

// Messages from pages that are not trusted stay small.
constexpr size_t untrustedMessageLimit = 4096;

}  // namespace

// --- trust ---

trustRules windowState::trust() const {
  // The rules are returned by value, a snapshot. schemeWindowOf hands such a copy to work on other
  // tasks, where later changes to the window do not reach it. The development server's origin is
  // filled in only in development mode.
  trustRules r;
  r.untrusted = untrusted;
  r.trustedOrigins = trustedOrigins;
  r.servedSchemes = protocolState().schemes();
  r.devMode = devMode();
  if (r.devMode) r.devOrigin = devServerURL();
  return r;
}

// --- theme colour ---

void windowState::setThemeColor(const std::string& text) {
  // A report settles the question for this document even when it is empty or does not parse, so
  // the end of the load will not clear the colour again.
  themeColorPending = false;
  Color c{};
  bool has = false;
  if (!text.empty()) {
    if (Result<Color> r = parseColor(text); r.ok()) {
      c = *r;
      has = true;
    }
  }
  // The flag is compared as well as the colour: "transparent" also parses to four zero channels,
  // yet it is a colour and not the lack of one. Repeats stop here, so listeners hear of real
  // changes.
  if (c == themeColor && has == hasThemeColor) return;
  // Both fields are stored before the event, so a listener that reads the window sees the new
  // colour.
  themeColor = c;
  hasThemeColor = has;
  fire2(onThemeColorChanged, c, has);
}

// --- fit to content ---

void windowState::fitContent(double width, double height, double vScrollbar, double hScrollbar) {
  // Turns a content size in the page's CSS pixels into a window size, within fitMin, fitMax and
  // the screen's work area. Calls come from the page's content-size message and from zoomChanged.
  if (!fit || !native) return;
  // NaN fails these too.
  if (!(width >= 0) || !(height >= 0)) return;
  if (!std::isfinite(vScrollbar)) vScrollbar = 0;
  if (!std::isfinite(hScrollbar)) hScrollbar = 0;
  // Kept before the later returns, so zoomChanged can replay the report even if it did not resize
  // the window this time.
  fitReported = fitReport{width, height, vScrollbar, hScrollbar};
  double z = zoom > 0 ? zoom : 1;
  platform::Rect bounds = native->Bounds();
  platform::Rect contentBounds = native->ContentBounds();
  platform::Rect work = platform::WorkAreaFor(bounds, backend()->Screen()->Displays());
  // The frame is what the outer bounds have beyond the content. With a work area 800 high, bounds
  // of 600 and content of 572, 28 go to the frame and 772 remain for content.
  int availH = work.Height - (bounds.Height - contentBounds.Height);
  int availW = work.Width - (bounds.Width - contentBounds.Width);
  // Clamped in floating point before any conversion to an integer.
  auto pixels = [](double css, double zoom) {
    // Taking off 1/128 before rounding up absorbs measuring noise: 100.005 stays 100, while 100.01
    // becomes 101. An infinite size passes the check at the top, and min brings it down to 65536
    // here.
    double v = std::ceil(std::min(css * zoom, 65536.0) - 1.0 / 128);
    return static_cast<int>(std::clamp(v, 1.0, 65536.0));
  };
  // A limit of zero or less means none. Otherwise the smaller of fitMax and the available height
  // counts, so the screen can tighten the limit but not raise it.
  int limitH = fitMax.Height;
  if (availH > 0 && (limitH <= 0 || availH < limitH)) limitH = availH;
  int wantH = std::max(pixels(height + hScrollbar, z), fitMin.Height);
  bool cut = false;
  // The limit is applied after the minimum and so wins over it when the two conflict.
  if (limitH > 0 && wantH > limitH) {
    wantH = limitH;
    cut = true;
  }
  // Content cut in height scrolls, and its vertical scrollbar takes width. At zoom 1, content 300
  // wide with a scrollbar of 15 needs 315.
  int wantW = std::max(pixels(width + (cut ? vScrollbar : 0), z), fitMin.Width);
  if (fitMax.Width > 0) wantW = std::min(wantW, fitMax.Width);
  if (availW > 0) wantW = std::min(wantW, availW);
  platform::Size want{wantW, wantH};
  // A repeated result leaves the window alone, so a size the user has dragged since then is not
  // undone by a report that changes nothing.
  if (fitApplied && *fitApplied == want) return;
  // Returns before fitApplied is set, so the same size is still applied by a report that comes
  // after the window is restored.
  if (native->IsMaximized() || native->IsFullScreen()) return;
  // The wanted sides are at least 1, so -1 differs from both and the first fit sets width and
  // height.
  platform::Size before = fitApplied.value_or(platform::Size{-1, -1});
  fitApplied = want;
  // A side that did not change keeps the window's current content size.
  platform::Rect next = contentBounds;
  // If the last fit was 300 by 200 and this one is 300 by 250, only the height is set, and a width
  // the user chose stays.
  if (want.Width != before.Width) next.Width = want.Width;
  if (want.Height != before.Height) next.Height = want.Height;
  native->SetContentBounds(next);
}

void windowState::zoomChanged() {
  // Windows that show native content have no page to tell.
  if (!native || content) return;
  native->SetUserScripts(pageScripts());
  sendTitleBar();
  if (!fit) return;
  double z = zoom > 0 ? zoom : 1;
  // The limits are kept in window pixels but the page measures in CSS pixels: a maximum of 600 at
  // zoom 2 is sent as 300.
  sendEvent("kivo:fit-content", "{\"minWidth\":" + jsonNumber(fitMin.Width / z) +
                                    ",\"minHeight\":" + jsonNumber(fitMin.Height / z) +
                                    ",\"maxWidth\":" + jsonNumber(fitMax.Width / z) +
                                    ",\"maxHeight\":" + jsonNumber(fitMax.Height / z) + "}");
  if (fitReported) {
    // Forgetting the last fit gets past the equal-size check and makes fitContent set both sides
    // for the new zoom.
    fitApplied.reset();
    fitContent(fitReported->w, fitReported->h, fitReported->sw, fitReported->sh);
  }
}

namespace {

// Also the window's navigation handler: a window the user popped from its
// stack is destroyed.
class windowHandler final : public platform::WindowHandler,
                            public platform::NavigationHandler,
                            public std::enable_shared_from_this<windowHandler> {
 public:
  // The pointer is weak so the handler does not keep a closed window alive. A callback locks it
  // for its own duration, which also holds the state while listeners run, and gives a fixed answer
  // when the window is gone.
  explicit windowHandler(std::weak_ptr<windowState> w) : w_(std::move(w)) {}

  void AudibleChanged(bool audible) override {
    auto w = w_.lock();
    if (!w || w->audible == audible) return;
    w->audible = audible;
    fire1(w->onAudibleChanged, audible);
  }

  // Default stays true unless a handler was asked, which leaves the answer to the platform.
  platform::AuthResponse AuthRequested(const platform::AuthRequest& r) override {
    platform::AuthResponse out;
    out.Default = true;
    auto w = w_.lock();
    if (!w) return out;
    AuthHandler h;
    {
      // The handler is copied under the lock and called after it is released, so it may run for
      // long, or set another handler, without holding mu. The other question handlers below follow
      // the same pattern.
      std::lock_guard<std::mutex> lock(w->mu);
      h = w->authHandler;
    }
    if (!h) return out;
    AuthResponse a = h(AuthRequest{r.Host, r.Port, r.Realm, r.Scheme, r.IsProxy});
    out.Default = false;
    out.Username = a.Username;
    out.Password = a.Password;
    return out;
  }

  void Blurred() override {
    if (auto w = w_.lock()) w->blurred();
  }

  void CaptureStateChanged(platform::CaptureKind kind, platform::CaptureState state) override {
    auto w = w_.lock();
    // kind indexes the capture array, so values outside 0 to 2 are dropped before it is read. A
    // repeated state is dropped too.
    if (!w || kind < 0 || kind > 2 || w->capture[kind] == state) return;
    w->capture[kind] = state;
    fire2(w->onCaptureStateChanged, kind, state);
  }

  bool CertificateError(const platform::CertificateError& e) override {
    auto w = w_.lock();
    if (!w) return false;
    CertificateErrorHandler h;
    {
      std::lock_guard<std::mutex> lock(w->mu);
      h = w->certificateHandler;
    }
    if (!h) return false;
    // The handler's answer is passed on unchanged; without a window or a handler it is false.
    return h(kivo::CertificateError{e.URL, e.Host, e.Error, e.Certificate});
  }

  platform::ClientCertificateResponse ClientCertificateRequested(
      const platform::ClientCertificateRequest& r) override {
    platform::ClientCertificateResponse out;
    out.Default = true;
    auto w = w_.lock();
    if (!w) return out;
    ClientCertificateHandler h;
    {
      std::lock_guard<std::mutex> lock(w->mu);
      h = w->clientCertHandler;
    }
    if (!h) return out;
    ClientCertificateRequest req{r.Host, r.Port, r.IsProxy, {}};
    for (const auto& c : r.Certificates) {
      req.Certificates.push_back(static_cast<const kivo::ClientCertificate&>(c));
    }
    ClientCertificateResponse a = h(req);
    out.Default = false;
    out.Cancel = a.Cancel;
    // The chosen certificate is looked up by its bytes among those the platform offered, and the
    // platform's own entry is returned. A choice that was not offered leaves out.Certificate null,
    // with Default already false.
    if (!a.Certificate.Certificate.empty()) {
      for (const auto& c : r.Certificates) {
        if (c.Certificate == a.Certificate.Certificate) {
          out.Certificate = std::make_shared<platform::ClientCertificate>(c);
          break;
        }
      }
    }
    return out;
  }

  void Closed() override {
    auto w = w_.lock();
    if (w && isWebView(*w)) {
      webViewClosed(*w);
    } else if (w) {
      w->closed();
    }
  }

  void ClosedByPage() override {
    // A web view belongs to the window that shows it: its page's
    // window.close() is ignored, as a frame's is.
    if (auto w = w_.lock(); w && !isWebView(*w)) w->close();
  }

  platform::ContextMenuResponse ContextMenu(std::shared_ptr<platform::ContextMenu> menu) override {
    auto w = w_.lock();
    if (w && w->onContextMenu.len() > 0) return runContextMenu(w, menu);
    // The target stored by a context-menu message is dropped when nobody listens, so it cannot be
    // attached to a later menu.
    if (w) w->context.reset();
    platform::ContextMenuResponse r;
    r.Default = true;
    return r;
  }

  void DownloadFinished(const std::string& url, const std::string& path,
                        const Error& err) override {
    auto w = w_.lock();
    if (!w) return;
    Download d{url, path, err};
    fire1(w->onDownloadDone, d);
  }

  // Returns the path to write to, or an empty string for no download. The file is created before
  // the event is fired, so listeners see a name that is already reserved, and they may change
  // ev.Path or prevent the download.
  std::string DownloadStarted(const std::string& url, const std::string& suggested) override {
    auto w = w_.lock();
    if (!w) return {};
    // An untrusted window downloads only if somebody listens for it.
    if (w->untrusted && w->onWillDownload.len() == 0) return {};
    std::string name = cleanDownloadName(suggested);
    std::string dir = downloadsDir();
    std::error_code ec;
    // The mode is ours to choose only for a folder made here.
    if (std::filesystem::create_directories(dir, ec)) ::chmod(dir.c_str(), 0755);
    std::string path;
    if (Result<std::string> p = createUniqueFile(dir, name); p.ok()) {
      path = *p;
    } else {
      // The failure is printed but the event still fires with an empty Path, so a listener can
      // name a place of its own.
      std::fprintf(stderr, "%s\n", p.error().text().c_str());
    }
    DownloadEvent ev;
    ev.URL = url;
    ev.SuggestedName = suggested;
    ev.Path = path;
    fire1(w->onWillDownload, ev);
    // The reserved file is ours to remove when it is not used.
    if (!path.empty() && (ev.DefaultPrevented() || ev.Path != path)) {
      // The overload with an error code does not throw, and a file that cannot be removed does not
      // stop the download decision.
      std::filesystem::remove(path, ec);
    }
    if (ev.DefaultPrevented()) return {};
    return ev.Path;
  }

  void EnteredFullScreen() override { changed(&windowState::onEnterFullScreen); }
  void Focused() override {
    if (auto w = w_.lock()) w->focused();
  }

  bool HandlesCertificateErrors() override {
    auto w = w_.lock();
    if (!w) return false;
    std::lock_guard<std::mutex> lock(w->mu);
    return static_cast<bool>(w->certificateHandler);
  }

  bool HandlesClientCertificates() override {
    auto w = w_.lock();
    if (!w) return false;
    std::lock_guard<std::mutex> lock(w->mu);
    return static_cast<bool>(w->clientCertHandler);
  }

  bool HandlesContextMenu() override {
    auto w = w_.lock();
    return w && w->onContextMenu.len() > 0;
  }

  void LeftFullScreen() override { changed(&windowState::onLeaveFullScreen); }

  void LoadFailed(const std::string& url, int code, const std::string& description) override {
    auto w = w_.lock();
    if (!w) return;
    // A listener of onDidFailLoad may start another load. If the count has moved by the end, the
    // window is left for that load to show, instead of being shown for the failed one.
    int loads = w->loads;
    if (w->themeColorPending) w->setThemeColor("");
    LoadError e{url, code, description};
    fire1(w->onDidFailLoad, e);
    if (w->loads == loads) w->readyToShow();
  }

  void LoadFinished() override {
    auto w = w_.lock();
    if (!w) return;
    // Still pending means the document reported no theme colour. The old page's colour is cleared
    // only now, so a page that has its own goes straight from one colour to the other.
    if (w->themeColorPending) w->setThemeColor("");
    fire(w->onDidFinishLoad);
    w->readyToShow();
  }

  void Maximized() override { changed(&windowState::onMaximize); }

  void MenuItemClicked(int id) override {
    auto w = w_.lock();
    // The native window may already be gone while its state lives on.
    if (w && w->native) dispatchMenuItem(id, w->window());
  }

  void Message(const std::string& text) override {
    if (auto w = w_.lock()) handleMessage(w, text);
  }

  void Minimized() override { changed(&windowState::onMinimize); }
  void Moved() override { changed(&windowState::onMove); }

  void NavigationCommitted(const std::string& url) override {
    auto w = w_.lock();
    if (!w) return;
    // In-memory HTML passes through two commits: the one that matches its base URL marks it as
    // shown, and the next one, for another page, drops it. WillNavigate relies on the mark to
    // recognise a reload.
    if (w->html) {
      if (w->html->shown) {
        w->html.reset();  // a new page replaced it
      } else if (sameDocument(w->html->baseURL, url)) {
        w->html->shown = true;
      }
    }
    // Trust is worked out anew at each commit. The origin is kept for untrusted pages alone, and
    // WillNavigate compares link targets with it.
    w->trusted = w->isTrusted(url);
    w->origin = w->trusted ? std::string() : pageOrigin(url);
    // A fresh page context; messages for the page wait for the new document.
    w->resetPageContext();
    w->context.reset();
    w->themeColorPending = true;
    // Fired last, so listeners see the new trust, origin and page context.
    fire1(w->onDidNavigate, url);
  }

  void NavigationStarted(const std::string&) override {}

  void Popped() override {
    if (auto w = w_.lock()) w->destroy();
  }

  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest& r) override {
    auto w = w_.lock();
    if (!w) return nullptr;
    WindowOpenHandler h;
    {
      std::lock_guard<std::mutex> lock(w->mu);
      h = w->openHandler;
    }
    if (!h) {
      // Refused; a link the user opened leaves for the system browser. The
      // answer is a decision either way, so the platform opens nothing.
      std::string scheme = urlScheme(r.URL);
      if (!w->untrusted && r.UserInitiated && (scheme == "http" || scheme == "https")) {
        // The URL is copied because the task may run after the request object is gone. Opening
        // happens on that task, so a slow system browser does not hold up this callback.
        std::string url = r.URL;
        Go(
            [url] {
              if (Error err = Shell.OpenExternal(url)) {
                std::fprintf(stderr, "kivo: cannot open %s: %s\n", url.c_str(), err.text().c_str());
              }
            },
            "kivo-open-link");
      }
      return nullptr;
    }
    auto opts = h(WindowOpenRequest{r.URL, r.FrameName, r.Width, r.Height, r.UserInitiated});
    // A handler that returns no options refuses the window.
    if (!opts) return nullptr;
    WindowOptions o = *opts;
    // The page's requested size is used only when the handler gave no width, and then the height
    // is taken along with it.
    if (o.Width <= 0 && r.Width > 0) {
      o.Width = r.Width;
      o.Height = r.Height;
    }
    // The handler's URL is dropped because the platform fills the new window with the page that
    // was asked for. The session is the opener's, whatever the options said.
    o.URL.clear();
    o.Page.Session = w->session;
    auto made = makeWindow(o, r.Native, true);
    if (!made) return nullptr;
    return stateOf(*made)->native;
  }

  bool PermissionRequested(const std::vector<std::string>& permissions,
                           const std::string& origin) override {
    auto w = w_.lock();
    if (!w) return false;
    PermissionHandler h;
    {
      std::lock_guard<std::mutex> lock(w->mu);
      h = w->permissionHandler;
    }
    // A handler decides alone. Without one, the asking origin is judged, not the page of the
    // window, so an embedded frame gains nothing from the trust of the page around it.
    if (h) return h(PermissionRequest{permissions, origin});
    return w->isTrusted(origin);
  }

  void RenderProcessGone(const std::string& reason) override {
    auto w = w_.lock();
    if (w) fire1(w->onRenderGone, reason);
  }

  void Resized() override { changed(&windowState::onResize); }
  void Restored() override { changed(&windowState::onRestore); }
  void SchemeDownload(const std::string& url) override {
    if (auto sw = schemeWindowOf()) downloadSchemeURL(sw, url);
  }

  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> request) override {
    auto sw = schemeWindowOf();
    if (!sw) {
      // A request of a window already gone still gets its one answer.
      if (request && request->Responder) request->Responder->Fail(errDestroyed);
      return;
    }
    serveSchemeRequest(sw, std::move(request));
  }

  bool ShouldClose() override {
    auto w = w_.lock();
    if (!w) return true;
    CloseEvent ev;
    ev.Window = w->window();
    fire1(w->onClose, ev);
    // A listener that prevents the close also skips the save; the state is written only once the
    // close goes ahead, while the window is still there.
    if (ev.DefaultPrevented()) return false;
    saveWindowState(*w);
    return true;
  }

  bool SurfaceEvent(const platform::SurfaceEvent& ev) override {
    auto w = w_.lock();
    return w && contentSurfaceEvent(*w, ev);
  }

  void TitleBarChanged() override {
    if (auto w = w_.lock()) {
      w->sendTitleBar();
      tellContent(*w, &Conn::TitleBarChanged);
    }
  }

  void TitleChanged(const std::string& title) override {
    auto w = w_.lock();
    // An empty title is ignored, so the window keeps the one it has.
    if (!w || title.empty()) return;
    TitleEvent ev;
    ev.Title = title;
    fire1(w->onPageTitleUpdated, ev);
    // The native window is checked after the event because a listener may have closed it.
    if (ev.DefaultPrevented() || !w->native) return;
    // The title is stored without the star of an edited document, which is added only to the text
    // shown.
    w->title = title;
    w->native->SetTitle(w->documentEdited ? "*" + title : title);
  }

  void Unmaximized() override { changed(&windowState::onUnmaximize); }

  bool WillNavigate(const platform::Navigation& n) override {
    auto w = w_.lock();
    if (!w) return false;
    // Frames inside the page may navigate freely; the rules below concern the main frame.
    if (!n.IsMainFrame) return true;
    if (n.Reload && w->html && w->html->shown) {
      // A reload of in-memory HTML would lose it: load it again instead.
      htmlDocument doc = *w->html;
      std::weak_ptr<windowState> weak = w;
      // Posted to the loop so the new load starts after this navigation has been refused. The
      // document is copied first because the task replaces w->html.
      loop.post([weak, doc] {
        auto s = weak.lock();
        if (!s || !s->native) return;
        // shown starts as false again, so the coming commit marks this copy as it did the first.
        // The load count moves so that LoadFailed can tell that a newer load began.
        s->html = htmlDocument{doc.html, doc.baseURL, false};
        s->loads++;
        s->native->LoadHTML(doc.html, doc.baseURL);
      });
      return false;
    }
    // Checked after the reload case, so in-memory HTML is restored even for such a navigation;
    // others pass without an event.
    if (n.Unasked) return true;
    if (w->untrusted && w->onWillNavigate.len() == 0) {
      std::string target = pageOrigin(n.URL);
      return !target.empty() && target == w->origin;
    }
    NavigateEvent ev;
    ev.URL = n.URL;
    ev.UserInitiated = n.UserInitiated;
    fire1(w->onWillNavigate, ev);
    return !ev.DefaultPrevented();
  }

 private:
  // The window as scheme serving sees it: its trust rules (copied, since
  // serving runs on a task), the caller values of its page, and this handler
  // for download decisions.
  std::shared_ptr<schemeWindow> schemeWindowOf() {
    auto w = w_.lock();
    if (!w) return nullptr;
    // Copied now and captured by value below, so a request is judged by the rules as they stood
    // when it arrived.
    trustRules rules = w->trust();
    auto host = pageHost(w);
    // For a web view the caller is the window that shows it, while the page is the view's own.
    std::shared_ptr<Window> caller = host ? host->window() : nullptr;
    std::shared_ptr<kivo::Page> page = w->page();
    return std::make_shared<handlerSchemeWindow>(
        w->id, [rules](std::string_view origin) { return isTrustedURL(rules, origin); },
        [caller, page](const ContextPtr& parent) {
          // The window and the page are added in two nested contexts, so code that serves the
          // request can look up either one.
          return Context::WithValue(Context::WithValue(parent, &callerKey, caller), &pageKey, page);
        },
        weak_from_this());
  }

  // The window's geometry or mode changed: its saved state follows, then
  // the list hears of it.
  void changed(listeners<void()> windowState::*list) {
    auto w = w_.lock();
    if (!w) return;
    windowStateChanged(*w);
    fire((*w).*list);
  }

  static void handleMessage(const std::shared_ptr<windowState>& w, const std::string& text);

  std::weak_ptr<windowState> w_;
};

void windowHandler::handleMessage(const std::shared_ptr<windowState>& w, const std::string& text) {
  // Size is checked first, so a large message from an untrusted page is dropped before it is
  // compared or parsed.
  if (!w->trusted && text.size() > untrustedMessageLimit) return;
  // The empty check is needed because each text starts with an empty prefix, so a window without a
  // secret would otherwise accept them all.
  if (w->secret.empty() || !text.starts_with(w->secret)) return;
  std::string_view rest = std::string_view(text).substr(w->secret.size());
  // Calls are recognised by their exact first bytes and go to the bridge unparsed. The bridge
  // script must therefore write t first and without spaces, or the message falls through to the
  // document messages below.
  if (rest.starts_with("{\"t\":\"call\",")) {
    if (w->bridge) w->bridge->handleCall(rest);
    return;
  }
  auto m = decodeDocMessage(rest);
  if (!m) return;
  const std::string& t = m->t;
  if (t == "drag") {
    // Moving the window is left to trusted pages; from others the message is ignored.
    if (w->trusted && w->native) w->native->StartDrag();
  } else if (t == "dblclick") {
    if (w->trusted && w->native) w->native->TitleBarDoubleClicked();
  } else if (t == "drop") {
    if (!w->native) return;
    FileDropEvent ev;
    // The paths come from the native window and not from the message, so a page cannot name files
    // that were not dropped.
    ev.Paths = w->native->DroppedFiles();
    auto toInt = [](double v) {
      if (!std::isfinite(v)) return 0;
      // The clamp keeps the value inside the range of int before the conversion, which would be
      // undefined beyond it.
      return static_cast<int>(std::clamp(std::round(v), -1e9, 1e9));
    };
    ev.X = toInt(m->x);
    ev.Y = toInt(m->y);
    if (isWebView(*w)) {
      // Dropped on a web view: the window that shows it hears of it, at
      // the place in its own coordinates.
      if (auto host = pageHost(w)) {
        FileDropEvent onHost = ev;
        // The unrounded position is translated and rounded afterwards, so it is not rounded twice.
        auto [hx, hy] = webViewToHost(*w, m->x, m->y);
        onHost.X = toInt(hx);
        onHost.Y = toInt(hy);
        fire1(host->onFileDrop, onHost);
      }
    } else {
      fire1(w->onFileDrop, ev);
    }
    // The listeners in the application hear of the drop in either case, but only a trusted page is
    // told the paths.
    if (w->trusted) {
      nlohmann::json j = ev;
      w->sendEvent("kivo:file-drop",
                   j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  } else if (t == "escape") {
    if (w->panel) {
      std::weak_ptr<windowState> weak = w;
      // Closing is posted, so the window is not torn down while its own message is still being
      // handled.
      loop.post([weak] {
        if (auto s = weak.lock()) s->close();
      });
    }
  } else if (t == "dom-ready") {
    // The bridge learns first that the document is ready, because messages for the page wait for
    // that; the events below follow it.
    if (w->bridge) w->bridge->documentReady();
    w->sendTitleBar();
    w->sendEvent("kivo:locale", pageLocaleJSON(pageLocale()));
    if (!w->active) w->sendEvent("kivo:window-active", "false");
    fire(w->onDOMReady);
    // The window can become ready here, at the end of the load or after a failed load, so a page
    // with slow images need not hold it back.
    w->readyToShow();
  } else if (t == "theme-color") {
    w->setThemeColor(m->v);
  } else if (t == "content-size") {
    w->fitContent(m->w, m->h, m->sw, m->sh);
  } else if (t == "context-menu") {
    // The target is kept for the ContextMenu callback, so without listeners there is no use in
    // storing it.
    if (w->onContextMenu.len() == 0) return;
    contextTarget c;
    c.target.LinkURL = m->l;
    c.target.LinkText = m->lt;
    c.target.ImageURL = m->i;
    c.target.MediaURL = m->m;
    c.target.SelectionText = m->s;
    c.target.Editable = m->e;
    c.x = m->x;
    c.y = m->y;
    w->context = c;
  } else if (w->bridge && t == "cancel") {
    // This and the two channel messages are ignored when the window has no bridge.
    w->bridge->cancelCall(m->id, m->k);
  } else if (w->bridge && t == "chan-ack") {
    w->bridge->channelAck(m->c, m->k, m->n);
  } else if (w->bridge && t == "chan-close") {
    w->bridge->channelClosedByPage(m->c, m->k);
  }
}

}  // namespace

std::shared_ptr<platform::WindowHandler> newWindowHandler(const std::shared_ptr<windowState>& w) {
  // The handler must be owned by a shared_ptr, since schemeWindowOf calls weak_from_this on it.
  return std::make_shared<windowHandler>(w);
}

}  // namespace kivo
