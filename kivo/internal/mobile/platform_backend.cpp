// Makes the mobile backend the one App.Run uses in every program linked with
// the mobile library, whether a host starts the core or not: without a host
// the backend has no transport and Init says that the app runs outside its
// host. This file is linked into the program itself (see CMakeLists.txt):
// inside the archive nothing refers to it and the linker would drop it.
#include "kivo/app/backend.h"
#include "kivo/internal/mobile/backend.h"

namespace {

const bool registered = [] {
  kivo::SetPlatformBackend([] { return kivo::mobile::Backend::New(); });
  return true;
}();

}  // namespace
