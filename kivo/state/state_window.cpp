// Window states and context menus for the window model.
#include <memory>

#include "kivo/app/backend.h"
#include "kivo/app/hooks.h"
#include "kivo/internal/platform/timer.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/state/state.h"
#include "kivo/window/window_hooks.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {

// A window as the state capture sees it. It holds the window weakly: a
// capture still waiting on the main loop may outlive it.
class windowSource : public stateSource {
 public:
  explicit windowSource(const std::shared_ptr<windowState>& w) : w_(w) {}
  bool open() override { return native() != nullptr; }
  bool isMaximized() override { return native()->IsMaximized(); }
  bool isFullScreen() override { return native()->IsFullScreen(); }
  bool isMinimized() override { return native()->IsMinimized(); }
  platform::Rect bounds() override { return native()->Bounds(); }
  std::optional<platform::Rect> pixelBounds() override {
    if (auto* px = dynamic_cast<platform::WindowStateWindow*>(native().get()))
      return px->WindowStateBounds();
    return std::nullopt;
  }

 private:
  // Null once the window is closed (captureState asks open() first).
  std::shared_ptr<platform::Window> native() {
    auto w = w_.lock();
    return w && !w->destroyed ? w->native : nullptr;
  }
  std::weak_ptr<windowState> w_;
};

class platformStateTimer : public stateTimer {
 public:
  explicit platformStateTimer(std::unique_ptr<platform::Timer> t) : t_(std::move(t)) {}
  void reset(std::chrono::milliseconds d) override { t_->Reset(d); }
  void stop() override { t_->Stop(); }

 private:
  std::unique_ptr<platform::Timer> t_;
};

// The backend's timers when it brings its own (a test's virtual clock).
std::shared_ptr<platform::Timers> coreTimers() {
  if (auto* tb = dynamic_cast<platform::TimerBackend*>(backend().get())) {
    if (auto t = tb->Timers()) return t;
  }
  return platform::SystemTimers();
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

void trackWindowState(windowState& w, const platform::WindowOptions& options) {
  if (w.stateKey.empty() || !w.native) return;
  auto source = std::make_shared<windowSource>(w.shared_from_this());
  auto timers = coreTimers();
  w.stateTracker = std::make_shared<windowStateTracker>(
      w.stateKey, source, [timers](std::function<void()> fire) -> std::unique_ptr<stateTimer> {
        return std::make_unique<platformStateTimer>(timers->NewTimer(std::move(fire)));
      });
  std::vector<platform::Display> displays;
  if (auto screen = backend()->Screen()) displays = screen->Displays();
  initState(w.stateKey, source.get(), options, displays);
}

void windowStateChanged(windowState& w) {
  if (w.stateTracker) w.stateTracker->stateChanged();
}

void saveWindowState(windowState& w) {
  if (w.stateTracker) {
    w.stateTracker->closeState();
  } else {
    saveWindowStates();
  }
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
