// The edit-menu interaction of a view: a menu of actions shown at a point.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

enum class ArrowDirection { Automatic, Up, Down };

struct EditMenuConfiguration {
  Point sourcePoint;
  ArrowDirection preferredArrowDirection = ArrowDirection::Automatic;
};

class View;

class EditMenuInteraction {
 public:
  void presentEditMenu(const EditMenuConfiguration& c) {
    presented = c;
    if (presenter()) presenter()(*this);
  }
  void dismissMenu() {
    presented.reset();
    if (presenter()) presenter()(*this);
  }
  std::optional<EditMenuConfiguration> presented;  // what is on screen
  // The view the interaction was added to; its responder offers the actions.
  std::weak_ptr<View> view;

  // The platform that shows menus, told of every presentation and dismissal.
  static std::function<void(EditMenuInteraction&)>& presenter() {
    static std::function<void(EditMenuInteraction&)> p;
    return p;
  }
};

}  // namespace KivoHost
