// Empty bodies of the lifecycle steps whose areas are not built yet (see
// hooks.h).
#include "kivo/hooks.h"

namespace kivo {

std::shared_ptr<Menu> defaultMenu() { return nullptr; }
std::shared_ptr<platform::Menu> menuSnapshot(const std::shared_ptr<Menu>&) { return nullptr; }
void dispatchMenuItem(int, const std::shared_ptr<Window>&) {}
void stopFileWatches() {}
void saveWindowStates() {}
void forgetKeptState() {}
void writeKeptState() {}

}  // namespace kivo
