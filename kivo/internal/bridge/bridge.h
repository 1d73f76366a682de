// The script injected into every page: the bridge client with its
// configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::bridge {

// Fit-to-content limits in CSS pixels; all zero for none.
struct FitLimits {
  double minWidth = 0;
  double minHeight = 0;
  double maxWidth = 0;
  double maxHeight = 0;
  bool empty() const { return !minWidth && !minHeight && !maxWidth && !maxHeight; }
};

// What the client script is told about its window.
struct Config {
  std::string platform = "ios";
  int64_t windowId = 0;  // the host window's for a web view
  std::string version = "0.10.0";
  std::string secret;
  std::string locale;
  std::string dir;  // "rtl" or "ltr"
  FitLimits fit;
};

// The JSON object handed to the client script ("fit" left out when empty).
std::string ConfigJSON(const Config& c);

// The client script as it is in the source tree.
std::string_view ClientScript();

// "(function(__KIVO_CONFIG__){" newline, the client script, "})(", the
// configuration's JSON, ");".
std::string Script(const Config& c);

}  // namespace kivo::bridge
