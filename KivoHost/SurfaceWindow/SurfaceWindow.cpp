#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

#include <algorithm>

namespace KivoHost {

SurfaceWindow::SurfaceWindow(int64_t id)
    : HostWindow(id), underlay(std::make_shared<View>()), layer(std::make_shared<View>()) {}

void SurfaceWindow::showEditMenu(const std::vector<std::string>& actions, double x, double y) {
  menuActions = actions;
  if (!isFirstResponder) isFirstResponder = true;
  editMenu.presentEditMenu({{x, y}, ArrowDirection::Down});
}

void SurfaceWindow::hold(const std::shared_ptr<HostWindow>& w) {
  if (!w) return;
  if (!underlay->superview()) {
    underlay->setFrame(bounds());
    underlay->autoresizingMask = View::FlexibleSize;
    insertSubview(underlay, 0);
  }
  auto clip = std::make_shared<View>();
  clip->clipsToBounds = true;
  clip->setHidden(true);
  clip->addSubview(w);
  underlay->addSubview(clip);
  held.push_back({w, clip, {}, {}});
}

void SurfaceWindow::release(const HostWindow& w) {
  auto it = std::find_if(held.begin(), held.end(),
                         [&](const HeldView& h) { return h.window.lock().get() == &w; });
  if (it == held.end()) return;
  it->clip->removeFromSuperview();
  held.erase(it);
}

// Placement is the surface work's; until then held views stay hidden.
void SurfaceWindow::placeViews(const PlaceViewsCall&) {}

}  // namespace KivoHost
