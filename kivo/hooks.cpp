// Empty bodies of the lifecycle steps whose areas are not built yet (see
// hooks.h).
#include "kivo/hooks.h"

namespace kivo {

// Until the generator exists, asking for declarations must not look like it
// wrote them.
Error writeDeclarations(const std::string& path) {
  return Error::New("kivo: script type declarations cannot be generated yet; " + path +
                    " was not written");
}
void startLocale() {}
void updateLocaleFromSystem() {}
std::shared_ptr<Menu> defaultMenu() { return nullptr; }
std::shared_ptr<platform::Menu> menuSnapshot(const std::shared_ptr<Menu>&) { return nullptr; }
void dispatchMenuItem(int, const std::shared_ptr<Window>&) {}
std::shared_ptr<Window> focusedWindow() { return nullptr; }
void stopFileWatches() {}
void saveWindowStates() {}
void forgetKeptState() {}
void writeKeptState() {}
void themeChangedWindows() {}
void themeChangedPages() {}

}  // namespace kivo
