// The edit-menu interaction of a view: a menu of actions shown at a point.
#pragma once

#include <optional>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

enum class ArrowDirection { Automatic, Up, Down };

struct EditMenuConfiguration {
  Point sourcePoint;
  ArrowDirection preferredArrowDirection = ArrowDirection::Automatic;
};

class EditMenuInteraction {
 public:
  void presentEditMenu(const EditMenuConfiguration& c) { presented = c; }
  void dismissMenu() { presented.reset(); }
  std::optional<EditMenuConfiguration> presented;  // what is on screen
};

}  // namespace KivoHost
