/*
 * Measures a window and tells the core when the result differs from the last report. Layout and
 * safe-area callbacks lead here, as do the root controller and the host's show call, so reportSize
 * may run often and filters repeats through lastSize. The keyboard part comes from the frame that
 * the shared host's root controller stores.
 */
#include "KivoHost/App/HostWindow.h"

#include <algorithm>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Navigation/Controllers.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

// Example: with a bottom edge at 800 and a keyboard top at 500 in this view's coordinates the
// cover is 300; a keyboard top at 900 gives -100, raised to 0. A scene that isn't
// foreground-active counts as uncovered.
double HostWindow::keyboardCover() const {
  auto host = Host::shared();
  if (!host->root || !host->root->keyboardFrame) return 0;
  auto w = window();
  if (!w) return 0;
  auto scene = w->windowScene();
  if (!scene || scene->activationState() != ActivationState::ForegroundActive) return 0;
  Rect kb = convertFromScreen(*host->root->keyboardFrame);
  return std::max(0.0, bounds().maxY() - kb.minY());
}

// A window embedded in a surface reports zero insets.
void HostWindow::reportSize() {
  EdgeInsets insets;
  if (!holder.lock()) {
    insets = safeAreaInsets();
    // Under a navigation bar with a large title the surface draws below the
    // bar's full height, which its content scroll view's inset tells.
    if (auto sup = superview()) {
      auto sc = std::dynamic_pointer_cast<ScreenController>(sup->owningController());
      if (sc && sc->titles)
        insets.top = std::max(insets.top, sc->titles->adjustedContentInset().top);
    }
  }
  auto w = window();
  double scale = w ? w->screenScale() : traitCollection().displayScale;
  Rect b = bounds();
  std::vector<double> values{b.width,     b.height,      scale,        insets.top,
                             insets.left, insets.bottom, insets.right, keyboardCover()};
  if (values == lastSize || b.width == 0) return;
  // Stored before sending, so that a report made while the event is handled finds equal values and
  // stops.
  lastSize = values;
  sendEvent(Event::resized(id, values[0], values[1], values[2], values[3], values[4], values[5],
                           values[6], values[7]));
}

PluginViewWindow::PluginViewWindow(int64_t id, std::shared_ptr<View> content)
    : HostWindow(id), content(std::move(content)) {}

}  // namespace KivoHost
