// Stand-ins for the seams of window_hooks.h, until their areas land.
#include "kivo/window/window_hooks.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "kivo/app/backend.h"
#include "kivo/window/page_internal.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {
std::mutex downloadsMu;
std::string downloadsOverride;
}  // namespace

void setDownloadsDir(std::string dir) {
  std::lock_guard<std::mutex> lock(downloadsMu);
  downloadsOverride = std::move(dir);
}

std::string downloadsDir() {
  {
    std::lock_guard<std::mutex> lock(downloadsMu);
    if (!downloadsOverride.empty()) return downloadsOverride;
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/Downloads";
}

// Window states and context menus: state_window.cpp.

std::string devServerURL() { return {}; }

}  // namespace kivo
