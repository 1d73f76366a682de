// The environment traits that the system hands to windows and controllers.
#pragma once

#include <string>

namespace KivoHost {

enum class UserInterfaceStyle { Unspecified, Light, Dark };
enum class UserInterfaceIdiom { Phone, Pad };

struct TraitCollection {
  UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Light;
  std::string preferredContentSizeCategory = "large";  // the standard text size
  double displayScale = 0;                             // 0: not known (a view outside any window)
  UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;

  bool operator==(const TraitCollection&) const = default;
};

// The traits a controller can register for; changes of other traits are not
// reported to it.
enum TraitKind : unsigned {
  TraitUserInterfaceStyle = 1u << 0,
  TraitPreferredContentSizeCategory = 1u << 1,
  TraitDisplayScale = 1u << 2,
};

inline unsigned ChangedTraits(const TraitCollection& a, const TraitCollection& b) {
  unsigned m = 0;
  if (a.userInterfaceStyle != b.userInterfaceStyle) m |= TraitUserInterfaceStyle;
  if (a.preferredContentSizeCategory != b.preferredContentSizeCategory)
    m |= TraitPreferredContentSizeCategory;
  if (a.displayScale != b.displayScale) m |= TraitDisplayScale;
  return m;
}

}  // namespace KivoHost
