// The host's readers of the encodings carried inside a bytes field: the
// embedded views of PlaceViews, the accessibility tree of
// AccessibilityTreeReply and the menu of PopupMenu. Each is a run of entries
// up to the end of its bytes, read leniently: a cut-off entry is kept with
// zero or empty values in its missing fields, and nothing is invented past
// the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace KivoHost {

struct WireBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PlacedView {
  int64_t id = 0;
  WireBox frame;
  WireBox clip;
  std::vector<WireBox> covers;
};

std::vector<PlacedView> decodePlaces(std::span<const uint8_t> places);

struct AccessibilityNode {
  int64_t id = 0;
  int64_t parent = 0;
  int64_t role = 0;
  std::string label;
  std::string value;
  std::string description;
  WireBox bounds;
  int64_t state = 0;
  int64_t actions = 0;
  int64_t level = 0;
};

std::vector<AccessibilityNode> decodeAccessibilityNodes(std::span<const uint8_t> nodes);

// One entry of a pop-up menu; identifier 0 is a separator (or cancel).
struct MenuEntry {
  int64_t id = 0;
  std::string label;
  bool enabled = false;
  bool checked = false;
};

std::vector<MenuEntry> decodeMenu(std::span<const uint8_t> items);

}  // namespace KivoHost
