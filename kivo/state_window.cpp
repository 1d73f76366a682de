// Window states and context menus for the window model.
#include <memory>

#include "kivo/backend.h"
#include "kivo/hooks.h"
#include "kivo/menu_internal.h"
#include "kivo/state.h"
#include "kivo/window_hooks.h"
#include "kivo/window_state.h"

namespace kivo {

namespace {

// A platform window as the state capture sees it.
class nativeSource : public stateSource {
 public:
  explicit nativeSource(std::shared_ptr<platform::Window> w) : w_(std::move(w)) {}
  bool isMaximized() override { return w_->IsMaximized(); }
  bool isFullScreen() override { return w_->IsFullScreen(); }
  bool isMinimized() override { return w_->IsMinimized(); }
  platform::Rect bounds() override { return w_->Bounds(); }
  std::optional<platform::Rect> pixelBounds() override {
    if (auto* px = dynamic_cast<platform::WindowStateWindow*>(w_.get()))
      return px->WindowStateBounds();
    return std::nullopt;
  }

 private:
  std::shared_ptr<platform::Window> w_;
};

void capture(windowState& w) {
  if (w.stateKey.empty() || !w.native || w.destroyed) return;
  nativeSource src(w.native);
  captureState(w.stateKey, &src);
}

}  // namespace

void restoreWindowState(const std::string& key, platform::WindowOptions& options) {
  restoreEnv env;
  auto b = backend();
  if (auto screen = b->Screen()) env.displays = screen->Displays();
  if (auto* r = dynamic_cast<platform::WindowStateBackend*>(b.get())) {
    env.restore = [r](std::shared_ptr<platform::WindowOptions> o, const platform::Rect& px) {
      return r->RestoreWindowState(std::move(o), px);
    };
  }
  auto o = std::make_shared<platform::WindowOptions>(options);
  restoreWindowState(key, o, env);
  options = *o;
}

void trackWindowState(windowState& w) { capture(w); }

void saveWindowState(windowState& w) {
  capture(w);
  saveWindowStates();
}

platform::ContextMenuResponse runContextMenu(const std::shared_ptr<windowState>& w,
                                             const std::shared_ptr<platform::ContextMenu>& menu) {
  if (!w || !menu) return {true, nullptr};
  contextFlow flow;
  // The page's target is kept and read on the main task only.
  if (w->context) {
    flow.stored = std::make_shared<storedTarget>();
    flow.stored->target = w->context->target;
    flow.stored->X = w->context->x;
    flow.stored->Y = w->context->y;
  }
  w->context.reset();
  flow.zoom = w->native ? w->native->Zoom() : 1;
  flow.fire = [w](ContextMenuEvent& ev) { fire1(w->onContextMenu, ev); };
  // The shown menu's items stay alive, and so findable by number, until
  // the next context menu.
  flow.keep = [w](std::shared_ptr<Menu> m) {
    std::lock_guard lock(w->mu);
    w->shownContextMenu = std::move(m);
  };
  return contextMenu(flow, *menu);
}

}  // namespace kivo
