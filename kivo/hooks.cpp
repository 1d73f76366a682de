// Empty bodies of the lifecycle steps whose areas are not built yet (see
// hooks.h).
#include "kivo/hooks.h"
#include "kivo/menu_internal.h"

namespace kivo {

void stopFileWatches() {}
// The window model answers these once windows exist.
std::shared_ptr<menuWindow> menuWindowOf(const std::shared_ptr<Window>&) { return nullptr; }
std::vector<std::shared_ptr<menuWindow>> menuWindows() { return {}; }
std::shared_ptr<platform::Window> nativeWindowOf(const std::shared_ptr<Window>&) { return nullptr; }

}  // namespace kivo
