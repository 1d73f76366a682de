// What windows and pages need from areas built elsewhere: the bridge
// script and its calls, the shown locale, the
// downloads folder, saved window states, context menus, content windows
// and the private schemes. window_hooks.cpp holds small stand-ins; each
// area replaces its stand-in with the real function when it lands.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/internal/platform/platform.h"

namespace kivo {

struct windowState;
struct docMessage;

// The configuration the bridge script is built with.
struct bridgeConfig {
  std::string platform;  // "ios"
  int windowId = 0;
  std::string version;  // the framework's version
  std::string secret;
  std::string locale;
  std::string dir;  // "ltr" or "rtl"
  // Fit-to-content limits in CSS pixels; all 0 when the window does not fit.
  double minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  bool fit = false;
};
// The configuration as the JSON object the script receives.
std::string bridgeConfigJSON(const bridgeConfig& config);
// `(function(__KIVO_CONFIG__){` + newline + client + `})(` + config + `);`
std::string bridgeScript(const bridgeConfig& config);
// The framework version handed to pages.
extern const char* const frameworkVersion;

// The locale the interface shows and its direction.
struct shownLocale {
  std::string locale;
  std::string dir;
};
shownLocale currentLocale();

// The folder downloads go to ("downloads" path of the application).
std::string downloadsDir();
// Replaces the folder (empty: the default again).
void setDownloadsDir(std::string dir);

// Saved window states by key: applies saved bounds to the options; starts
// tracking a window; saves its state.
void restoreWindowState(const std::string& key, platform::WindowOptions& options);
void trackWindowState(windowState& w);
void saveWindowState(windowState& w);

// A bound-method call or bridge bookkeeping ("cancel", "chan-ack",
// "chan-close") from the page.
void handleBridgeCall(const std::shared_ptr<windowState>& w, std::string_view json, bool trusted);
void handleBridgeControl(const std::shared_ptr<windowState>& w, const docMessage& m);

// The context-menu flow of a page with context-menu listeners.
platform::ContextMenuResponse runContextMenu(const std::shared_ptr<windowState>& w,
                                             const std::shared_ptr<platform::ContextMenu>& menu);

// Content windows: attaches the window's content after creation.
void attachContent(windowState& w);

// A request of the private scheme.
void serveScheme(const std::shared_ptr<platform::SchemeRequest>& request);

// The private schemes the core serves.
std::vector<std::string> servedSchemes();
// The development server's URL, when development mode supplies one.
std::string devServerURL();

}  // namespace kivo
