// Web views inside content windows: their records, the adapter that makes a
// platform web view look like a window, placement and destruction.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/window/content.h"
#include "kivo/app/deliver.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/window/page_internal.h"
#include "kivo/window/webview_native.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {

// The link to the host is weak, so a web view does not keep its window alive. The result is null
// once the host is gone, and callers must check it.
std::shared_ptr<windowState> hostOf(const windowState& v) {
  return v.surface ? v.surface->host.lock() : nullptr;
}

// Closes a web view's record; closeNative also closes the platform view
// (not when the platform reported it gone).
void endWebView(windowState& v, bool closeNative) {
  // Runs at most once per view. The destroyed flag is set before the platform view is closed, so a
  // close report arriving during Close() returns here at once.
  if (v.destroyed || !v.surface) return;
  // Holds the record through the teardown, because erasing it from the host's list and dropping
  // the handle may release the last other references.
  auto keep = v.shared_from_this();
  auto n = std::exchange(v.native, nullptr);
  v.destroyed = true;
  if (closeNative && n) n->Close();
  if (v.sessionAttached) {
    detachSession(*v.session);
    v.sessionAttached = false;
  }
  if (auto h = hostOf(v); h && h->surface) std::erase(h->surface->webViews, keep);
  if (auto b = std::move(v.bridge)) b->closed();
  CancelFunc cancel;
  {
    // The cancel function is moved out under the lock but called after it is released, so that
    // whatever it triggers can take v.mu without deadlock.
    std::lock_guard<std::mutex> lock(v.mu);
    cancel = std::move(v.pageCancel);
    v.pageCtx.reset();
  }
  if (cancel) cancel();
  // Handlers run after the session, bridge and page context are gone, and see IsDestroyed() as
  // true.
  fire(v.onClosed);
  v.surface->handle.reset();
}

// Fills in the record, then attaches the session, then makes the platform view. The view joins the
// host's list only when all of that has worked.
Result<std::shared_ptr<kivo::WebView>> makeWebView(const std::shared_ptr<windowState>& host,
                                                   const WebViewOptions& o,
                                                   std::optional<colorPair> background) {
  auto hs = host->surface;
  if (!host->native || !hs || !hs->surface || !hs->conn) return errDestroyed;
  auto v = std::make_shared<windowState>();
  v->id = windows.nextID();
  v->secret = newSecret();
  v->trustedOrigins = o.Page.TrustedOrigins;
  v->untrusted = o.Page.Untrusted;
  v->background = background;
  v->transparent = o.Transparent;
  v->preload = o.Page.PreloadScript;
  v->preloadAllFrames = o.Page.PreloadAllFrames;
  // Zero, negative, infinite and NaN factors fall back to 1; a factor such as 1.5 is kept.
  v->zoom = std::isfinite(o.Page.ZoomFactor) && o.Page.ZoomFactor > 0 ? o.Page.ZoomFactor : 1;
  v->session = o.Page.Session;
  v->title = App.Name();
  // Drawn active or not as its window is.
  v->active = host->active;
  auto cs = std::make_shared<contentState>();
  cs->host = host;
  v->surface = cs;
  // The surface record shares ownership of the public object until the view closes or creation
  // fails; both paths reset the handle.
  cs->handle = windowAccess::newWebView(v);
  v->connectBridge();
  v->resetPageContext();

  WindowOptions wo;
  wo.Page = o.Page;
  wo.Transparent = o.Transparent;
  wo.BackgroundColor = o.BackgroundColor;
  auto opts = platformOptions(wo, *v);
  opts->ScrollToContainer = o.ScrollToContainer;
  opts->UserScripts = v->pageScripts();
  // Undoes the steps taken so far. It is used only before v->native is set, so there is no
  // platform view to close here, and it detaches the session only if attaching succeeded.
  auto fail = [&](const Error& err) -> Result<std::shared_ptr<kivo::WebView>> {
    if (v->sessionAttached) {
      detachSession(*v->session);
      v->sessionAttached = false;
    }
    v->destroyed = true;
    if (auto b = std::move(v->bridge)) b->closed();
    cs->handle.reset();
    return Error::Wrap("kivo: cannot create a web view: " + err.text(), err);
  };
  if (v->session) {
    if (Error err = attachSession(*v->session)) return fail(err);
    v->sessionAttached = true;
    opts->DataStore = sessionStore(*v->session);
  }
  auto made = hs->surface->NewWebView(opts, newWindowHandler(v));
  if (!made.ok()) return fail(made.error());
  if (!*made) return fail(Error::New("the platform made no web view"));
  cs->adapter = std::make_shared<webViewNative>(host->native, *made);
  v->native = cs->adapter;
  v->devTools = opts->DevTools;
  hs->webViews.push_back(v);
  // A failed first load is only logged: the view exists by now and is still returned, so the
  // caller can load something else.
  if (auto p = v->page(); p && !o.URL.empty()) {
    if (Error err = p->LoadURL(o.URL))
      std::fprintf(stderr, "kivo: web view: %s\n", err.text().c_str());
  }
  return cs->handle;
}

}  // namespace

// A content window has both content and a surface; a web view has a surface alone.
bool isWebView(const windowState& w) { return !w.content && w.surface != nullptr; }

// A window is its own host. For a web view the result is null when its window is gone.
std::shared_ptr<windowState> pageHost(const std::shared_ptr<windowState>& w) {
  if (!w || !isWebView(*w)) return w;
  return hostOf(*w);
}

// Scales the point, then shifts it by the frame's corner: with a frame at (100, 50) and both
// scales 0.5, the point (40, 20) becomes (120, 60). Without an adapter the point is returned
// unchanged.
std::pair<double, double> webViewToHost(const windowState& v, double x, double y) {
  auto a = v.surface ? v.surface->adapter : nullptr;
  if (!a) return {x, y};
  return {a->frame.X + x * a->scaleX, a->frame.Y + y * a->scaleY};
}

// For when the platform view is already gone: the record is closed without calling Close() on it.
void webViewClosed(windowState& w) { endWebView(w, false); }

void placeWebViews(const std::weak_ptr<windowState>& weak,
                   const std::vector<platform::WebViewPlacement>& placements) {
  auto host = weak.lock();
  if (!host || !host->native || !host->surface || !host->surface->surface) return;
  // Every view is marked hidden first, so that one missing from the new placements ends up not
  // shown. Frame and scale keep their last values for such a view.
  for (const auto& v : host->surface->webViews)
    if (v->surface && v->surface->adapter) v->surface->adapter->shown = false;
  for (const auto& p : placements) {
    for (const auto& v : host->surface->webViews) {
      auto a = v->surface ? v->surface->adapter : nullptr;
      if (!a || !p.WebView || a->web != p.WebView) continue;
      a->frame = p.Frame;
      platform::PageSize scale = p.Scale();
      a->scaleX = scale.Width;
      a->scaleY = scale.Height;
      a->shown = true;
    }
  }
  host->surface->surface->PlaceWebViews(placements);
}

// Gives the platform view only to the window that hosts it. A view requested by another window's
// content yields null, and the refusal is logged once per view.
std::shared_ptr<platform::WebView> SurfaceWebView(const std::shared_ptr<kivo::WebView>& view,
                                                  const Conn& conn) {
  if (!view) return nullptr;
  const auto& v = windowAccess::state(*view);
  if (!v->surface || !v->surface->adapter || v->destroyed) return nullptr;
  auto host = hostOf(*v);
  // The pointer form of any_cast gives null rather than throwing when the connection holds no
  // window of this type.
  const auto* owner = std::any_cast<std::shared_ptr<kivo::Window>>(&conn.Window);
  if (host && owner && *owner && stateOf(**owner) == host) return v->surface->adapter->web;
  if (!v->surface->refusalLogged) {
    v->surface->refusalLogged = true;
    std::fprintf(stderr, "kivo: the content of window %d shows a web view of window %d\n",
                 owner && *owner ? (*owner)->ID() : 0, host ? host->id : 0);
  }
  return nullptr;
}

// --- the product's operations

Result<std::shared_ptr<kivo::WebView>> Window::NewWebView(const WebViewOptions& options) {
  // The colour is parsed before anything else, so a bad colour is reported even for a window
  // without content.
  std::optional<colorPair> background;
  if (!options.BackgroundColor.empty()) {
    Result<colorPair> c = parseBackground(options.BackgroundColor);
    if (!c.ok()) return c.error();
    background = *c;
  }
  if (!s_->content) return errNoContent;
  auto s = s_;
  // Starts as errDestroyed, which stays the answer if the task never runs. The lambda captures
  // locals by reference, so onMain must not return while it can still run.
  Result<std::shared_ptr<kivo::WebView>> out = errDestroyed;
  onMain([&] { out = makeWebView(s, options, background); });
  return out;
}

int WebView::ID() const { return s_->id; }
std::shared_ptr<kivo::Page> WebView::Page() const { return s_->page(); }
std::shared_ptr<kivo::Window> WebView::Host() const {
  auto h = hostOf(*s_);
  return h ? h->window() : nullptr;
}
bool WebView::IsDestroyed() const { return s_->destroyed; }
void WebView::Destroy() {
  // The task holds its own copy of the state pointer, so it does not depend on this WebView object
  // still existing when it runs.
  auto s = s_;
  onMain([s] { endWebView(*s, true); });
}
RemoveFunc WebView::OnClosed(std::function<void()> fn) { return s_->onClosed.add(std::move(fn)); }

}  // namespace kivo
