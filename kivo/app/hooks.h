// Steps of the application's lifecycle that belong to other areas of the
// core (locale, menus, clipboard, file watches, window state, theme,
// notifications, the modules, declarations). The application calls them and
// never includes those areas' headers: they sit above it. Each does nothing until its area is built;
// that area then defines the function in its own file and removes the empty
// body from hooks.cpp.
#pragma once

#include <memory>
#include <string>

#include "kivo/base/error.h"

namespace kivo {

class Menu;
class Window;

namespace platform {
struct Menu;
}

// Writes the script type declarations of the bound objects to path.
Error writeDeclarations(const std::string& path);

// Starts the locale machinery at Run.
void startLocale();
// A locale update reported by the system (posted by LocaleChanged).
void updateLocaleFromSystem();

// The menu built at ready when the product set none; may be null.
std::shared_ptr<Menu> defaultMenu();
// The snapshot of a menu that the backend receives; null for none.
std::shared_ptr<platform::Menu> menuSnapshot(const std::shared_ptr<Menu>& menu);
// Runs the menu item with this number, with the window as its argument.
void dispatchMenuItem(int id, const std::shared_ptr<Window>& window);
// The focused window, as menu dispatch wants it.
std::shared_ptr<Window> focusedWindow();

// Makes the platform keep the clipboard contents after the end.
void flushClipboard();
// finish: marks the clipboard stopped (the backend's clipboard is closed by
// finish itself).
void stopClipboard();
// finish: stops every file watch.
void stopFileWatches();
// finish: saves the window states.
void saveWindowStates();
// Ready, before the product hears of it: removes the temporary files that
// writes of the state files (window states, recent documents, kept state)
// left in the user-data directory when the process ended during one.
void removeStaleStateTemporaries();
// Whether `name` is the name such a write gives its temporary file.
bool isStateTemporary(std::string_view name);
// PowerEvent "resume" and "suspend": the state kept across a system end.
void forgetKeptState();
void writeKeptState();

// ThemeChanged, before and after the theme module's change: windows
// re-apply their colours and tell content windows; pages receive the new
// preferences.
void themeChangedWindows();
void themeChangedPages();

// Fires the click listeners of a known notification.
void notificationClicked(const std::string& id);

// The process-wide modules' share of the lifecycle (modules/modules_hooks.cpp):
// Run hands the theme's source to the platform, the application handler
// passes the platform's reports on, and the test reset clears them.
void startModules();
void displaysChanged();
void hotkeyBound(int id, const std::string& accelerator);
void hotkeyPressed(int id);
void networkChanged(bool online, bool metered);
void powerEvent(const std::string& name);
// ThemeChanged, between themeChangedWindows and themeChangedPages: the
// theme module's cached preferences are stale.
void themeChangedModules();
void resetModulesForTesting();

}  // namespace kivo
