// The menu machinery behind Menu and MenuItem.
//
// Lock order: menuMu, then the application's mutex, then the locale and
// catalogue locks. Role labels are computed under menuMu and read the
// application's name and the shown locale, so nothing may take menuMu
// while it holds one of the later locks. menuMu is never held while the
// backend, a click function or a listener runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/include/kivo/events.h"
#include "kivo/include/kivo/menu.h"
#include "kivo/internal/platform/menu.h"
#include "kivo/internal/platform/page.h"
#include "kivo/internal/platform/platform.h"

namespace kivo {

extern std::mutex menuMu;

// The core's bookkeeping of an item, under menuMu.
struct menuItemCore {
  uint64_t uid = 0;  // 0 until first placed in a menu
  std::weak_ptr<Menu> parent;
  std::shared_ptr<Menu> sub;
  std::string roleLabel;
  int native = 0;
};
menuItemCore& coreOf(MenuItem& item);
const menuItemCore& coreOf(const MenuItem& item);

// A menu's items and whether it is a transient one (a pop-up's), under
// menuMu.
struct menuCore {
  std::vector<std::shared_ptr<MenuItem>> items;
  bool transient = false;
  std::weak_ptr<MenuItem> owner;  // the item whose submenu this is, if any
};
menuCore& coreOf(Menu& menu);
const menuCore& coreOf(const Menu& menu);

// What menus need of a window; the window model implements it.
class menuWindow {
 public:
  virtual ~menuWindow() = default;
  virtual bool hasNative() = 0;
  // The window shows core-drawn content / has a content connection.
  virtual bool isContent() = 0;
  virtual bool hasConnection() = 0;
  // The content's dev-tools hook; empty when it set none.
  virtual std::function<void()> devToolsHook() = 0;
  // Hands a kind-18 surface event (an editing command) to the content.
  virtual void editCommand(const std::string& name) = 0;
  virtual void eval(const std::string& script) = 0;
  virtual void reload(bool ignoreCache) = 0;
  virtual double zoom() = 0;
  // Sets the zoom and runs the window's zoom reaction.
  virtual void setZoom(double z) = 0;
  virtual bool isDevToolsOpened() = 0;
  virtual void openDevTools() = 0;
  virtual void closeDevTools() = 0;
  virtual bool isFullScreen() = 0;
  virtual void setFullScreen(bool on) = 0;
  virtual bool isMaximized() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void minimize() = 0;
  // The preventable close of the window (its host window for a web view).
  virtual void close() = 0;
  // The window a click function receives (a web view's host window).
  virtual std::shared_ptr<Window> clickWindow() = 0;
  // The window's own menu, and handing a snapshot to its platform window.
  virtual std::shared_ptr<Menu> menu() = 0;
  virtual void setNativeMenu(std::shared_ptr<platform::Menu> snapshot) = 0;
};

// The core's windows (menu_window.cpp), main task only.
std::shared_ptr<menuWindow> menuWindowOf(const std::shared_ptr<Window>& window);
std::vector<std::shared_ptr<menuWindow>> menuWindows();
std::shared_ptr<platform::Window> nativeWindowOf(const std::shared_ptr<Window>& window);

// The registry.
std::shared_ptr<MenuItem> lookupMenuItem(uint64_t uid);
size_t menuRegistrySize();
// The zoom levels of the zoom roles.
extern const double zoomSteps[17];
double zoomInFrom(double z);
double zoomOutFrom(double z);

// The default label and accelerator of a role, in the shown locale.
struct roleDefault {
  std::string label;
  std::string accelerator;
};
roleDefault roleDefaults(const std::string& role);

std::shared_ptr<platform::Menu> snapshotMenu(const std::shared_ptr<Menu>& menu);
void refreshMenus();
void relabelMenus();
// Depth first, an item before its submenu; the visitor runs unlocked.
void walkMenu(const std::shared_ptr<Menu>& menu,
              const std::function<void(const std::shared_ptr<MenuItem>&)>& visit);

void performRole(const std::string& role, menuWindow* window);
// Dispatches a pick: toggles radio and checkbox items, runs the role, then
// the click function with window (or the window's click window).
void clickMenuItem(uint64_t uid, const std::shared_ptr<Window>& window, menuWindow* mw);

// The context-menu flow for a window. stored is the page-reported target
// with its page point (taken and cleared by the flow); zoom is the page
// zoom; fire runs the listeners. keep receives the menu that is shown.
struct storedTarget {
  platform::ContextMenuTarget target;
  double X = 0;
  double Y = 0;
};
struct contextFlow {
  std::shared_ptr<storedTarget> stored;
  double zoom = 1;
  std::function<void(ContextMenuEvent&)> fire;
  std::function<void(std::shared_ptr<Menu>)> keep;
};
platform::ContextMenuResponse contextMenu(contextFlow& flow, const platform::ContextMenu& request);

// Platform items turned into menu items (context menus and content pop-ups).
std::vector<std::shared_ptr<MenuItem>> contextItems(
    const std::vector<std::shared_ptr<platform::MenuItem>>& items);
// A content's pop-up menu as menu items: each click calls pick with the
// platform item's ID. The menu to pop up is NewMenu of the result.
std::vector<std::shared_ptr<MenuItem>> contentMenuItems(const platform::Menu& menu,
                                                        std::function<void(int)> pick);
// Removes items whose platform action appeared before, depth first.
void onceEach(platform::Menu& m);
bool sameItems(const std::vector<std::shared_ptr<platform::MenuItem>>& a,
               const std::vector<std::shared_ptr<platform::MenuItem>>& b);

// For tests: the number the next registration takes.
void setNextMenuUIDForTesting(uint64_t next);

}  // namespace kivo
