// Encodings carried inside a bytes field of a message: the embedded views of
// PlaceViews, the accessibility tree of AccessibilityTreeReply and the menu of
// PopupMenu. None has a count in front; each is a run of entries up to the
// end of its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kivo/base/result.h"
#include "kivo/internal/mobile/wire/codec.h"

namespace kivo::mobile::wire {

struct Box {
  double X = 0, Y = 0, Width = 0, Height = 0;
};

// One embedded native view of a surface: where it goes, what of it shows and
// which parts the surface draws over it.
struct PlaceView {
  int64_t ID = 0;
  Box Frame;
  Box Clip;
  std::vector<Box> Covers;
};

// The Places field of PlaceViews: per view its ID, frame, clip, the number
// of covers and the covers.
ByteVec EncodePlaces(std::span<const PlaceView> views);

// One node of a surface's accessibility tree. Min, Now and Max describe a
// ranged control and travel only through the value text (below).
struct AccessNode {
  int64_t ID = 0;
  int64_t Parent = 0;  // 0 for a root or an unknown parent
  int64_t Role = 0;
  std::string Label;
  std::string Value;
  std::string Description;
  Box Bounds;
  int64_t State = 0;
  int64_t Actions = 0;
  int64_t Level = 0;
  double Min = 0, Now = 0, Max = 0;
};

// The value text sent for a node: a ranged role (7, 8, 34, 35) with no value
// text of its own and a usable range says where it stands, as a rounded
// percentage ("50%"); every other node sends its Value as it is.
std::string AccessValueText(const AccessNode& n);

// The nodes field of AccessibilityTreeReply; no nodes give empty bytes (the
// surface has no tree yet).
ByteVec EncodeAccessNodes(std::span<const AccessNode> nodes);

// A menu as the pop-up encoding needs it; the platform menu record is turned
// into this by its caller.
struct MenuItemDesc;
struct MenuDesc {
  std::vector<MenuItemDesc> Items;
};
struct MenuItemDesc {
  int64_t ID = 0;  // 0 is reserved for cancel
  std::string Label;
  bool Separator = false;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  std::shared_ptr<const MenuDesc> Submenu;  // null when the item has none
};

// " › ": the separator between a submenu's label and its items' labels.
inline constexpr std::string_view kSubmenuJoin = " \xE2\x80\xBA ";

// The Items field of PopupMenu: the menu walked depth-first. Hidden items are
// left out with all under them; a submenu item has no entry of its own and
// prefixes its label and " › " to its items'; a separator is four zero bytes
// (identifier 0, empty label, disabled, unchecked); every other item is its
// zig-zag ID, its prefixed label, an enabled byte and a checked byte.
//
// A menu that appears inside itself is refused ("kivo: the menu contains
// itself"), as is one nested deeper than kMenuDepthMax or one whose walk
// passes more than kMenuItemsMax items (a submenu shared in many places
// counts each time); the walk stops at the first of these, so it takes time
// linear in the menu's size.
Result<ByteVec> EncodeMenu(const MenuDesc& menu);

inline constexpr size_t kMenuDepthMax = 64;
inline constexpr size_t kMenuItemsMax = 65536;

}  // namespace kivo::mobile::wire
