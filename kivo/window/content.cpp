// Content windows: the connection to the drawn content, surface events and
// drops, coalesced redraws, captures, and data drags out of the content.
#include "kivo/window/content.h"

#include <cmath>
#include <cstdio>

#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/base/fatal.h"
#include "kivo/base/task.h"
#include "kivo/app/deliver.h"
#include "kivo/app/hooks.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/menu.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/window/page_internal.h"
#include "kivo/window/png.h"
#include "kivo/window/window_state.h"

namespace kivo {

const Error errNoContent =
    Error::New("kivo: web views go in windows showing native UI (WindowOptions.Content)");
// There is one drag slot for all windows: beginDrag returns this while activeDataDrag is set,
// whichever window owns it.
const Error errDragBusy = Error::New("kivo: a native data drag is already active");

namespace {

// Reserved: beginDrag refuses data that offers this format.
const transfer::Format kDragSession = "application/x-kivo-drag-session";
constexpr int kPreviewMax = 4096;

// --- data drags

struct dataSource {
  std::weak_ptr<windowState> w;
  // Sent with the request as its session; resolveDrag compares it with an incoming event to
  // recognise this drag.
  std::string token;
  std::shared_ptr<const transfer::Data> data;
  std::any local;
  std::function<void(const transfer::Result&)> done;
  bool finished = false;
  // Set before a cancel reaches the surface, so that a result reported from there still counts as
  // escaped.
  bool escaped = false;
  transfer::Operation operations = 0;
};

// Main thread.
std::shared_ptr<dataSource> activeDataDrag;

struct dragPreview {
  platform::Bytes bgra;
  int width = 0;
  int height = 0;
};

// The width and height a PNG's header states; {0, 0} when the bytes are too
// short to say.
std::pair<uint32_t, uint32_t> pngHeaderSize(const std::vector<uint8_t>& png) {
  // The PNG signature takes 8 bytes and the first chunk's length and type 8 more, so the width is
  // at 16 and the height at 20, and 24 bytes are needed.
  if (png.size() < 24) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
           uint32_t{png[at + 3]};
  };
  return {be32(16), be32(20)};
}

// Premultiplied blue, green, red, alpha, as the platform wants it.
Result<dragPreview> convertPreview(const transfer::DragOptions& o) {
  dragPreview out;
  // An empty image, or one that states no size, is no preview: nothing to
  // show is not a reason to stop the program.
  if (!o.Preview || o.Preview->empty()) return out;
  auto [hw, hh] = pngHeaderSize(*o.Preview);
  // Short input also gives {0, 0}, so the length is tested again here: such bytes go on to
  // decodePNG and its error, and only a stated size of zero means no preview.
  if (o.Preview->size() >= 24 && (hw == 0 || hh == 0)) return out;
  Result<rgbaImage> img = decodePNG(*o.Preview);
  if (!img.ok()) return Error::Wrap("kivo: drag preview: " + img.error().text(), img.error());
  // Undecodable bytes are an error the caller gets back, but a decoded image above the limit stops
  // the program.
  if (img->width < 1 || img->height < 1 || img->width > kPreviewMax || img->height > kPreviewMax)
    Fatal("kivo: drag preview size must be 1..4096 pixels");
  out.width = img->width;
  out.height = img->height;
  out.bgra = std::move(img->pixels);
  for (size_t i = 0; i + 3 < out.bgra.size(); i += 4) {
    uint8_t* p = &out.bgra[i];
    const unsigned a = p[3];
    // Adding 127 rounds to the nearest value: a channel of 255 at alpha 128 gives (32640 + 127) /
    // 255 = 128. The swap after the loop then turns red-first pixels into blue-first ones.
    for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
    std::swap(p[0], p[2]);
  }
  return out;
}

transfer::Point pointerPosition() {
  platform::Point p = backend()->Screen()->CursorPoint();
  return {p.X, p.Y};
}

// Every end of a drag comes through here, and the first one wins: the flag is set before anything
// else, so a late or nested report changes nothing and done runs at most once.
void finishDrag(const std::shared_ptr<dataSource>& d, transfer::Result r) {
  if (d->finished) return;
  d->finished = true;
  const transfer::Operation op = r.Operation;
  // The result must be exactly one operation and one that the source allowed. Copy and move
  // together, or a move when only copy was allowed, becomes an error.
  if (op != 0 && ((op != transfer::OpCopy && op != transfer::OpMove) || !(op & d->operations))) {
    r = transfer::Result{};
    r.Err = Error::New("kivo: destination returned a disallowed drag operation");
  }
  if (r.Err || r.Canceled) r.Operation = 0;
  // Nothing performed and no error counts as canceled, so done can rely on one of the three: an
  // operation, an error or Canceled.
  if (r.Operation == 0 && !r.Err) r.Canceled = true;
  r.Escaped = r.Canceled && (r.Escaped || d->escaped);
  // Another drag may hold the slot by now, as cancelDataDrag empties it early; only this drag's
  // own entry is cleared.
  if (activeDataDrag == d) activeDataDrag.reset();
  d->data.reset();
  d->token.clear();
  d->local.reset();
  // Called last, from a local: the slot is free and the data released by then, so the callback may
  // start the next drag.
  auto done = std::move(d->done);
  if (done) done(r);
}

void finishCancelled(const std::shared_ptr<dataSource>& d) {
  transfer::Result r;
  r.Canceled = true;
  r.Escaped = true;
  r.Point = pointerPosition();
  finishDrag(d, r);
}

// The main-thread part of a data drag: the checks, then the hand-over to
// the surface from the main loop.
Error beginDrag(const std::shared_ptr<windowState>& w, std::shared_ptr<const transfer::Data> data,
                std::any local, const transfer::DragOptions& o, dragPreview preview, double x,
                double y) {
  // The order of these checks decides which error the caller sees. None of them changes anything,
  // so a refused drag leaves no trace and its Done is not called.
  if (!w->native) return errDestroyed;
  if (!w->content) return Error::New("kivo: a data drag requires native UI");
  if (activeDataDrag) return errDragBusy;
  // Null data is treated as data without formats and gets the same error.
  std::vector<transfer::Format> formats = data ? data->Formats() : std::vector<transfer::Format>{};
  if (formats.empty() || std::find(formats.begin(), formats.end(), kDragSession) != formats.end())
    return Error::New("kivo: a data drag needs non-reserved representations");
  if (o.Operations != 0 && !(o.Operations & (transfer::OpCopy | transfer::OpMove)))
    return Error::New("kivo: no supported drag operation");

  auto d = std::make_shared<dataSource>();
  d->w = w;
  d->token = newSecret();
  // The drag works on a snapshot, so replacing the caller's Data object does not affect it; a
  // provider that has not run yet stays shared and still runs once.
  d->data = std::make_shared<const transfer::Data>(data->Snapshot());
  d->local = std::move(local);
  d->done = o.Done;
  d->operations = transfer::Allowed(o.Operations);
  // Taken before the posted step runs, so a second drag started in between is refused as busy.
  activeDataDrag = d;

  transfer::Point hot = o.Hotspot;
  auto pv = std::make_shared<dragPreview>(std::move(preview));
  loop.post([d, pv, hot, x, y] {
    // The drag may have been cancelled between the post and this step; its Done has then been
    // called and the surface must not start.
    if (d->finished) return;
    auto win = d->w.lock();
    if (!win || !win->native || !win->surface || !win->surface->surface) {
      finishCancelled(d);
      return;
    }
    platform::DragRequest r;
    r.Data = d->data;
    r.Operations = d->operations;
    r.Session = d->token;
    r.X = x;
    r.Y = y;
    r.Preview = std::move(pv->bgra);
    r.Width = pv->width;
    r.Height = pv->height;
    r.HotX = hot.X;
    r.HotY = hot.Y;
    // Weak, so that a request kept by the surface does not keep the drag's data. A report that
    // comes after the drag has been released finds nothing and is ignored.
    std::weak_ptr<dataSource> weak = d;
    r.Done = [weak](const transfer::Result& res) {
      auto step = [weak, res] {
        if (auto src = weak.lock()) finishDrag(src, res);
      };
      // finishDrag works on main-thread state, so a report from another thread is posted to the
      // loop.
      if (isMainThread()) {
        step();
      } else {
        loop.post(step);
      }
    };
    win->surface->surface->StartDataDrag(r);
  });
  return Error();
}

Error startDataDrag(const std::shared_ptr<windowState>& w,
                    std::shared_ptr<const transfer::Data> data, std::any local,
                    const transfer::DragOptions& o, double x, double y) {
  // Decoding is done on the calling task, before the switch to the main thread, so a large preview
  // need not hold up the main loop.
  Result<dragPreview> pv = convertPreview(o);
  if (!pv.ok()) return pv.error();
  Error out = errDestroyed;
  onMain([&] { out = beginDrag(w, std::move(data), std::move(local), o, std::move(*pv), x, y); });
  return out;
}

void cancelDataDrag(const std::shared_ptr<windowState>& w) {
  // A strong copy: the slot is emptied next, and the drag must live until finishCancelled below.
  auto d = activeDataDrag;
  if (!d || d->w.lock() != w) return;
  activeDataDrag.reset();
  // The order matters. If the surface reports the end from within CancelDataDrag, finishDrag runs
  // there and sees this flag; finishCancelled then does nothing. If it reports nothing,
  // finishCancelled ends the drag.
  d->escaped = true;
  if (w->surface && w->surface->surface) w->surface->surface->CancelDataDrag();
  finishCancelled(d);
}

// --- drops

// Gives a drag of this process its own data and local value back.
void resolveDrag(platform::DataDragEvent& d) {
  d.Local.reset();
  // Data from an earlier resolution of the same record is dropped first, so it cannot outlast the
  // drag it belonged to.
  if (d.Resolved) {
    d.Data.reset();
    d.Resolved = false;
  }
  auto a = activeDataDrag;
  if (!a || a->finished || d.Session.empty() || d.Session != a->token) return;
  d.Local = a->local;
  d.Data = a->data;
  // Works on a copy of the offer, so other holders of the old one see no change. The formats are
  // then those of the source's own data.
  auto offer =
      d.Offer ? std::make_shared<transfer::Offer>(*d.Offer) : std::make_shared<transfer::Offer>();
  offer->Formats = a->data->Formats();
  d.Offer = offer;
  d.Resolved = true;
}

bool offers(const platform::DataDragEvent& d, const transfer::Format& f) {
  return d.Offer &&
         std::find(d.Offer->Formats.begin(), d.Offer->Formats.end(), f) != d.Offer->Formats.end();
}

// Fractions are cut, so -3.7 gives -3. The limit of 2e9 keeps the cast within int, and NaN or
// infinity gives 0.
int towardZero(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2e9, 2e9));
}

// An event after its drag record is resolved.
bool handleResolved(windowState& w, const platform::SurfaceEvent& ev) {
  auto conn = w.surface->conn;
  // The content is asked first; the window's own file drop handling below applies only to what it
  // leaves.
  if (conn->Event && conn->Event(ev)) return true;
  switch (ev.Kind) {
    case 20:
      return w.onFileDrop.len() > 0;
    case 22: {
      if (w.onFileDrop.len() == 0) return false;
      FileDropEvent fd;
      fd.Paths = ev.Files;
      fd.X = towardZero(ev.X);
      fd.Y = towardZero(ev.Y);
      fire1(w.onFileDrop, fd);
      return true;
    }
    case 27:
    case 29: {
      auto d = ev.Drag;
      if (!d || !(d->HasFiles || offers(*d, transfer::FileList))) return false;
      // File drops are only ever taken as a copy, so an offer without the copy bit is refused even
      // when it holds files.
      const bool copy = d->Offer && (d->Offer->Operations & transfer::OpCopy);
      d->Operation = copy ? transfer::OpCopy : 0;
      if (!copy) return false;
      // The event is tried again as a plain file event, 27 as 20 and 29 as 22, so the content and
      // then onFileDrop get a second chance in the older form. A refusal puts the operation back
      // to 0.
      platform::SurfaceEvent files = ev;
      files.Kind = ev.Kind == 27 ? 20 : 22;
      // When the event names no files, the paths come from the attached data. A failed read leaves
      // the list empty and the drop is refused.
      if (files.Files.empty() && d->Data) {
        if (auto paths = d->Data->Files(); paths.ok()) files.Files = *paths;
      }
      if (files.Files.empty()) {
        d->Operation = 0;
        return false;
      }
      d->Formats = {transfer::FileList};
      const bool accepted = handleResolved(w, files);
      if (!accepted) d->Operation = 0;
      return accepted;
    }
    case 28: {
      if (ev.Drag) ev.Drag->Operation = 0;
      // A new event and not a copy of ev, so the content gets kind 21 without the drag record.
      platform::SurfaceEvent left;
      left.Kind = 21;
      return conn->Event && conn->Event(left);
    }
    default:
      return false;
  }
}

// --- redraws

void redraw(windowState& w) {
  auto cs = w.surface;
  if (!cs) return;
  // Cleared first: an invalidation made while the content redraws is a
  // change this redraw may not show, so it must queue another.
  cs->invalidating = false;
  if (!w.native || !cs->conn) return;
  // A content with its own Changed callback decides how to redraw; otherwise the surface is asked
  // for a frame.
  if (cs->conn->Changed) {
    cs->conn->Changed();
  } else if (cs->surface) {
    cs->surface->RequestFrame();
  }
}

void invalidate(const std::shared_ptr<windowState>& w) {
  auto cs = w->surface;
  if (!cs || !w->content || w->destroyed) return;
  // Only the call that turns the flag on posts a redraw: ten calls before the loop gets to it give
  // one redraw.
  if (cs->invalidating.exchange(true)) return;
  std::weak_ptr<windowState> weak = w;
  // If the post is refused, the flag goes back; left on, it would block every later redraw.
  if (!loop.post([weak] {
        if (auto s = weak.lock()) redraw(*s);
      }))
    cs->invalidating = false;
}

// --- pop-up menus

void popupMenu(const std::weak_ptr<windowState>& weak, std::shared_ptr<platform::Menu> menu,
               double x, double y, std::function<void(int)> chosen) {
  if (!menu) return;
  // The menus' own conversion: it refuses an item that contains itself.
  auto core = NewMenu(contentMenuItems(*menu, std::move(chosen)));
  // Read now, so that the posted step depends only on core and these values.
  const bool rtl = menu->RightToLeft;
  // A coordinate that is not finite becomes 0, and the clamp keeps the rounded value within int.
  const int px = std::isfinite(x) ? static_cast<int>(std::lround(std::clamp(x, -1e9, 1e9))) : 0;
  const int py = std::isfinite(y) ? static_cast<int>(std::lround(std::clamp(y, -1e9, 1e9))) : 0;
  loop.post([weak, core, rtl, px, py] {
    auto s = weak.lock();
    if (!s || !s->native || !s->surface) return;
    // Taken when the menu is about to show, so it has the state of that moment and not that of the
    // call.
    auto snap = menuSnapshot(core);
    if (!snap) return;
    snap->RightToLeft = rtl;
    // Kept until the next pop-up, so that a pick still finds its items.
    s->surface->popup = core;
    backend()->PopupMenu(snap, s->native,
                         std::make_shared<platform::Point>(platform::Point{px, py}));
  });
}

}  // namespace

void placeWebViews(const std::weak_ptr<windowState>& host,
                   const std::vector<platform::WebViewPlacement>& placements);

// --- content windows

void attachContent(windowState& w, std::shared_ptr<kivo::Content> content) {
  auto surface = w.native ? w.native->Surface() : nullptr;
  if (!surface) {
    Fatal("kivo: the backend " + backend()->Name() +
          " created no surface for the window's Content");
  }
  auto cs = std::make_shared<contentState>();
  cs->content = content;
  cs->surface = surface;
  w.surface = cs;

  // The closures below hold the window weakly: the content may keep its connection longer than the
  // window lives, and a call made then does nothing or returns an empty value.
  std::weak_ptr<windowState> weak = w.shared_from_this();
  auto conn = std::make_shared<Conn>();
  conn->Surface = surface;
  conn->Window = w.window();
  conn->Clipboard = backend()->Clipboard();
  conn->StartDrag = [weak] {
    if (auto s = weak.lock(); s && s->native) s->native->StartDrag();
  };
  conn->TitleBarDoubleClicked = [weak] {
    if (auto s = weak.lock(); s && s->native) s->native->TitleBarDoubleClicked();
  };
  conn->Escape = [weak] {
    auto s = weak.lock();
    if (!s || !s->panel) return;
    // Closing is posted, so the window does not go away while the content is still in the handler
    // that called Escape. Windows that are not panels ignore it.
    loop.post([weak] {
      if (auto p = weak.lock()) p->close();
    });
  };
  conn->StartDataDrag = [weak](std::shared_ptr<const transfer::Data> data, std::any local,
                               const transfer::DragOptions& o, double x, double y) {
    auto s = weak.lock();
    if (!s) return errDestroyed;
    return startDataDrag(s, std::move(data), std::move(local), o, x, y);
  };
  conn->CancelDataDrag = [weak] {
    if (auto s = weak.lock()) onMain([s] { cancelDataDrag(s); });
  };
  conn->IsDark = [] { return backend()->Theme()->IsDark(); };
  conn->Preferences = [] { return backend()->Theme()->Preferences(); };
  conn->Locale = [] { return currentLocale(); };
  conn->Region = [] {
    auto l = shownLocale();
    return l ? l->region : i18n::Region{};
  };
  conn->RightToLeft = [] { return appRightToLeft(); };
  conn->UIFont = [] { return backend()->Theme()->UIFont(); };
  conn->FontRendering = [] { return backend()->Theme()->FontRendering(); };
  conn->TitleBar = [weak] {
    auto s = weak.lock();
    if (!s || !s->native || !s->hiddenTitleBar) return platform::TitleBar{};
    return s->native->TitleBar();
  };
  conn->Active = [weak] {
    auto s = weak.lock();
    return s && s->active;
  };
  conn->OpenURL = [weak](const std::string& url, std::function<void(Error)> done) {
    // The system call runs on its own task so that it cannot block the caller. The result returns
    // through the loop, and done is not called once the window has closed.
    Go(
        [weak, url, done] {
          Error err = backend()->Shell()->OpenExternal(url);
          if (!done) return;
          loop.post([weak, done, err] {
            if (auto s = weak.lock(); s && s->native) done(err);
          });
        },
        "kivo-open-url");
  };
  conn->DevTools = [weak] {
    auto s = weak.lock();
    return s && s->devTools;
  };
  conn->Invalidate = [weak] {
    if (auto s = weak.lock()) invalidate(s);
  };
  conn->Post = [weak](std::function<void()> fn) {
    loop.post([weak, fn = std::move(fn)] {
      // Checked when the function is due, not when it was posted: work queued before the window
      // closed is dropped.
      if (auto s = weak.lock(); s && s->native && fn) fn();
    });
  };
  conn->Ready = [weak] {
    if (auto s = weak.lock()) s->readyToShow();
  };
  conn->PopupMenu = [weak](std::shared_ptr<platform::Menu> menu, double x, double y,
                           std::function<void(int)> chosen) {
    popupMenu(weak, std::move(menu), x, y, std::move(chosen));
  };
  conn->PlaceWebViews = [weak](const std::vector<platform::WebViewPlacement>& placements) {
    placeWebViews(weak, placements);
  };
  // Set before the content is told, so that a call such as Invalidate from within AttachContent
  // already finds a connected window.
  cs->conn = conn;
  content->AttachContent(conn);
}

void detachContent(windowState& w) {
  auto cs = w.surface;
  // A second call ends here, because the first one took the connection away.
  if (!cs || !cs->conn) return;
  // A drag of a closed window would never hear its end, and every later
  // drag would be refused as busy.
  if (activeDataDrag && activeDataDrag->w.lock().get() == &w) {
    auto d = std::exchange(activeDataDrag, nullptr);
    d->escaped = true;
    finishCancelled(d);
  }
  // A copy, so the loop does not depend on the window's list staying unchanged while views are
  // destroyed.
  auto views = cs->webViews;
  for (const auto& v : views) {
    if (v->surface && v->surface->handle) v->surface->handle->Destroy();
  }
  // Taken out before Detach is called: whatever the content does from there, the window already
  // counts as unconnected and sends it no more notices.
  auto conn = std::exchange(cs->conn, nullptr);
  if (conn->Detach) conn->Detach();
  // A content that keeps its connection past Detach keeps no window alive
  // through it, and the window no longer keeps the content.
  conn->Window.reset();
  cs->content.reset();
}

// Calls one of the connection's optional callbacks, chosen by member pointer. An unset callback,
// or a window that is closed or already detached, makes this do nothing.
void tellContent(windowState& w, std::function<void()> Conn::*notice) {
  auto cs = w.surface;
  if (!w.content || !w.native || !cs || !cs->conn) return;
  // A copy: the notice may replace itself or detach the content.
  auto conn = cs->conn;
  if (auto fn = (*conn).*notice) fn();
}

// True while a kind 0 event is being handled, nested ones included.
bool contentFraming(const windowState& w) { return w.surface && w.surface->framing > 0; }

bool contentSurfaceEvent(windowState& w, const platform::SurfaceEvent& ev) {
  auto cs = w.surface;
  if (!w.content || !cs || !cs->conn || !w.native) return false;
  // Done before anyone sees the event, so the content and the file handling both find this
  // process's own data and local value in the record.
  if (ev.Drag) resolveDrag(*ev.Drag);
  if (ev.Kind != 0) return handleResolved(w, ev);
  // Kind 0 goes to the content alone, and the count marks that it is running. It is a count and
  // not a flag because handling one such event may bring on another.
  cs->framing++;
  bool handled = false;
  try {
    handled = cs->conn->Event && cs->conn->Event(ev);
  } catch (...) {
    // The count must go down on this path too, or contentFraming would stay true for good.
    cs->framing--;
    throw;
  }
  cs->framing--;
  // A show put off meanwhile is settled once the outermost event is done, and from the loop, so it
  // does not run inside the surface's own call.
  if (cs->framing == 0 && w.showLater) {
    std::weak_ptr<windowState> weak = w.shared_from_this();
    loop.post([weak] {
      if (auto s = weak.lock()) s->settleShow();
    });
  }
  return handled;
}

Result<std::vector<uint8_t>> captureContent(const std::shared_ptr<windowState>& w) {
  ContentPixels px;
  bool open = false;
  // The pixels are fetched on the main thread; the slower PNG encoding is left to the calling
  // task.
  onMain([&] {
    auto cs = w->surface;
    if (!w->native || !cs || !cs->conn) return;
    open = true;
    if (cs->conn->Capture) px = cs->conn->Capture();
  });
  // open tells a window that is gone from one whose content gave no pixels, as the two have
  // different errors.
  if (!open) return errDestroyed;
  if (px.Width <= 0 || px.Height <= 0) return Error::New("kivo: the window's content has no size");
  return encodePNG(px.Pixels, px.Width, px.Height);
}

void resetDataDragForTesting() {
  // Empties the slot without calling the drag's Done.
  onMain([] { activeDataDrag.reset(); });
}

// --- the product's operations of content windows

void Window::Invalidate() { invalidate(s_); }

void Window::Update(std::function<void()> fn) {
  std::weak_ptr<windowState> weak = s_;
  loop.post([weak, fn = std::move(fn)] {
    auto s = weak.lock();
    // A window closed in the meantime drops fn altogether. Otherwise the redraw is queued after
    // fn, so it shows what fn changed, and an empty fn still redraws.
    if (!s || !s->native) return;
    if (fn) fn();
    invalidate(s);
  });
}

Error Window::StartDataDrag(std::shared_ptr<const transfer::Data> data,
                            const transfer::DragOptions& options) {
  // Passes an empty local value, so a drop within this process gets the data but nothing in Local.
  return startDataDrag(s_, std::move(data), std::any(), options, -1, -1);
}

void Window::CancelDataDrag() {
  auto s = s_;
  onMain([s] { cancelDataDrag(s); });
}

}  // namespace kivo
