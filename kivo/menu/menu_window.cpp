// The core's windows as the menus see them: role actions, window menus and
// the platform window a pop-up shows over.
#include <memory>
#include <vector>

#include "kivo/window/content.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {

// Main task only, like every role action.
class coreMenuWindow final : public menuWindow {
 public:
  // Shares ownership of the window state, so the state stays valid for as long as a menu action
  // keeps this object. The native window inside it can still be null.
  explicit coreMenuWindow(std::shared_ptr<windowState> w) : w_(std::move(w)) {}

  // The calls below that go straight to w_->native, such as eval, reload and zoom, dereference it
  // unchecked, so ask this first. setNativeMenu does its own check.
  bool hasNative() override { return w_->native != nullptr; }
  bool isContent() override { return w_->content; }
  bool hasConnection() override { return conn() != nullptr; }
  // The function comes back empty when there is no connection, so test it before calling it.
  std::function<void()> devToolsHook() override {
    auto c = conn();
    return c ? c->ToggleDevTools : nullptr;
  }
  void editCommand(const std::string& name) override {
    platform::SurfaceEvent ev;
    ev.Kind = 18;  // an editing command
    ev.Text = name;
    contentSurfaceEvent(*w_, ev);
  }
  void eval(const std::string& script) override { w_->native->Eval(script); }
  void reload(bool ignoreCache) override { w_->native->Reload(ignoreCache); }
  double zoom() override { return w_->native->Zoom(); }
  // The native window is set first and the stored factor second, so that zoomChanged finds the new
  // value in w_->zoom.
  void setZoom(double z) override {
    w_->native->SetZoom(z);
    w_->zoom = z;
    w_->zoomChanged();
  }
  bool isDevToolsOpened() override { return w_->native->IsDevToolsOpened(); }
  void openDevTools() override { w_->native->OpenDevTools(); }
  void closeDevTools() override { w_->native->CloseDevTools(); }
  bool isFullScreen() override { return w_->native->IsFullScreen(); }
  void setFullScreen(bool on) override { w_->native->SetFullScreen(on); }
  bool isMaximized() override { return w_->native->IsMaximized(); }
  void maximize() override { w_->native->Maximize(); }
  void unmaximize() override { w_->native->Unmaximize(); }
  void minimize() override { w_->native->Minimize(); }
  // The preventable close: the window's close listeners may keep it.
  void close() override { outer()->close(); }
  std::shared_ptr<Window> clickWindow() override { return outer()->window(); }
  std::shared_ptr<Menu> menu() override { return w_->menu; }
  void setNativeMenu(std::shared_ptr<platform::Menu> snapshot) override {
    if (w_->native) w_->native->SetMenu(std::move(snapshot));
  }

 private:
  std::shared_ptr<Conn> conn() { return w_->surface ? w_->surface->conn : nullptr; }
  // A web view acts through the window that holds it.
  std::shared_ptr<windowState> outer() {
    // The link to the host is weak. A surface whose host is gone, or a window without a surface,
    // falls back to its own state.
    auto host = w_->surface ? w_->surface->host.lock() : nullptr;
    return host ? host : w_;
  }
  std::shared_ptr<windowState> w_;
};

}  // namespace

std::shared_ptr<menuWindow> menuWindowOf(const std::shared_ptr<Window>& window) {
  if (!window) return nullptr;
  return std::make_shared<coreMenuWindow>(stateOf(*window));
}

// Wraps the windows afresh on each call, so two results for the same window are different objects
// and can't be matched by pointer.
std::vector<std::shared_ptr<menuWindow>> menuWindows() {
  std::vector<std::shared_ptr<menuWindow>> out;
  for (const auto& w : pageWindows()) out.push_back(std::make_shared<coreMenuWindow>(w));
  return out;
}

// Null for a null window, and also for a window whose state holds no native window.
std::shared_ptr<platform::Window> nativeWindowOf(const std::shared_ptr<Window>& window) {
  return window ? stateOf(*window)->native : nullptr;
}

}  // namespace kivo
