// The window side of a core-drawn surface: size, frames, background, screen
// stacks and the views embedded in it.
#include <algorithm>
#include <string>

#include "kivo/internal/mobile/window.h"

namespace kivo::mobile {

platform::SurfaceNative surface::Native() {
  platform::SurfaceNative n;
  n.Layer = handle;
  return n;
}

platform::SurfaceSize surface::Size() {
  auto win = w.lock();
  // The window is held weakly, so a surface can outlive it; a default size then comes back rather
  // than an error.
  if (!win) return {};
  return {win->width, win->height, win->scale};
}

platform::Insets surface::Insets() {
  auto win = w.lock();
  if (!win) return {};
  // The keyboard overlaps the bottom inset instead of adding to it, so the larger one counts: an
  // inset of 34 with a keyboard of 300 gives 300, with the keyboard at 0 it gives 34.
  return {win->insets.Top, win->insets.Left, std::max(win->insets.Bottom, win->keyboard),
          win->insets.Right};
}

bool surface::deliver(const platform::SurfaceEvent& ev) {
  auto win = w.lock();
  // False means either that nobody could be told or that the handler itself answered false;
  // callers can't tell the two apart.
  if (gone || !win || !win->h) return false;
  return win->h->SurfaceEvent(ev);
}

void surface::RequestFrame() {
  auto win = w.lock();
  // One request is out at a time: pending stays set until frame() runs, and calls in between send
  // nothing.
  if (pending || gone || !win) return;
  pending = true;
  send(*win->b, forID<wire::RequestFrame>(win->id));
}

void surface::frame() {
  // Cleared ahead of the early returns, so a skipped frame doesn't block later requests, and ahead
  // of deliver, so the handler can ask for the next frame while handling this one.
  pending = false;
  auto win = w.lock();
  if (gone || handle == 0 || !win || win->width == 0) return;
  if (win->b->background) {
    // Asked for again when the app comes back to the front.
    deferred = true;
    return;
  }
  deliver(surfaceEvent(0));
  if (text.Active) syncText();
}

void surface::FirstFrame() {
  if (auto win = w.lock()) send(*win->b, forID<wire::FirstFrame>(win->id));
}

void surface::SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto win = w.lock();
  const platform::Color c{r, g, b, a};
  // bg remembers the color, so setting the same one again sends nothing.
  if (!win || c == win->bg) return;
  win->bg = c;
  auto m = forID<wire::SetBackground>(win->id);
  m.Color = packColor(c);
  send(*win->b, m);
}

void surface::SetBackAvailable(bool on) {
  auto win = w.lock();
  if (!win) return;
  auto m = forID<wire::SetBackAvailable>(win->id);
  m.On = on;
  send(*win->b, m);
}

bool surface::CanStack() {
  auto win = w.lock();
  return win && win->parent.expired() && !win->opts.OwnScene;
}

void surface::SetStack(const std::vector<platform::StackScreen>& screens) {
  auto win = w.lock();
  if (!win) return;
  auto m = forID<wire::SetStack>(win->id);
  for (const auto& sc : screens) {
    // Titles and Keys run in parallel, one entry per screen. Keys travel as decimal text, since
    // one such as 18446744073709551615 does not fit a signed 64-bit integer.
    m.Titles.push_back(sc.Title);
    m.Keys.push_back(std::to_string(sc.Key));
  }
  wire::SetStackReply reply;
  send(*win->b, m, reply);
}

void surface::StackShown() {
  if (auto win = w.lock()) send(*win->b, forID<wire::StackShown>(win->id));
}

namespace {

Result<std::shared_ptr<platform::WebView>> embedded(Result<std::shared_ptr<window>> made) {
  if (!made.error().ok()) return made.error();
  return std::shared_ptr<platform::WebView>(made.value());
}

// A parent that is closed (or gone) takes no new views.
const Error& errNoParent() {
  static const Error e = Error::New("kivo: window has been destroyed");
  return e;
}

}  // namespace

Result<std::shared_ptr<platform::WebView>> surface::NewWebView(
    std::shared_ptr<platform::WindowOptions> options,
    std::shared_ptr<platform::WindowHandler> handler) {
  auto win = w.lock();
  // The lock still succeeds after a close while someone holds the window, so closed is checked as
  // well.
  if (!win || win->closed) return errNoParent();
  platform::WindowOptions opts = options ? *options : platform::WindowOptions{};
  return embedded(makeWindow(*win->b, opts, std::move(handler), win, "", ""));
}

Result<std::shared_ptr<platform::WebView>> surface::NewPluginView(
    const std::string& type, const platform::Bytes& args,
    std::shared_ptr<platform::WindowHandler> handler) {
  auto win = w.lock();
  if (!win || win->closed) return errNoParent();
  return embedded(makeWindow(*win->b, {}, std::move(handler), win, type,
                             std::string(args.begin(), args.end())));
}

Result<std::shared_ptr<platform::WebView>> surface::EmbedView(uintptr_t native) {
  auto win = w.lock();
  if (!win || win->closed) return errNoParent();
  // The native handle travels as decimal text in the args: 0x1234 becomes "4660".
  return embedded(makeWindow(*win->b, {}, win->h, win, "kivo.native", std::to_string(native)));
}

void surface::PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) {
  auto win = w.lock();
  if (!win) return;
  // Per view: its number, four floats of frame, four of clip, the count of covers, then four
  // floats per cover. There is no count of views; the buffer's end marks the last one.
  wire::Writer places;
  auto rect = [&](const platform::RectF& r) {
    places.Float(r.X);
    places.Float(r.Y);
    places.Float(r.W);
    places.Float(r.H);
  };
  for (const auto& p : placements) {
    auto view = std::dynamic_pointer_cast<window>(p.WebView);
    // Tested before anything is written, so a skipped view leaves no partial entry. A view of
    // another backend is skipped because its number could name a different window here.
    if (!view || view->b != win->b || view->closed) continue;
    places.Int(wireNumber(view->id));
    rect(p.Frame);
    rect(p.Clip);
    places.Int(static_cast<int64_t>(p.Covers.size()));
    for (const auto& c : p.Covers) rect(c);
  }
  auto m = forID<wire::PlaceViews>(win->id);
  m.Places = std::move(places.Buf);
  // Sent even when no view is left, so the host also hears of an empty placement.
  send(*win->b, m);
}

}  // namespace kivo::mobile
