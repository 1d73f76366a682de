// The modules' share of the application's lifecycle (kivo/app/hooks.h): the
// application calls these and sees none of the modules.
#include "kivo/app/hooks.h"
#include "kivo/modules.h"

namespace kivo {

void startModules() { Theme.apply(); }

void displaysChanged() { Screen.changed(); }

void hotkeyBound(int id, const std::string& accelerator) { GlobalShortcut.bound(id, accelerator); }

void hotkeyPressed(int id) { GlobalShortcut.pressed(id); }

void networkChanged(bool online, bool metered) { Network.changed(online, metered); }

void powerEvent(const std::string& name) { Power.event(name); }

void themeChangedModules() { Theme.changed(); }

void resetModulesForTesting() {
  SystemBars.reset();
  Screen.reset();
  Theme.reset();
  Clipboard.reset();
  GlobalShortcut.reset();
  Network.reset();
  Power.reset();
  Protocol.reset();
}

}  // namespace kivo
