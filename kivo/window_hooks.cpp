// Stand-ins for the seams of window_hooks.h, until their areas land.
#include "kivo/window_hooks.h"

#include <cstdlib>
#include <mutex>

#include "kivo/backend.h"
#include "kivo/page_internal.h"
#include "kivo/window_state.h"

namespace kivo {

shownLocale currentLocale() {
  // Until the catalogues land: the environment's override, else English.
  shownLocale l{"en", "ltr"};
  // An empty KIVO_LOCALE counts as unset, so the locale stays "en".
  if (const char* v = std::getenv("KIVO_LOCALE"); v != nullptr && *v != '\0') l.locale = v;
  // The direction is not derived from the locale: KIVO_LOCALE=ar alone gives "ar" with "ltr", and
  // any value other than exactly "rtl" keeps "ltr".
  if (const char* v = std::getenv("KIVO_DIRECTION"); v != nullptr && std::string(v) == "rtl") {
    l.dir = "rtl";
  }
  return l;
}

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
    // The returned copy is made under the lock, so a concurrent setDownloadsDir cannot change the
    // string halfway through.
    std::lock_guard<std::mutex> lock(downloadsMu);
    if (!downloadsOverride.empty()) return downloadsOverride;
  }
  const char* home = std::getenv("HOME");
  // HOME=/home/u gives /home/u/Downloads; an unset or empty HOME gives /tmp/Downloads. The path is
  // only built here, the folder is not created.
  return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/Downloads";
}

// Leaves the options exactly as the caller filled them.
void restoreWindowState(const std::string&, platform::WindowOptions&) {}
void trackWindowState(windowState&) {}
void saveWindowState(windowState&) {}

platform::ContextMenuResponse runContextMenu(const std::shared_ptr<windowState>&,
                                             const std::shared_ptr<platform::ContextMenu>&) {
  platform::ContextMenuResponse r;
  r.Default = true;
  return r;
}

void attachContent(windowState&) {}

void serveScheme(const std::shared_ptr<platform::SchemeRequest>& request) {
  // Without a responder there is no way to reply, so the request is dropped.
  if (!request || !request->Responder) return;
  request->Responder->Respond(404, {{"Content-Type", {"text/plain; charset=utf-8"}}});
  std::string body = "not found";
  request->Responder->Write(platform::Bytes(body.begin(), body.end()));
  request->Responder->Finish();
}

std::vector<std::string> servedSchemes() { return {"kivo"}; }
std::string devServerURL() { return {}; }

}  // namespace kivo
