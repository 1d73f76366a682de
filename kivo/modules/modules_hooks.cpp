// The modules' share of the application's lifecycle (kivo/app/hooks.h): the
// application calls these and sees none of the modules.
#include "kivo/app/hooks.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"

namespace kivo {

void startModules() { themeState().apply(); }

void displaysChanged() { screenState().changed(); }

void hotkeyBound(int id, const std::string& accelerator) { globalShortcutState().bound(id, accelerator); }

void hotkeyPressed(int id) { globalShortcutState().pressed(id); }

void networkChanged(bool online, bool metered) { networkState().changed(online, metered); }

void powerEvent(const std::string& name) { powerState().event(name); }

void themeChangedModules() { themeState().changed(); }

void resetModulesForTesting() {
  systemBarsState().reset();
  screenState().reset();
  themeState().reset();
  clipboardState().reset();
  globalShortcutState().reset();
  networkState().reset();
  powerState().reset();
  protocolState().reset();
}

}  // namespace kivo
