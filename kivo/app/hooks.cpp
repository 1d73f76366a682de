// Empty bodies of the lifecycle steps whose areas are not built yet (see
// hooks.h).
#include "kivo/app/hooks.h"

namespace kivo {

void stopFileWatches() {}

}  // namespace kivo
