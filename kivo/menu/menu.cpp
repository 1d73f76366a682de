/*
 * Turns the program's menu items into prepared trees, numbers the items and keeps the platform's
 * menus in step with them. Preparing fills in role defaults, builds a menu for a submenu and links
 * items to their parents. Snapshots then copy the tree into platform structures under menuMu, and
 * these go to the backend after the lock is released. A click comes back as an item number, is
 * looked up in the registry, and runs the check change, the role and the click handler in that
 * order. Context menus start from the platform's own items and take the same path back.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/base/fatal.h"
#include "kivo/base/quote.h"
#include "kivo/app/hooks.h"
#include "kivo/internal/l10n/l10n.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/window/page_internal.h"
#include "kivo/state/state.h"

namespace kivo {

// Guards the registry, the prepared trees and the item fields that the setters change. It is not
// recursive, so code holding it must not call the public Menu and MenuItem methods that lock it.
// roleDefaults takes appState().mu while this is held; taking the two in the opposite order could
// deadlock.
std::mutex menuMu;

namespace {

// ---- registry (under menuMu) ----

struct registry {
  // The last number given out. It is raised before use, so the first item gets 1 and 0 is left to
  // mean "not registered".
  uint64_t counter = 0;
  // Weak, so the registry does not keep an item alive: once the menus and the program drop it, its
  // number finds nothing.
  std::unordered_map<uint64_t, std::weak_ptr<MenuItem>> items;
};
registry menuItems;

void registerItem(const std::shared_ptr<MenuItem>& it) {
  coreOf(*it).uid = ++menuItems.counter;
  menuItems.items[coreOf(*it).uid] = it;
  size_t n = menuItems.items.size();
  // Expired entries are swept when the size reaches a multiple of 256 above 256, that is at 512,
  // 768 and so on. This spreads the cost of the full scan over many registrations instead of
  // paying it for each new item.
  if (n > 256 && n % 256 == 0) {
    std::erase_if(menuItems.items, [](const auto& e) { return e.second.expired(); });
  }
}

// Roles that prepare hides. Their items stay in the tree with label and number, and the snapshot
// reports them as not visible.
const std::unordered_set<std::string> macOnlyRoles = {
    "about",        "hide",    "hideOthers",         "unhide", "front", "services", "startSpeaking",
    "stopSpeaking", "appMenu", "pasteAndMatchStyle", "window", "help",
};

struct roleInfo {
  // The message key looked up in the shown locale, not the text itself.
  const char* key;
  // The default accelerator; an empty string means the role brings none.
  const char* accel;
};
const std::unordered_map<std::string, roleInfo>& roleTable() {
  static const std::unordered_map<std::string, roleInfo> t = {
      {"undo", {"menuUndo", "CmdOrCtrl+Z"}},
      {"redo", {"menuRedo", "Shift+CmdOrCtrl+Z"}},
      {"cut", {"menuCut", "CmdOrCtrl+X"}},
      {"copy", {"menuCopy", "CmdOrCtrl+C"}},
      {"paste", {"menuPaste", "CmdOrCtrl+V"}},
      {"pasteAndMatchStyle", {"menuPasteAndMatchStyle", "Shift+Alt+CmdOrCtrl+V"}},
      {"delete", {"menuDelete", ""}},
      {"selectAll", {"menuSelectAll", "CmdOrCtrl+A"}},
      {"bold", {"menuBold", "CmdOrCtrl+B"}},
      {"italic", {"menuItalic", "CmdOrCtrl+I"}},
      {"underline", {"menuUnderline", "CmdOrCtrl+U"}},
      {"strikethrough", {"menuStrikethrough", "Shift+CmdOrCtrl+X"}},
      {"alignLeft", {"menuAlignLeft", "Ctrl+L"}},
      {"alignCenter", {"menuCenter", "Ctrl+E"}},
      {"alignRight", {"menuAlignRight", "Ctrl+R"}},
      {"reload", {"menuReload", "CmdOrCtrl+R"}},
      {"forceReload", {"menuForceReload", "Shift+CmdOrCtrl+R"}},
      {"toggleDevTools", {"menuToggleDevTools", "Ctrl+Shift+I"}},
      {"resetZoom", {"menuActualSize", "CmdOrCtrl+0"}},
      {"zoomIn", {"menuZoomIn", "CmdOrCtrl+Plus"}},
      {"zoomOut", {"menuZoomOut", "CmdOrCtrl+-"}},
      {"togglefullscreen", {"menuToggleFullScreen", "F11"}},
      {"minimize", {"menuMinimize", "CmdOrCtrl+M"}},
      {"zoom", {"menuZoom", ""}},
      {"close", {"menuCloseWindow", "CmdOrCtrl+W"}},
      {"quit", {"menuQuit", "Ctrl+Q"}},
      {"new", {"menuNew", "CmdOrCtrl+N"}},
      {"open", {"menuOpen", "CmdOrCtrl+O"}},
      {"save", {"menuSave", "CmdOrCtrl+S"}},
      {"saveAs", {"menuSaveAs", "Ctrl+Shift+S"}},
      {"revert", {"menuRevert", ""}},
      {"rename", {"menuRename", ""}},
      {"moveTo", {"menuMoveTo", ""}},
      {"duplicate", {"menuDuplicate", ""}},
      {"openRecent", {"menuOpenRecent", ""}},
      {"about", {"menuAbout", ""}},
      {"hide", {"menuHide", "Cmd+H"}},
      {"hideOthers", {"menuHideOthers", "Alt+Cmd+H"}},
      {"unhide", {"menuShowAll", ""}},
      {"front", {"menuBringAllToFront", ""}},
      {"services", {"menuServices", ""}},
      {"startSpeaking", {"menuStartSpeaking", ""}},
      {"stopSpeaking", {"menuStopSpeaking", ""}},
      {"help", {"menuHelp", ""}},
      {"fileMenu", {"menuFile", ""}},
      {"editMenu", {"menuEdit", ""}},
      {"viewMenu", {"menuView", ""}},
      {"formatMenu", {"menuFormat", ""}},
      {"window", {"menuWindow", ""}},
      {"windowMenu", {"menuWindow", ""}},
  };
  return t;
}

// Builds one entry of a role's submenu: "-" gives a separator, other text a bare role item whose
// label and accelerator are filled in when prepare reaches it.
std::shared_ptr<MenuItem> roleItem(const char* role) {
  auto it = std::make_shared<MenuItem>();
  if (role[0] == '-') {
    it->Type = "separator";
  } else {
    it->Role = role;
  }
  return it;
}

// The standard children of a role, or nullopt when the role has no submenu. The table's items are
// created anew on each call, so two "editMenu" items do not share children, and a SetLabel on one
// leaves the other alone.
std::optional<std::vector<std::shared_ptr<MenuItem>>> roleSubmenu(const std::string& role) {
  static const std::unordered_map<std::string, std::vector<const char*>> t = {
      {"appMenu", {"about", "-", "services", "-", "hide", "hideOthers", "unhide", "-", "quit"}},
      {"editMenu", {"undo", "redo", "-", "cut", "copy", "paste", "delete", "-", "selectAll"}},
      {"fileMenu", {"quit"}},
      {"viewMenu",
       {"reload", "forceReload", "toggleDevTools", "-", "resetZoom", "zoomIn", "zoomOut", "-",
        "togglefullscreen"}},
      {"formatMenu",
       {"bold", "italic", "underline", "strikethrough", "-", "alignLeft", "alignCenter",
        "alignRight"}},
      {"windowMenu", {"minimize", "close"}},
  };
  if (role == "openRecent") return recentMenuItems();
  auto f = t.find(role);
  if (f == t.end()) return std::nullopt;
  std::vector<std::shared_ptr<MenuItem>> out;
  for (const char* r : f->second) out.push_back(roleItem(r));
  return out;
}

// ---- preparing (under menuMu) ----

// Items on the submenu path being prepared (a cycle) and items already
// prepared by this call (a shared item is prepared once): each item is
// visited once, so a menu of any shape costs time linear in its size.
struct prepPass {
  std::unordered_set<const MenuItem*> onPath;
  std::unordered_set<const MenuItem*> done;
};

// Makes an item ready to be shown in menu m, then does the same for its children. The caller adds
// the item to m's list itself, which lets Append and Insert choose the place.
void prepare(const std::shared_ptr<Menu>& m, const std::shared_ptr<MenuItem>& it, prepPass& p) {
  // This test has to come before the one on done: an item on the path is in done as well, so the
  // other order would take a cycle for a shared item and let it through.
  if (p.onPath.count(it.get())) {
    Fatal("kivo: menu item " + Quote(it->Label.empty() ? it->ID : it->Label) +
          " contains itself through its submenu");
  }
  // Set even for an item this pass has already prepared, so an item placed in two menus points to
  // the one reached last. radioGroup and underDisabled follow this link.
  coreOf(*it).parent = m;
  if (!p.done.insert(it.get()).second) return;
  // An item prepared again, for example when appended to a second menu, keeps its number, so a
  // click on a menu already shown still finds it.
  if (coreOf(*it).uid == 0) registerItem(it);
  // Role defaults fill just the label, accelerator and submenu that the program left empty. An
  // item with Role "copy" and Label "Duplicate text" keeps that label and still gets CmdOrCtrl+C.
  if (!it->Role.empty()) {
    roleDefault d = roleDefaults(it->Role);
    if (it->Label.empty()) {
      it->Label = d.label;
      // Remembers that the label came from the role. relabelMenus compares against it to tell a
      // default label from one the program chose.
      coreOf(*it).roleLabel = d.label;
    }
    if (it->Accelerator.empty()) it->Accelerator = d.accelerator;
    if (!it->Submenu) it->Submenu = roleSubmenu(it->Role);
    if (macOnlyRoles.count(it->Role)) it->Hidden = true;
  }
  // Comes after the role step because a role may have supplied the submenu: a bare "editMenu" item
  // becomes "submenu", a bare "copy" item "normal".
  if (it->Type.empty()) it->Type = it->Submenu ? "submenu" : "normal";
  if (it->Submenu) {
    p.onPath.insert(it.get());
    // A new Menu is built from the Submenu list on each preparation and replaces the earlier one
    // at the end, so preparing an item twice does not double its children.
    auto sub = std::make_shared<Menu>();
    for (const auto& child : *it->Submenu) {
      if (!child) continue;
      prepare(sub, child, p);
      coreOf(*sub).items.push_back(child);
    }
    // Leaves the path but stays in done, so the same item may appear again beside this one without
    // being reported as a cycle.
    p.onPath.erase(it.get());
    // Together with the child's parent link this gives the way up: item, its menu, the item owning
    // that menu. A top-level menu has no owner, which ends the walk in underDisabled.
    coreOf(*sub).owner = it;
    coreOf(*it).sub = std::move(sub);
  }
}

std::vector<std::shared_ptr<MenuItem>> nonNull(const std::vector<std::shared_ptr<MenuItem>>& v) {
  std::vector<std::shared_ptr<MenuItem>> out;
  for (const auto& i : v)
    if (i) out.push_back(i);
  return out;
}

// ---- snapshots (under menuMu) ----

// A colour text as the window colours read it; none when blank or invalid.
std::shared_ptr<platform::Color> menuColor(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // An empty text passes this test too, since all_of is true for an empty range, so an unset
  // colour never reaches parseColor.
  if (std::all_of(text.begin(), text.end(), blank)) return nullptr;
  Result<Color> c = parseColor(text);
  if (!c.ok()) return nullptr;
  return std::make_shared<platform::Color>(platform::Color{c->R, c->G, c->B, c->A});
}

std::shared_ptr<platform::Menu> snapshotLocked(const Menu& m, bool underDisabled = false);

// Whether a submenu above the item is disabled (under menuMu): what is
// under a disabled submenu is disabled with it.
bool underDisabled(const MenuItem& it) {
  auto m = coreOf(it).parent.lock();
  // Bounded: a menu cannot contain itself, but a walk never trusts that.
  for (int depth = 0; m && depth < 256; depth++) {
    auto owner = coreOf(*m).owner.lock();
    if (!owner) return false;
    if (owner->Disabled) return true;
    m = coreOf(*owner).parent.lock();
  }
  return false;
}

// Text that matches none of the names, the empty string included, counts as a normal item.
platform::MenuItemType platformType(const std::string& t) {
  if (t == "radio") return platform::MenuItemType::Radio;
  if (t == "submenu") return platform::MenuItemType::Submenu;
  if (t == "checkbox") return platform::MenuItemType::Checkbox;
  if (t == "separator") return platform::MenuItemType::Separator;
  return platform::MenuItemType::Normal;
}

// Copies one item, with its whole submenu, into the platform form. The caller holds menuMu and
// passes in whether something above the item is disabled, which saves a climb for each item when a
// full menu is copied.
std::shared_ptr<platform::MenuItem> snapshotItem(const MenuItem& it, bool underDisabled) {
  auto s = std::make_shared<platform::MenuItem>();
  // The wire carries item numbers as int: an item past that range cannot
  // be reported back, so it is shown disabled rather than misrouted.
  bool fits = coreOf(it).uid <= static_cast<uint64_t>(INT_MAX);
  s->ID = fits ? static_cast<int>(coreOf(it).uid) : 0;
  s->Label = it.Label;
  s->Subtitle = it.Subtitle;
  s->Badge = it.Badge;
  s->BadgeAlign = it.BadgeAlign;
  s->BadgeShape = it.BadgeShape;
  s->KeepOpen = it.KeepOpen;
  s->Role = it.Role;
  s->Accelerator = it.Accelerator;
  s->Checked = it.Checked;
  s->ToolTip = it.ToolTip;
  s->BadgeColor = menuColor(it.BadgeColor);
  s->BadgeTextColor = menuColor(it.BadgeTextColor);
  s->Enabled = !it.Disabled && !underDisabled && fits;
  s->Visible = !it.Hidden;
  if (it.Icon) s->Icon = it.Icon->PlatformMenuIcon();
  // The platform's own number goes back with an item just when the program set no click handler on
  // it. With a handler the item counts as the program's own, and sameItems then sees the menu as
  // changed.
  if (coreOf(it).native != 0 && !it.Click) {
    s->Native = coreOf(it).native;
    s->Name = it.ID;
  }
  s->Type = platformType(it.Type);
  // Disabling reaches down through the copies and leaves the children's own flags alone. With a
  // disabled "File" over an enabled "Save", Save's copy has Enabled false; once File is enabled, a
  // new snapshot shows Save enabled again.
  if (coreOf(it).sub) s->Submenu = snapshotLocked(*coreOf(it).sub, underDisabled || it.Disabled);
  return s;
}

// An item alone (an update): its place says whether a submenu above it is
// disabled.
std::shared_ptr<platform::MenuItem> snapshotItem(const MenuItem& it) {
  return snapshotItem(it, underDisabled(it));
}

std::shared_ptr<platform::Menu> snapshotLocked(const Menu& m, bool underDisabled) {
  auto out = std::make_shared<platform::Menu>();
  for (const auto& it : coreOf(m).items) out->Items.push_back(snapshotItem(*it, underDisabled));
  return out;
}

// Under menuMu.
std::vector<std::shared_ptr<MenuItem>> radioGroup(const std::shared_ptr<MenuItem>& it) {
  auto parent = coreOf(*it).parent.lock();
  if (!parent) return {it};
  auto& v = coreOf(*parent).items;
  auto pos = std::find(v.begin(), v.end(), it);
  if (pos == v.end()) return {it};
  auto first = pos, last = pos;
  while (first != v.begin() && (*(first - 1))->Type == "radio") --first;
  while (last + 1 != v.end() && (*(last + 1))->Type == "radio") ++last;
  // last is the final member itself, so the range has to end one past it.
  return {first, last + 1};
}

bool appReady() {
  std::lock_guard lock(appState().mu);
  return appState().ready;
}

std::shared_ptr<Menu> appMenu() {
  std::lock_guard lock(appState().mu);
  return appState().menu;
}

// Changes one field of an item and tells the backend about it (and about
// the other members of a radio group whose check moved).
void update(MenuItem& item, const std::function<void()>& change, bool checking = false) {
  std::vector<std::shared_ptr<platform::MenuItem>> snaps;
  {
    std::lock_guard lock(menuMu);
    // Empty when the item is not owned by a shared_ptr; such an item is then handled without a
    // radio group.
    std::shared_ptr<MenuItem> self = item.weak_from_this().lock();
    bool radio = self && item.Type == "radio" && coreOf(item).parent.lock();
    std::vector<std::shared_ptr<MenuItem>> group;
    if (radio) group = radioGroup(self);
    // The whole group is cleared first and change() then sets the one item. With A checked,
    // checking B clears both and sets B. Unchecking a radio item passes checking as false and
    // leaves the others as they are.
    if (checking && radio) {
      for (auto& g : group) g->Checked = false;
    }
    change();
    // Number 0 means the item was never prepared, so it is in no menu the backend could know and
    // changing the fields is enough.
    if (coreOf(item).uid != 0) {
      snaps.push_back(snapshotItem(item));
      if (radio) {
        for (auto& g : group)
          if (g.get() != &item) snaps.push_back(snapshotItem(*g));
      }
    }
  }
  if (snaps.empty()) return;
  loop.post([snaps = std::move(snaps)] {
    for (const auto& s : snaps) backend()->UpdateMenuItem(s);
  });
}

// Context menus are marked transient by contextMenu. They are not installed anywhere, so a handler
// that edits one must not cause the application and window menus to be sent again.
void refreshIfNeeded(const Menu& m) {
  bool transient;
  {
    std::lock_guard lock(menuMu);
    transient = coreOf(m).transient;
  }
  if (!transient) refreshMenus();
}

}  // namespace

// ---- roles ----------------------------------------------------------------

roleDefault roleDefaults(const std::string& role) {
  std::string name;
  {
    std::lock_guard lock(appState().mu);
    name = appState().name;
  }
  if (role == "appMenu") return {name, ""};
  auto f = roleTable().find(role);
  if (f == roleTable().end()) return {role, ""};
  // Only the shown locale: computing one here could re-enter the locale
  // machinery, which relabels menus.
  auto shown = shownLocale();
  std::string locale = shown ? shown->locale : "";
  i18n::Args args;
  if (role == "about" || role == "hide") args["app"] = i18n::Value(name);
  return {l10n::Text(locale, f->second.key, args), f->second.accel};
}

const double zoomSteps[17] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                              1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// The next step above z, or the top step 5.0 when there is none: 1.0 gives 1.1. The 0.001 margin
// absorbs rounding, so a zoom reported as 1.0999 counts as 1.1 and goes to 1.25 instead of
// appearing stuck.
double zoomInFrom(double z) {
  for (double s : zoomSteps)
    if (s > z + 0.001) return s;
  return zoomSteps[16];
}

// The mirror of zoomInFrom, searched from the top: 1.0 gives 0.9, and 0.25 or less stays at 0.25.
double zoomOutFrom(double z) {
  for (int i = 16; i >= 0; --i)
    if (zoomSteps[i] < z - 0.001) return zoomSteps[i];
  return zoomSteps[0];
}

// ---- Menu -----------------------------------------------------------------

std::shared_ptr<Menu> NewMenu(const std::vector<std::shared_ptr<MenuItem>>& items) {
  auto m = std::make_shared<Menu>();
  std::lock_guard lock(menuMu);
  // One pass serves the whole list, so an item shared between two entries is prepared once.
  prepPass p;
  for (const auto& it : nonNull(items)) {
    prepare(m, it, p);
    coreOf(*m).items.push_back(it);
  }
  return m;
}

Menu::Menu() : core_(std::make_unique<menuCore>()) {}
Menu::~Menu() = default;

menuCore& coreOf(Menu& menu) { return *menu.core_; }
const menuCore& coreOf(const Menu& menu) { return *menu.core_; }

std::vector<std::shared_ptr<MenuItem>> Menu::Items() const {
  std::lock_guard lock(menuMu);
  return core_->items;
}

void Menu::Append(std::initializer_list<std::shared_ptr<MenuItem>> list) {
  Append(std::vector<std::shared_ptr<MenuItem>>(list));
}

void Menu::Append(const std::vector<std::shared_ptr<MenuItem>>& list) {
  {
    std::lock_guard lock(menuMu);
    prepPass p;
    // Needs the menu to be owned by a shared_ptr, as one from NewMenu is; otherwise this throws
    // std::bad_weak_ptr.
    auto self = shared_from_this();
    for (const auto& it : nonNull(list)) {
      prepare(self, it, p);
      core_->items.push_back(it);
    }
  }
  // Outside the block above because refreshIfNeeded locks menuMu again.
  refreshIfNeeded(*this);
}

void Menu::Insert(long index, const std::shared_ptr<MenuItem>& item) {
  if (!item) return;
  {
    std::lock_guard lock(menuMu);
    prepPass p;
    prepare(shared_from_this(), item, p);
    long n = static_cast<long>(core_->items.size());
    // An index out of range is moved to the nearest end: with three items, -5 inserts at the front
    // and 10 at the back.
    index = std::clamp(index, 0L, n);
    core_->items.insert(core_->items.begin() + index, item);
  }
  refreshIfNeeded(*this);
}

namespace {
void removeFrom(Menu& m, const std::unordered_set<std::string>& ids) {
  // Items without an ID are kept here, and the search goes on below the ones that remain. The
  // caller holds menuMu throughout, so the recursion does not lock.
  std::erase_if(coreOf(m).items, [&](const auto& it) { return !it->ID.empty() && ids.count(it->ID); });
  for (auto& it : coreOf(m).items)
    if (coreOf(*it).sub) removeFrom(*coreOf(*it).sub, ids);
}

// Searches in menu order, going into an item's submenu before its next sibling, so with duplicate
// IDs the first one met from the top wins.
std::shared_ptr<MenuItem> findID(const Menu& m, const std::string& id) {
  for (const auto& it : coreOf(m).items) {
    if (it->ID == id) return it;
    if (coreOf(*it).sub)
      if (auto f = findID(*coreOf(*it).sub, id)) return f;
  }
  return nullptr;
}
}  // namespace

void Menu::Remove(std::initializer_list<std::string> ids) {
  std::unordered_set<std::string> set;
  for (const auto& id : ids)
    if (!id.empty()) set.insert(id);
  {
    std::lock_guard lock(menuMu);
    removeFrom(*this, set);
  }
  refreshIfNeeded(*this);
}

std::shared_ptr<MenuItem> Menu::ItemByID(const std::string& id) const {
  std::lock_guard lock(menuMu);
  return findID(*this, id);
}

namespace {
void popup(Menu& m, const char* what, const std::shared_ptr<Window>& window,
           std::shared_ptr<platform::Point> at) {
  // Limited to the main thread, where a call before the application is initialized ends in this
  // error message.
  if (!appState().initialized && isMainThread()) {
    Fatal(std::string("kivo: ") + what +
          " called before App.Run; call it once the application is ready (App.WhenReady)");
  }
  std::shared_ptr<platform::Menu> snap;
  {
    std::lock_guard lock(menuMu);
    snap = snapshotLocked(m);
  }
  snap->RightToLeft = false;
  // The body uses locals by reference, so it relies on onMain returning after the body has run.
  // menuMu is already released here, since the main thread may be waiting for it in other menu
  // work.
  onMain([&] {
    std::shared_ptr<platform::Window> native;
    if (window) native = nativeWindowOf(window);
    backend()->PopupMenu(snap, native, at);
  });
}
}  // namespace

void Menu::Popup(const std::shared_ptr<Window>& window) {
  popup(*this, "Menu.Popup", window, nullptr);
}

void Menu::PopupAt(const std::shared_ptr<Window>& window, int x, int y) {
  popup(*this, "Menu.PopupAt", window, std::make_shared<platform::Point>(platform::Point{x, y}));
}

// ---- MenuItem -------------------------------------------------------------

MenuItem::MenuItem() : core_(std::make_unique<menuItemCore>()) {}
MenuItem::~MenuItem() = default;

menuItemCore& coreOf(MenuItem& item) { return *item.core_; }
const menuItemCore& coreOf(const MenuItem& item) { return *item.core_; }

void MenuItem::SetEnabled(bool on) {
  update(*this, [&] { Disabled = !on; });
}
void MenuItem::SetVisible(bool on) {
  update(*this, [&] { Hidden = !on; });
}
void MenuItem::SetChecked(bool on) {
  // The second argument asks update to clear the radio group first, which is wanted when checking
  // and not when unchecking.
  update(
      *this, [&] { Checked = on; }, on);
}
void MenuItem::SetLabel(std::string s) {
  // A label set here differs from the remembered role label, as a rule, and so survives a later
  // change of locale. Moving out of s is fine because update calls the function once, before it
  // returns.
  update(*this, [&] { Label = std::move(s); });
}
void MenuItem::SetBadge(std::string s) {
  update(*this, [&] { Badge = std::move(s); });
}
void MenuItem::SetBadgeAlign(std::string s) {
  update(*this, [&] { BadgeAlign = std::move(s); });
}
void MenuItem::SetBadgeShape(std::string s) {
  update(*this, [&] { BadgeShape = std::move(s); });
}
void MenuItem::SetBadgeColor(std::string s) {
  update(*this, [&] { BadgeColor = std::move(s); });
}
void MenuItem::SetBadgeTextColor(std::string s) {
  update(*this, [&] { BadgeTextColor = std::move(s); });
}
void MenuItem::SetAccelerator(std::string s) {
  update(*this, [&] { Accelerator = std::move(s); });
}
void MenuItem::SetSubtitle(std::string s) {
  update(*this, [&] { Subtitle = std::move(s); });
}
void MenuItem::SetIcon(std::shared_ptr<MenuIcon> icon) {
  update(*this, [&] { Icon = std::move(icon); });
}
bool MenuItem::IsEnabled() const {
  std::lock_guard lock(menuMu);
  return !Disabled;
}
bool MenuItem::IsVisible() const {
  std::lock_guard lock(menuMu);
  return !Hidden;
}
bool MenuItem::IsChecked() const {
  std::lock_guard lock(menuMu);
  return Checked;
}

// ---- registry, snapshots, refresh, relabel --------------------------------

std::shared_ptr<MenuItem> lookupMenuItem(uint64_t uid) {
  std::lock_guard lock(menuMu);
  auto f = menuItems.items.find(uid);
  // Null both for a number that was never given out and for an item that has since been destroyed,
  // as lock() then yields null.
  return f == menuItems.items.end() ? nullptr : f->second.lock();
}

size_t menuRegistrySize() {
  std::lock_guard lock(menuMu);
  return menuItems.items.size();
}

void setNextMenuUIDForTesting(uint64_t next) {
  std::lock_guard lock(menuMu);
  // registerItem raises the counter before using it, so the next new item gets exactly this
  // number.
  menuItems.counter = next - 1;
}

std::shared_ptr<platform::Menu> snapshotMenu(const std::shared_ptr<Menu>& menu) {
  if (!menu) return nullptr;
  std::lock_guard lock(menuMu);
  return snapshotLocked(*menu);
}

std::shared_ptr<platform::Menu> menuSnapshot(const std::shared_ptr<Menu>& menu) {
  return snapshotMenu(menu);
}

// Visits items in menu order, parents before their children. The lock is dropped around visit, so
// visit may lock menuMu itself, as updateRecentMenus does, and the copied list stays valid if
// visit edits the menu.
void walkMenu(const std::shared_ptr<Menu>& menu,
              const std::function<void(const std::shared_ptr<MenuItem>&)>& visit) {
  if (!menu) return;
  std::vector<std::shared_ptr<MenuItem>> list;
  {
    std::lock_guard lock(menuMu);
    list = coreOf(*menu).items;
  }
  for (const auto& it : list) {
    visit(it);
    std::shared_ptr<Menu> sub;
    {
      std::lock_guard lock(menuMu);
      // Read after the visit, so a submenu that visit replaced is the one walked.
      sub = coreOf(*it).sub;
    }
    walkMenu(sub, visit);
  }
}

namespace {
// Main task: every window menu to its platform window.
void installWindowMenus() {
  for (const auto& w : menuWindows()) {
    auto m = w->menu();
    if (m && w->hasNative()) w->setNativeMenu(snapshotMenu(m));
  }
}

// The application menu and every window menu to the backend.
void installMenus() {
  if (auto m = appMenu()) backend()->SetApplicationMenu(snapshotMenu(m));
  // Windows are the main task's: from another task their menus go by the
  // main loop.
  if (isMainThread()) {
    installWindowMenus();
  } else {
    loop.post(installWindowMenus);
  }
}
}  // namespace

void refreshMenus() {
  if (!appReady()) return;
  // The snapshots are taken when the posted task runs, so they include changes made between this
  // call and then.
  loop.post(installMenus);
}

void relabelMenus() {
  std::vector<std::shared_ptr<platform::MenuItem>> changed;
  {
    std::lock_guard lock(menuMu);
    for (auto& [uid, weak] : menuItems.items) {
      auto it = weak.lock();
      // Skips items whose label the program set or changed. "Copy" filled in from the role is
      // translated again, while "Copy cell" differs from roleLabel and stays.
      if (!it || it->Role.empty() || coreOf(*it).roleLabel.empty() || it->Label != coreOf(*it).roleLabel)
        continue;
      std::string label = roleDefaults(it->Role).label;
      if (label == it->Label) continue;
      it->Label = label;
      coreOf(*it).roleLabel = label;
      changed.push_back(snapshotItem(*it));
    }
  }
  // Before the application is ready the new labels are kept in the items and nothing is sent. The
  // lock has to be gone by here, because installMenus takes menuMu for its snapshots.
  if (changed.empty() || !appReady()) return;
  installMenus();
  for (const auto& s : changed) backend()->UpdateMenuItem(s);
}

void updateRecentMenus() {
  if (!appReady()) return;
  std::vector<std::shared_ptr<Menu>> menus;
  if (auto m = appMenu()) menus.push_back(m);
  for (const auto& w : menuWindows())
    if (auto m = w->menu()) menus.push_back(m);
  // Collected first and rebuilt afterwards, so the walk does not go into submenus that are being
  // replaced.
  std::vector<std::shared_ptr<MenuItem>> recent;
  for (const auto& m : menus) {
    walkMenu(m, [&](const std::shared_ptr<MenuItem>& it) {
      std::lock_guard lock(menuMu);
      if (it->Role == "openRecent") recent.push_back(it);
    });
  }
  if (recent.empty()) return;
  for (const auto& it : recent) {
    auto items = recentMenuItems();
    std::lock_guard lock(menuMu);
    it->Submenu = items;
    auto sub = std::make_shared<Menu>();
    prepPass p;
    // The item itself is not prepared again, so it is put on the path by hand; a child leading
    // back to it is then still caught as a cycle.
    p.onPath.insert(it.get());
    for (const auto& child : items) {
      prepare(sub, child, p);
      coreOf(*sub).items.push_back(child);
    }
    coreOf(*sub).owner = it;
    coreOf(*it).sub = std::move(sub);
  }
  refreshMenus();
}

std::shared_ptr<Menu> defaultMenu() {
  // Only a registered default document kind gives a default menu, and this
  // program registers none.
  return nullptr;
}

// ---- dispatch -------------------------------------------------------------

void performRole(const std::string& role, menuWindow* w) {
  if (role.empty()) return;
  // Handled before the window is looked at, since quitting must work without one. Posting it lets
  // the current click finish first.
  if (role == "quit") {
    loop.post([] { App.Quit(); });
    return;
  }
  static const std::unordered_set<std::string> documentRoles = {
      "new", "open", "save", "saveAs", "revert", "rename", "moveTo", "duplicate"};
  // No document kinds are registered, so nothing handles the document roles.
  if (documentRoles.count(role)) return;
  if (!w || !w->hasNative()) return;
  bool content = w->isContent();
  // Content windows ignore the reload and zoom roles; the editing and window roles below still
  // apply to them.
  if (content && (role == "reload" || role == "forceReload" || role == "zoomIn" ||
                  role == "zoomOut" || role == "resetZoom"))
    return;
  // With a connection the hook takes the place of the window's own developer tools, and the role
  // ends here even when no hook is set.
  if (role == "toggleDevTools" && w->hasConnection()) {
    if (auto hook = w->devToolsHook()) hook();
    return;
  }
  // Role names on the left, document.execCommand names on the right. They differ in places:
  // "alignCenter" runs "justifyCenter", and "strikethrough" needs the capital T of
  // "strikeThrough". Content windows get the role name through editCommand instead.
  static const std::unordered_map<std::string, std::string> commands = {
      {"undo", "undo"},
      {"redo", "redo"},
      {"cut", "cut"},
      {"copy", "copy"},
      {"paste", "paste"},
      {"delete", "delete"},
      {"selectAll", "selectAll"},
      {"pasteAndMatchStyle", "paste"},
      {"bold", "bold"},
      {"italic", "italic"},
      {"underline", "underline"},
      {"strikethrough", "strikeThrough"},
      {"alignLeft", "justifyLeft"},
      {"alignCenter", "justifyCenter"},
      {"alignRight", "justifyRight"},
  };
  if (auto c = commands.find(role); c != commands.end()) {
    if (content) {
      w->editCommand(role);
    } else {
      w->eval("document.execCommand(\"" + c->second + "\")");
    }
    return;
  }
  if (role == "reload") return w->reload(false);
  if (role == "forceReload") return w->reload(true);
  if (role == "zoomIn") return w->setZoom(zoomInFrom(w->zoom()));
  if (role == "zoomOut") return w->setZoom(zoomOutFrom(w->zoom()));
  if (role == "resetZoom") return w->setZoom(1);
  if (role == "toggleDevTools") {
    return w->isDevToolsOpened() ? w->closeDevTools() : w->openDevTools();
  }
  if (role == "togglefullscreen") return w->setFullScreen(!w->isFullScreen());
  if (role == "zoom") return w->isMaximized() ? w->unmaximize() : w->maximize();
  if (role == "minimize") return w->minimize();
  if (role == "close") return w->close();
}

void clickMenuItem(uint64_t uid, const std::shared_ptr<Window>& window, menuWindow* mw) {
  auto it = lookupMenuItem(uid);
  if (!it) return;
  std::string type, role;
  bool checked;
  // Type, role, check and handler are copied under the lock and used after it, because SetChecked
  // locks menuMu again and the handler may call any menu method.
  MenuItem::ClickFunc click;
  {
    std::lock_guard lock(menuMu);
    // A disabled item, or one under a disabled submenu, does nothing
    // whatever the host reports.
    if (it->Disabled || underDisabled(*it)) return;
    type = it->Type;
    role = it->Role;
    checked = it->Checked;
    click = it->Click;
  }
  // A click on a radio item checks it even if it was checked already, while a checkbox flips. Both
  // happen before the handler runs, so the handler reads the new state from IsChecked.
  if (type == "radio") it->SetChecked(true);
  if (type == "checkbox") it->SetChecked(!checked);
  performRole(role, mw);
  if (click) {
    // The handler gets the window that clickWindow names, if there is one, and otherwise the
    // window the click was reported for.
    std::shared_ptr<Window> target = window;
    if (window && mw) {
      if (auto host = mw->clickWindow()) target = host;
    }
    click(it, target);
  }
}

void dispatchMenuItem(int id, const std::shared_ptr<Window>& window) {
  // The wire's int: nothing below 1 was ever issued.
  if (id <= 0) return;
  auto mw = window ? menuWindowOf(window) : nullptr;
  clickMenuItem(static_cast<uint64_t>(id), window, mw.get());
}

// ---- context menus --------------------------------------------------------

namespace {
// Turns platform items into menu items and keeps the native number and name, so snapshotItem can
// hand them back. onPath holds just the items above the current one: an item used in two places is
// converted twice, one inside itself is an error.
void convert(const std::vector<std::shared_ptr<platform::MenuItem>>& in,
             std::vector<std::shared_ptr<MenuItem>>& out,
             std::unordered_set<const platform::MenuItem*>& onPath) {
  for (const auto& p : in) {
    if (!p) continue;
    if (!onPath.insert(p.get()).second) {
      Fatal("kivo: platform menu item " + Quote(p->Label) + " contains itself through its submenu");
    }
    auto it = std::make_shared<MenuItem>();
    it->ID = p->Name;
    it->Label = p->Label;
    it->Accelerator = p->Accelerator;
    it->Disabled = !p->Enabled;
    it->Hidden = !p->Visible;
    it->Checked = p->Checked;
    coreOf(*it).native = p->Native;
    switch (p->Type) {
      case platform::MenuItemType::Separator:
        it->Type = "separator";
        break;
      case platform::MenuItemType::Checkbox:
        it->Type = "checkbox";
        break;
      case platform::MenuItemType::Radio:
        it->Type = "radio";
        break;
      default:
        it->Type = "normal";
        break;
    }
    // The presence of a submenu decides over the reported type. An item typed as a submenu but
    // without one stays "normal" from the switch above.
    if (p->Submenu) {
      it->Type = "submenu";
      std::vector<std::shared_ptr<MenuItem>> sub;
      convert(p->Submenu->Items, sub, onPath);
      it->Submenu = std::move(sub);
    }
    onPath.erase(p.get());
    out.push_back(std::move(it));
  }
}

// Like convert, but for items whose choice is reported through pick: the platform ID goes into the
// click handler, and no native number is kept. A submenu without content stays an empty submenu
// here.
void convertContent(const std::vector<std::shared_ptr<platform::MenuItem>>& in,
                    std::vector<std::shared_ptr<MenuItem>>& out,
                    std::unordered_set<const platform::MenuItem*>& onPath,
                    const std::shared_ptr<std::function<void(int)>>& pick) {
  for (const auto& p : in) {
    if (!p) continue;
    if (!onPath.insert(p.get()).second) {
      Fatal("kivo: platform menu item " + Quote(p->Label) + " contains itself through its submenu");
    }
    auto it = std::make_shared<MenuItem>();
    it->Label = p->Label;
    it->Accelerator = p->Accelerator;
    it->Disabled = !p->Enabled;
    it->Hidden = !p->Visible;
    it->Checked = p->Checked;
    if (p->Icon) it->Icon = std::make_shared<MenuIcon>(MenuIcon{p->Icon});
    switch (p->Type) {
      case platform::MenuItemType::Separator:
        it->Type = "separator";
        break;
      case platform::MenuItemType::Checkbox:
        it->Type = "checkbox";
        break;
      case platform::MenuItemType::Radio:
        it->Type = "radio";
        break;
      case platform::MenuItemType::Submenu: {
        it->Type = "submenu";
        std::vector<std::shared_ptr<MenuItem>> sub;
        if (p->Submenu) convertContent(p->Submenu->Items, sub, onPath, pick);
        it->Submenu = std::move(sub);
        break;
      }
      default:
        break;  // preparing makes it "normal"
    }
    int id = p->ID;
    // The handlers share one pick function through the shared_ptr and may outlive the call that
    // built the menu. id is copied because p belongs to the platform's menu.
    it->Click = [pick, id](const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>&) {
      if (*pick) (*pick)(id);
    };
    onPath.erase(p.get());
    out.push_back(std::move(it));
  }
}

// Keeps the first use of each native number. This level is finished before going deeper, so with
// 5, 7, 5 at the top the second 5 goes, and a 7 inside a submenu goes as well. Items numbered 0
// are the program's own and may repeat.
void onceEachIn(platform::Menu& m, std::unordered_set<int>& seen) {
  std::erase_if(m.Items, [&](const auto& it) {
    return !it || (it->Native != 0 && !seen.insert(it->Native).second);
  });
  for (auto& it : m.Items)
    if (it->Submenu) onceEachIn(*it->Submenu, seen);
}
}  // namespace

std::vector<std::shared_ptr<MenuItem>> contextItems(
    const std::vector<std::shared_ptr<platform::MenuItem>>& items) {
  std::vector<std::shared_ptr<MenuItem>> out;
  std::unordered_set<const platform::MenuItem*> onPath;
  convert(items, out, onPath);
  return out;
}

std::vector<std::shared_ptr<MenuItem>> contentMenuItems(const platform::Menu& menu,
                                                        std::function<void(int)> pick) {
  std::vector<std::shared_ptr<MenuItem>> out;
  std::unordered_set<const platform::MenuItem*> onPath;
  convertContent(menu.Items, out, onPath,
                 std::make_shared<std::function<void(int)>>(std::move(pick)));
  return out;
}

void onceEach(platform::Menu& m) {
  std::unordered_set<int> seen;
  onceEachIn(m, seen);
}

// Tells whether the menu to show still equals the one the platform offered, in order and content.
// An item with native number 0 makes them differ, and so does a hidden one, since the platform's
// own menu would show it.
bool sameItems(const std::vector<std::shared_ptr<platform::MenuItem>>& a,
               const std::vector<std::shared_ptr<platform::MenuItem>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) return false;
    const auto& s = *a[i];
    const auto& r = *b[i];
    if (s.Native == 0 || s.Native != r.Native || !s.Visible || s.Label != r.Label ||
        s.Enabled != r.Enabled || s.Checked != r.Checked || s.Accelerator != r.Accelerator)
      return false;
    if (bool(s.Submenu) != bool(r.Submenu)) return false;
    if (s.Submenu && !sameItems(s.Submenu->Items, r.Submenu->Items)) return false;
  }
  return true;
}

platform::ContextMenuResponse contextMenu(contextFlow& flow, const platform::ContextMenu& req) {
  platform::ContextMenuTarget t = req.Target;
  if (flow.stored && !req.Complete) {
    const storedTarget& st = *flow.stored;
    // A request made without the pointer has no position to compare, so the stored target is taken
    // as it is.
    bool belongs = !req.Pointer;
    if (req.Pointer) {
      double z = flow.zoom > 0 ? flow.zoom : 1;
      double m = std::max(z, 1.0);
      // Stored positions are scaled by the zoom and may be off by 2, or by twice the zoom above 1.
      // At zoom 2 a stored X of 100 becomes 200 and matches a request at 203; at zoom 1, 100 and
      // 103 do not match.
      belongs = std::fabs(z * st.X - req.X) <= 2 * m && std::fabs(z * st.Y - req.Y) <= 2 * m;
    }
    if (belongs) {
      for (auto f : {&platform::ContextMenuTarget::LinkURL, &platform::ContextMenuTarget::LinkText,
                     &platform::ContextMenuTarget::ImageURL, &platform::ContextMenuTarget::MediaURL,
                     &platform::ContextMenuTarget::SelectionText}) {
        // What the request itself reports wins; the stored target just fills the gaps.
        if ((t.*f).empty()) t.*f = st.target.*f;
      }
      t.Editable = t.Editable || st.target.Editable;
    }
  }
  // Dropped whether it was used or not, so it cannot be applied to a later request. This must
  // follow the block above, where st refers into it.
  flow.stored.reset();
  auto menu = NewMenu(contextItems(req.Items));
  {
    std::lock_guard lock(menuMu);
    // Set before the event fires, so that a handler's Append or Remove on this menu does not
    // refresh the installed menus.
    coreOf(*menu).transient = true;
  }
  ContextMenuEvent ev;
  ev.LinkURL = t.LinkURL;
  ev.LinkText = t.LinkText;
  ev.ImageURL = t.ImageURL;
  ev.MediaURL = t.MediaURL;
  ev.SelectionText = t.SelectionText;
  ev.Editable = t.Editable;
  ev.FrameURL = t.FrameURL;
  ev.Menu = menu;
  // Runs without menuMu, as handlers may edit the menu. From here on ev.Menu is used and not menu,
  // because a handler may have put another one in its place or cleared it.
  if (flow.fire) flow.fire(ev);
  if (ev.DefaultPrevented() || !ev.Menu) return {false, nullptr};
  // The registry holds items weakly, so a later click finds them only if something still owns the
  // menu after this function returns. keep receives it for that, before the snapshot goes out.
  if (flow.keep) flow.keep(ev.Menu);
  auto snap = snapshotMenu(ev.Menu);
  onceEach(*snap);
  // An unchanged menu is answered with true and no menu, a changed one with false and its
  // snapshot, a prevented one with false and none. The comparison comes before the separators are
  // tidied, so tidying alone cannot make a menu count as changed.
  if (sameItems(snap->Items, req.Items)) return {true, nullptr};
  snap->TidySeparators();
  return {false, snap};
}

}  // namespace kivo
