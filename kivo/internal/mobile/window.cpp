// Windows: creation, the front order and focus, closing, and the host's
// reports about a window.
#include "kivo/internal/mobile/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::mobile {

using wire::EventOp;

window::window(Backend* b, hostID id, std::shared_ptr<platform::WindowHandler> h,
               const platform::WindowOptions& opts)
    : b(b), id(id), h(std::move(h)), opts(opts), title(opts.Title), devTools(opts.DevTools) {
  // A factor that is not a positive finite number leaves the default.
  if (opts.Zoom > 0 && std::isfinite(opts.Zoom)) zoom = opts.Zoom;
}

int64_t packColor(const platform::Color& c) {
  return (int64_t{c.R} << 24) | (int64_t{c.G} << 16) | (int64_t{c.B} << 8) | int64_t{c.A};
}

namespace {

std::string scriptFlags(const platform::UserScript& s) {
  std::string f;
  if (s.AtDocumentEnd) f += 'e';
  if (s.AllFrames) f += 'a';
  return f;
}

}  // namespace

void userScriptLists(const std::vector<platform::UserScript>& scripts,
                     std::vector<std::string>& sources, std::vector<std::string>& flags) {
  sources.clear();
  flags.clear();
  for (const auto& s : scripts) {
    sources.push_back(s.Source);
    flags.push_back(scriptFlags(s));
  }
}

Result<std::shared_ptr<window>> makeWindow(Backend& b, const platform::WindowOptions& opts,
                                           std::shared_ptr<platform::WindowHandler> handler,
                                           const std::shared_ptr<window>& parent,
                                           const std::string& viewType,
                                           const std::string& viewArgs) {
  auto w = std::make_shared<window>(&b, takeID(b), std::move(handler), opts);
  w->parent = parent;

  wire::CreateWindow cw;
  cw.ID = wireNumber(w->id);
  cw.Surface = opts.Surface;
  cw.OwnScene = opts.OwnScene;
  if (opts.BackgroundColor) {
    w->bg = *opts.BackgroundColor;
    cw.Background = packColor(w->bg);
    cw.HasBackground = true;
  }
  cw.Schemes = opts.Schemes;
  userScriptLists(opts.UserScripts, cw.Scripts, cw.ScriptFlags);
  cw.UserAgent = opts.UserAgent;
  cw.UserAgentSuffix = opts.UserAgentSuffix;
  cw.Inspectable = opts.DevTools;
  cw.Autoplay = opts.Autoplay;
  cw.SwipeNavigation = opts.SwipeNavigation;
  cw.PinchZoom = opts.PinchZoom;
  cw.Parent = parent ? wireNumber(parent->id) : 0;
  cw.ViewType = viewType;
  cw.ViewArgs = viewArgs;

  wire::CreateWindowReply reply;
  send(b, cw, reply);
  if (!reply.Error.empty()) return Error::New(reply.Error);

  // Only a view that exists joins its parent: a failed one would otherwise
  // stay in the list and be closed later under a number the host never knew.
  if (parent) parent->children.push_back(w);
  if (opts.Surface) {
    w->s = std::make_shared<surface>(w);
    w->s->handle = static_cast<uintptr_t>(reply.Layer);
  }
  b.windows[cw.ID] = w;
  if (w->zoom != 1 && !w->s) {
    auto z = forID<wire::SetZoom>(w->id);
    z.Factor = w->zoom;
    send(b, z);
  }
  return w;
}

Result<std::shared_ptr<platform::Window>> Backend::NewWindow(
    std::shared_ptr<platform::WindowOptions> options,
    std::shared_ptr<platform::WindowHandler> handler) {
  platform::WindowOptions opts = options ? *options : platform::WindowOptions{};
  auto made = makeWindow(*this, opts, std::move(handler), nullptr, "", "");
  if (!made.error().ok()) return made.error();
  return std::shared_ptr<platform::Window>(made.value());
}

std::shared_ptr<window> findWindow(Backend& b, int64_t id) {
  auto it = b.windows.find(id);
  if (it == b.windows.end()) return nullptr;
  return std::dynamic_pointer_cast<window>(it->second);
}

std::shared_ptr<window> ownWindow(Backend& b, const std::shared_ptr<platform::Window>& w) {
  auto own = std::dynamic_pointer_cast<window>(w);
  if (!own || own->b != &b || own->closed) return nullptr;
  return own;
}

// --- the front order

std::shared_ptr<window> frontWindow(Backend& b) {
  if (b.shown.empty()) return nullptr;
  return findWindow(b, b.shown.back());
}

void moveToFront(Backend& b, const window& w) {
  const int64_t n = wireNumber(w.id);
  std::erase(b.shown, n);
  b.shown.push_back(n);
}

void refocus(Backend& b, const std::shared_ptr<window>& before) {
  std::shared_ptr<window> now = frontWindow(b);
  if (before == now) return;
  if (before && before->focused) {
    before->focused = false;
    if (before->h) before->h->Blurred();
  }
  if (now && !now->focused) {
    now->focused = true;
    if (now->h) now->h->Focused();
  }
}

void window::Show() {
  // An embedded view has its place in its parent, not in the front order.
  if (closed || !parent.expired()) return;
  auto before = frontWindow(*b);
  moveToFront(*b, *this);
  visible = true;
  send(*b, forID<wire::ShowWindow>(id));
  refocus(*b, before);
}

void window::Hide() {
  if (!visible || closed) return;
  auto before = frontWindow(*b);
  std::erase(b->shown, wireNumber(id));
  visible = false;
  send(*b, forID<wire::HideWindow>(id));
  refocus(*b, before);
}

void window::Focus() {
  if (parent.expired() && visible && frontWindow(*b).get() != this) Show();
  send(*b, forID<wire::Focus>(id));
}

void window::TabInto(bool) { send(*b, forID<wire::Focus>(id)); }

void window::Close() {
  if (closed) return;
  // Hold this record: closing drops the registry's reference.
  auto self = shared_from_this();
  auto kids = children;
  for (const auto& c : kids) c->Close();

  if (auto p = parent.lock()) {
    std::erase(p->children, self);
    closed = true;
    send(*b, forID<wire::CloseWindow>(id));
    b->windows.erase(wireNumber(id));
    h.reset();  // nothing reaches a closed view; the core's objects go free
    return;
  }
  auto before = frontWindow(*b);
  std::erase(b->shown, wireNumber(id));
  visible = false;
  closed = true;
  send(*b, forID<wire::CloseWindow>(id));
  b->windows.erase(wireNumber(id));
  if (s) s->gone = true;
  refocus(*b, before);
  // Let go of the handler once it has heard: no event reaches a closed
  // window, and the core's window (which holds this record) can go free.
  if (auto heard = std::move(h)) heard->Closed();
}

void window::SetTitle(const std::string& t) {
  if (t == title) return;
  title = t;
  auto m = forID<wire::SetTitle>(id);
  m.Title = t;
  send(*b, m);
}

void window::SetBackgroundColor(const platform::Color& c) {
  bg = c;
  auto m = forID<wire::SetBackground>(id);
  m.Color = packColor(c);
  send(*b, m);
}

namespace {

// Rounds a size in points to the nearest integer; the host's values were
// checked when they arrived, this only keeps the conversion defined.
int roundPoints(double v) {
  if (!(v > 0)) return 0;
  constexpr double top = std::numeric_limits<int>::max();
  return v + 0.5 >= top ? std::numeric_limits<int>::max() : static_cast<int>(v + 0.5);
}

// The largest size, inset or keyboard height in points a host may report;
// anything beyond is a corrupt report.
constexpr double kMaxPoints = 1 << 20;
constexpr double kMaxScale = 64;

bool points(double v) { return std::isfinite(v) && v >= 0 && v <= kMaxPoints; }

}  // namespace

platform::Rect window::Bounds() { return {0, 0, roundPoints(width), roundPoints(height)}; }

void window::resized(wire::Reader& r) {
  wire::ResizedEvent ev;
  ev.Decode(r);
  // NaN, infinities and absurd sizes never enter the record, which rounds
  // them to integers later.
  for (double v :
       {ev.width, ev.height, ev.safeTop, ev.safeLeft, ev.safeBottom, ev.safeRight, ev.keyboard}) {
    if (!points(v)) return;
  }
  if (!std::isfinite(ev.scale) || ev.scale <= 0 || ev.scale > kMaxScale) return;

  const bool sized = ev.width != width || ev.height != height || ev.scale != scale;
  const platform::Insets in{ev.safeTop, ev.safeLeft, ev.safeBottom, ev.safeRight};
  const bool inset = in != insets || ev.keyboard != keyboard;
  width = ev.width;
  height = ev.height;
  scale = ev.scale;
  insets = in;
  keyboard = ev.keyboard;
  if (s) {
    if (sized && !s->gone) s->deliver(surfaceEvent(1));
    if (sized || inset) s->RequestFrame();
  }
  if (sized && h) h->Resized();
}

bool window::backPressed() {
  if (s) {
    // The drawn content decides: Escape first, then the platform's Back key.
    for (uint16_t key : {uint16_t{2}, uint16_t{76}}) {
      bool handled = false;
      if (!s->gone) handled = s->deliver(surfaceEvent(9, key));
      if (!s->gone) s->deliver(surfaceEvent(10, key));
      if (handled) return true;
    }
    return false;
  }
  if (!canBack) return false;
  send(*b, forID<wire::GoBack>(id));
  return true;
}

void window::popped() {
  if (auto nav = std::dynamic_pointer_cast<platform::NavigationHandler>(h)) {
    nav->Popped();
  } else {
    Close();
  }
}

void window::newWindow(wire::Reader& r, wire::Writer& reply) {
  wire::NewWindowEvent ev;
  ev.Decode(r);
  std::shared_ptr<platform::Window> made;
  if (h) {
    made = h->NewWindow({.URL = ev.url,
                         .FrameName = "",
                         .Disposition = "new-window",
                         .UserInitiated = ev.userInitiated});
  }
  auto own = ownWindow(*b, made);
  if (own) own->LoadURL(ev.url);
  reply.Bool(own != nullptr);
}

namespace {

// The host brought a window to the front: the core's order follows, when the
// window is still shown.
void hostFronted(Backend& b, const std::shared_ptr<window>& w) {
  if (!w || !w->visible || w->closed) return;
  auto before = frontWindow(b);
  moveToFront(b, *w);
  refocus(b, before);
}

}  // namespace

bool window::handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) {
  // Hold this record: a handler may close the window and drop it.
  auto self = shared_from_this();
  if (!h) return false;
  switch (static_cast<EventOp>(op)) {
    case EventOp::Resized:
      resized(r);
      return true;
    case EventOp::BackPressed:
      r.Int();
      reply.Bool(backPressed());
      return true;
    case EventOp::Popped:
      popped();
      return true;
    case EventOp::BarItemClicked: {
      wire::BarItemClickedEvent ev;
      ev.Decode(r);
      if (ev.index >= 0 && ev.index < static_cast<int64_t>(barItems.size())) {
        // A copy: the action may replace the bar's items.
        auto click = barItems[static_cast<size_t>(ev.index)].OnClick;
        if (click) click();
      }
      return true;
    }
    case EventOp::PageState: {
      wire::PageStateEvent ev;
      ev.Decode(r);
      url = ev.url;
      loading = ev.loading;
      canBack = ev.canGoBack;
      canFwd = ev.canGoForward;
      if (ev.title != pageTitle) {
        pageTitle = ev.title;
        h->TitleChanged(ev.title);
      }
      return true;
    }
    case EventOp::NavigationStarted: {
      wire::NavigationStartedEvent ev;
      ev.Decode(r);
      loading = true;
      h->NavigationStarted(ev.url);
      return true;
    }
    case EventOp::NavigationCommitted: {
      wire::NavigationCommittedEvent ev;
      ev.Decode(r);
      url = ev.url;
      h->NavigationCommitted(ev.url);
      return true;
    }
    case EventOp::LoadFinished:
      loading = false;
      h->LoadFinished();
      return true;
    case EventOp::LoadFailed: {
      wire::LoadFailedEvent ev;
      ev.Decode(r);
      loading = false;
      // A code beyond int is not a code the page layer knows.
      int code =
          ev.code >= std::numeric_limits<int>::min() && ev.code <= std::numeric_limits<int>::max()
              ? static_cast<int>(ev.code)
              : 0;
      h->LoadFailed(ev.url, code, ev.description);
      return true;
    }
    case EventOp::Message: {
      wire::MessageEvent ev;
      ev.Decode(r);
      h->Message(ev.text);
      return true;
    }
    case EventOp::ClosedByPage:
      h->ClosedByPage();
      return true;
    case EventOp::ProcessGone: {
      wire::ProcessGoneEvent ev;
      ev.Decode(r);
      h->RenderProcessGone(ev.reason);
      return true;
    }
    case EventOp::WillNavigate: {
      wire::WillNavigateEvent ev;
      ev.Decode(r);
      reply.Bool(h->WillNavigate({.URL = ev.url,
                                  .IsMainFrame = ev.mainFrame,
                                  .UserInitiated = ev.userInitiated,
                                  .Unasked = ev.unasked,
                                  .Reload = ev.reload}));
      return true;
    }
    case EventOp::NewWindow:
      newWindow(r, reply);
      return true;
    case EventOp::PermissionRequested: {
      wire::PermissionRequestedEvent ev;
      ev.Decode(r);
      reply.Bool(h->PermissionRequested(ev.kinds, ev.origin));
      return true;
    }
    case EventOp::SchemeRequest:
      schemeRequested(*this, r);
      return true;
    case EventOp::Frame:
      if (s) s->frame();
      return true;
    case EventOp::WindowFront:
      hostFronted(*b, self);
      return true;
    case EventOp::StatusBarTapped:
      if (s) s->deliver(surfaceEvent(35));
      return true;
    default:
      // Surface input; without a surface a waiting event keeps its default
      // reply.
      return s && s->input(op, r, reply);
  }
}

void window::themeChanged() {
  if (s && !s->gone) s->RequestFrame();
}

void window::memoryWarning() {
  if (s && !s->gone) s->deliver(surfaceEvent(33));
}

void window::foreground() {
  if (s && s->deferred && !s->gone) {
    s->deferred = false;
    s->RequestFrame();
  }
}

void untakenWindowEvent(Backend& b, uint64_t op, wire::Reader& r) {
  switch (static_cast<EventOp>(op)) {
    case EventOp::WindowFront: {
      if (r.Int() != 0) return;  // an unknown window
      for (auto it = b.shown.rbegin(); it != b.shown.rend(); ++it) {
        auto c = findWindow(b, *it);
        if (c && !c->opts.OwnScene) return hostFronted(b, c);
      }
      return;
    }
    case EventOp::SchemeRequest:
      schemeForNoWindow(b, r);
      return;
    default:
      return;
  }
}

}  // namespace kivo::mobile
