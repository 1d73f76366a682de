// Menus the product builds: items with roles, pop-ups, context menus.
//
// Menus may be built and changed from any task. Once an item is in a menu
// its fields belong to the menu lock: change them through the setters. The
// core's bookkeeping of items and menus is its own (kivo/menu/menu_internal.h).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

class Window;
class Menu;

namespace platform {
struct MenuIcon;
}

using MenuItemType = std::string;  // "normal", "separator", "submenu", "checkbox", "radio"
using MenuRole = std::string;
using BadgeAlignment = std::string;
using BadgeShape = std::string;

// Wraps a platform icon (PNG bytes and a template flag).
struct MenuIcon {
  std::shared_ptr<platform::MenuIcon> icon;
  std::shared_ptr<platform::MenuIcon> PlatformMenuIcon() const { return icon; }
};

struct menuItemCore;
struct menuCore;

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  MenuItem();
  ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  using ClickFunc =
      std::function<void(const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>&)>;

  std::string ID;
  std::string Label;
  MenuItemType Type;
  MenuRole Role;
  std::string Accelerator;
  bool Disabled = false;
  bool Hidden = false;
  bool Checked = false;
  bool KeepOpen = false;
  std::string ToolTip;
  std::shared_ptr<MenuIcon> Icon;
  std::string Subtitle;
  std::string Badge;
  std::string BadgeAlign;  // a BadgeAlignment
  std::string BadgeShape;  // a BadgeShape
  std::string BadgeColor;
  std::string BadgeTextColor;
  // Absent (not merely empty) when the item has no submenu.
  std::optional<std::vector<std::shared_ptr<MenuItem>>> Submenu;
  ClickFunc Click;

  void SetEnabled(bool on);
  void SetVisible(bool on);
  void SetChecked(bool on);
  void SetLabel(std::string s);
  void SetBadge(std::string s);
  void SetBadgeAlign(std::string s);
  void SetBadgeShape(std::string s);
  void SetBadgeColor(std::string s);
  void SetBadgeTextColor(std::string s);
  void SetAccelerator(std::string s);
  void SetSubtitle(std::string s);
  void SetIcon(std::shared_ptr<MenuIcon> icon);
  bool IsEnabled() const;
  bool IsVisible() const;
  bool IsChecked() const;


 private:
  friend menuItemCore& coreOf(MenuItem& item);
  friend const menuItemCore& coreOf(const MenuItem& item);
  std::unique_ptr<menuItemCore> core_;
};

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  Menu();
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  std::vector<std::shared_ptr<MenuItem>> Items() const;
  void Append(std::initializer_list<std::shared_ptr<MenuItem>> items);
  void Append(const std::vector<std::shared_ptr<MenuItem>>& items);
  void Insert(long index, const std::shared_ptr<MenuItem>& item);
  void Remove(std::initializer_list<std::string> ids);
  std::shared_ptr<MenuItem> ItemByID(const std::string& id) const;
  void Popup(const std::shared_ptr<Window>& window);
  void PopupAt(const std::shared_ptr<Window>& window, int x, int y);


 private:
  friend menuCore& coreOf(Menu& menu);
  friend const menuCore& coreOf(const Menu& menu);
  std::unique_ptr<menuCore> core_;
};

std::shared_ptr<Menu> NewMenu(const std::vector<std::shared_ptr<MenuItem>>& items);
inline std::shared_ptr<Menu> NewMenu(std::initializer_list<std::shared_ptr<MenuItem>> items) {
  return NewMenu(std::vector<std::shared_ptr<MenuItem>>(items));
}

}  // namespace kivo
