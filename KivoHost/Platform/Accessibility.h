// Accessibility of a view that draws its own content: it is no element
// itself but a container of elements, each with a label, value, hint,
// traits and a frame in the view's coordinates, which the platform's
// assistive technologies read and act on (activate, increment, decrement).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

// Accessibility traits of elements.
enum AccessTrait : uint64_t {
  TraitButton = 1u << 0,
  TraitLink = 1u << 1,
  TraitImage = 1u << 2,
  TraitSelected = 1u << 3,
  TraitStaticText = 1u << 6,
  TraitNotEnabled = 1u << 8,
  TraitAdjustable = 1u << 12,
  TraitHeader = 1u << 16,
  TraitRole9 = 0x40000,
};

struct AccessibilityElementInfo {
  int64_t id = 0;
  std::string label;
  std::optional<std::string> value;
  std::string hint;
  uint64_t traits = 0;
  Rect frame;  // in the container view's coordinates
  bool operator==(const AccessibilityElementInfo&) const = default;
};

class AccessibilityContainer {
 public:
  virtual ~AccessibilityContainer() = default;
  virtual std::vector<AccessibilityElementInfo> accessibilityElementInfos() = 0;
  // Whether the element took the activation.
  virtual bool accessibilityActivate(int64_t id) = 0;
  virtual void accessibilityIncrement(int64_t id) = 0;
  virtual void accessibilityDecrement(int64_t id) = 0;
};

}  // namespace KivoHost
