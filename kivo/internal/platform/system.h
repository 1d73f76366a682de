// What the system tells about the application, the user's settings and the
// device: package, locale, preferences, network and battery.
#pragma once

#include <cstdint>
#include <string>

#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

struct PackageInfo {
  std::string Name;
  std::string Version;
  std::string Identifier;
  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// An installed application.
struct Application {
  std::string Name;
  std::string ID;
  std::string Path;
  friend bool operator==(const Application&, const Application&) = default;
};

struct AppOptions {
  std::string Name;
  std::string ActivationPolicy;
  std::string DMABUFRenderer;
  bool Background = false;  // start without coming to the front
};

struct Region {
  std::string Locale;
  int FirstWeekday = 0;  // 0 Sunday .. 6 Saturday; -1 unknown
  int HourCycle = 0;     // 12 or 24; 0 unknown
  friend bool operator==(const Region&, const Region&) = default;
};

struct Preferences {
  Color Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 0;
  PointerAccuracy Pointer = 0;
  PointerAccuracy AnyPointer = 0;
  bool NoHover = false;
  bool NoAnyHover = false;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

struct FontRendering {
  std::string Antialias;
  std::string Hinting;
  std::string Subpixels;
  friend bool operator==(const FontRendering&, const FontRendering&) = default;
};

struct NetworkStatus {
  bool Online = false;
  bool Metered = false;
  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

struct BatteryStatus {
  double Level = 0;
  bool Charging = false;
  bool LowPower = false;
  friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;
};

}  // namespace kivo::platform
