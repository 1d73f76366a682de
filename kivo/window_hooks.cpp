// Stand-ins for the seams of window_hooks.h, until their areas land.
#include "kivo/window_hooks.h"

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "kivo/backend.h"
#include "kivo/page_internal.h"
#include "kivo/window_state.h"

namespace kivo {

const char* const frameworkVersion = "0.10.0";

namespace {

std::string quoteJSON(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The page-side client is the bindings' (a fixed script of the core
// library); until it lands the stand-in defines only the page-facing
// globals the core's own scripts call, so that pages do not fail on them.
constexpr const char* clientScript =
    "if(!window.__kivo){var q=[];window.__kivo=Object.freeze({receive:function(m){q.push(m)},"
    "find:function(){return{matches:0,active:0}},stopFind:function(){}});}\n";

}  // namespace

std::string bridgeConfigJSON(const bridgeConfig& c) {
  std::string out = "{\"platform\":" + quoteJSON(c.platform) +
                    ",\"windowId\":" + std::to_string(c.windowId) +
                    ",\"version\":" + quoteJSON(c.version) + ",\"secret\":" + quoteJSON(c.secret) +
                    ",\"locale\":" + quoteJSON(c.locale) + ",\"dir\":" + quoteJSON(c.dir);
  if (c.fit) {
    out += ",\"fit\":{\"minWidth\":" + jsonNumber(c.minWidth) +
           ",\"minHeight\":" + jsonNumber(c.minHeight) + ",\"maxWidth\":" + jsonNumber(c.maxWidth) +
           ",\"maxHeight\":" + jsonNumber(c.maxHeight) + "}";
  }
  return out + "}";
}

std::string bridgeScript(const bridgeConfig& config) {
  return std::string("(function(__KIVO_CONFIG__){\n") + clientScript + "})(" +
         bridgeConfigJSON(config) + ");";
}

shownLocale currentLocale() {
  // Until the catalogues land: the environment's override, else English.
  shownLocale l{"en", "ltr"};
  if (const char* v = std::getenv("KIVO_LOCALE"); v != nullptr && *v != '\0') l.locale = v;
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
    std::lock_guard<std::mutex> lock(downloadsMu);
    if (!downloadsOverride.empty()) return downloadsOverride;
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/Downloads";
}

void restoreWindowState(const std::string&, platform::WindowOptions&) {}
void trackWindowState(windowState&) {}
void saveWindowState(windowState&) {}

void handleBridgeCall(const std::shared_ptr<windowState>&, std::string_view, bool) {}
void handleBridgeControl(const std::shared_ptr<windowState>&, const docMessage&) {}

platform::ContextMenuResponse runContextMenu(const std::shared_ptr<windowState>&,
                                             const std::shared_ptr<platform::ContextMenu>&) {
  platform::ContextMenuResponse r;
  r.Default = true;
  return r;
}

void attachContent(windowState&) {}

void serveScheme(const std::shared_ptr<platform::SchemeRequest>& request) {
  if (!request || !request->Responder) return;
  request->Responder->Respond(404, {{"Content-Type", {"text/plain; charset=utf-8"}}});
  std::string body = "not found";
  request->Responder->Write(platform::Bytes(body.begin(), body.end()));
  request->Responder->Finish();
}

std::vector<std::string> servedSchemes() { return {"kivo"}; }
std::string devServerURL() { return {}; }

}  // namespace kivo
