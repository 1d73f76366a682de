// Menus: the snapshot form the core hands to the backend.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

enum class MenuItemType : uint8_t {
  Normal = 0,
  Separator = 1,
  Submenu = 2,
  Checkbox = 3,
  Radio = 4,
};

struct MenuIcon {
  Bytes PNG;
  bool Template = false;  // a monochrome template image
  // The platform image made from PNG, kept so each icon is converted once.
  std::any native;
  bool made = false;

  // The cached platform image; the first call makes it with make().
  const std::any& Native(const std::function<std::any()>& make);
};

struct MenuItem;

struct Menu {
  std::vector<std::shared_ptr<MenuItem>> Items;
  bool RightToLeft = false;

  // Drops separators that lead, trail or repeat among the visible items,
  // submenus first. Hidden items stay and do not count.
  void TidySeparators();
  // Replaces every item with item's ID, anywhere in the tree, by a fresh
  // copy of item.
  void Apply(const MenuItem& item);
};

struct MenuItem {
  int ID = 0;  // the core's item number, reported back on a click
  MenuItemType Type = MenuItemType::Normal;
  std::string Label;
  std::string Subtitle;
  std::string Badge;
  platform::BadgeAlignment BadgeAlign;
  platform::BadgeShape BadgeShape;
  std::shared_ptr<Color> BadgeColor;
  std::shared_ptr<Color> BadgeTextColor;
  bool KeepOpen = false;
  std::string Role;
  std::string Accelerator;
  bool Enabled = false;
  bool Visible = false;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<MenuIcon> Icon;
  std::shared_ptr<Color> IconColor;
  std::shared_ptr<Menu> Submenu;
  int Native = 0;    // a platform action number, for items without a click function
  std::string Name;  // the item's string identifier, sent with Native

  // For platforms whose menus cannot show subtitles and badges themselves.
  std::string LabelWithSubtitle() const;
  std::string LabelWithBadge() const;
  std::string LabelWithSubtitleAndBadge() const;
};

}  // namespace kivo::platform
