// Stand-ins for the seams of window_hooks.h, until their areas land.
#include "kivo/window/window_hooks.h"

#include <string>

#include "kivo/app/backend.h"
#include "kivo/state/state.h"
#include "kivo/window/page_internal.h"
#include "kivo/window/window_state.h"

namespace kivo {

std::string downloadsDir() {
  // The application's "downloads" path: under the home the platform
  // reports (the app's container on the phone).
  Result<std::string> dir = appPath("downloads");
  return dir.ok() ? *dir : std::string();
}

// Window states and context menus: state_window.cpp.

std::string devServerURL() { return {}; }

}  // namespace kivo
