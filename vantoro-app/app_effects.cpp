#include <thread>

#include "kivo/app.h"
#include "kivo/base/task.h"
#include "kivo/window.h"
#include "vantoro-app/player.h"

namespace vantoro {

namespace {

class Effects final : public FullscreenEffects {
 public:
  explicit Effects(DelayFunc delay) : delay_(std::move(delay)) {}

  void setBarsHidden(bool hidden) override { kivo::SystemBars.SetHidden(hidden); }
  void setBackground(const kivo::CallContext& ctx, const std::string& color) override {
    std::shared_ptr<kivo::Window> win = kivo::CallingWindow(ctx);
    if (!win) return;
    // Through the main loop like the other two, so the three changes keep
    // their order; a colour that does not parse changes nothing.
    kivo::App.WhenReady([win, color] { (void)win->SetBackgroundColor(color); });
  }
  void setOrientations(kivo::Orientation allowed) override { kivo::SetOrientations(allowed); }
  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    if (delay_) {
      delay_(delay, std::move(fn));
      return;
    }
    kivo::Go(
        [delay, fn = std::move(fn)] {
          std::this_thread::sleep_for(delay);
          fn();
        },
        "vantoro-unlock");
  }

 private:
  DelayFunc delay_;
};

}  // namespace

std::shared_ptr<FullscreenEffects> AppEffects(DelayFunc delay) {
  return std::make_shared<Effects>(std::move(delay));
}

}  // namespace vantoro
