// A window whose content the core draws itself. This is the part the window
// hierarchy relies on: the drawing layer's handle, the underlay in which
// embedded windows sit, and the table of those held views. Drawing, touch,
// text input and placement of the held views come with the surface work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/EditMenu.h"
#include "KivoHost/Wire/Calls.h"

namespace KivoHost {

class SurfaceWindow : public HostWindow {
 public:
  struct HeldView {
    std::weak_ptr<HostWindow> window;
    std::shared_ptr<View> clip;  // clips to its bounds; hidden until placed
    Rect box;
    std::vector<Rect> covers;
  };

  explicit SurfaceWindow(int64_t id);

  // The drawing layer, handed to the core by address as the surface's handle.
  int64_t layerHandle() const {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(layer.get()));
  }

  // Embeds a window: it goes into a new hidden clip view in the underlay.
  void hold(const std::shared_ptr<HostWindow>& w);
  // Lets an embedded window go: its clip view leaves the underlay.
  void release(const HostWindow& w);

  // Positions, clips and shows the held views.
  virtual void placeViews(const PlaceViewsCall& call);

  // The edit menu: keeps the core's actions (their names), takes the
  // keyboard focus and shows the menu at the point, arrow pointing down.
  void showEditMenu(const std::vector<std::string>& actions, double x, double y);
  std::vector<std::string> menuActions;
  EditMenuInteraction editMenu;
  bool isFirstResponder = false;

  const std::shared_ptr<View> underlay;
  const std::shared_ptr<View> layer;
  std::vector<HeldView> held;
};

}  // namespace KivoHost
