// The machine the app runs on, as the desktop tells it: the system's name
// and version from os-release, the model from uname, the battery from
// UPower's display device (the system bus), and keeping the screen awake as
// an inhibition of the session's screen saver (the freedesktop screen-saver
// interface on the session bus).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "KivoHost/Platform/Device.h"

namespace KivoHost {

// The fields of an os-release file (/etc/os-release, else
// /usr/lib/os-release when `path` is empty), quotes and escapes removed;
// empty when there is none.
std::map<std::string, std::string> ReadOSRelease(const std::string& path = "");

// The battery is UPower's display device, the one the desktop shows: its
// percentage and state, read from a proxy that UPower's change signals keep
// current. A machine without a battery (the display device is not present)
// or without UPower has an unknown level (-1) and state; a missing UPower is
// logged once. Made on the main thread; the proxy follows changes while
// that thread's main context runs.
class DesktopDevice : public Device {
 public:
  DesktopDevice();
  ~DesktopDevice() override;
  std::string systemName() const override { return systemName_; }
  std::string systemVersion() const override { return systemVersion_; }
  std::string model() const override { return model_; }
  void setBatteryMonitoringEnabled(bool on) override;
  bool batteryMonitoringEnabled() const override { return monitoring_; }
  double batteryLevel() const override;
  BatteryState batteryState() const override;
  // The desktop's low-power mode: the power-saver profile of the power
  // profiles service (the system bus), followed as it changes; off, with
  // one log line, where there is no such service.
  bool lowPowerMode();

  struct Service;

 private:
  std::string systemName_, systemVersion_, model_;
  bool monitoring_ = false;
  std::unique_ptr<Service> battery_;
  std::unique_ptr<Service> profiles_;
};

// One inhibition of the screen saver and of idleness, held while the app
// asks to keep the screen awake: taken when set on, released when set off,
// when this object goes and when the process exits. Without a screen-saver
// service on the session bus, turning it on logs why it cannot hold.
class ScreenSaverInhibitor {
 public:
  explicit ScreenSaverInhibitor(std::string appName);
  ~ScreenSaverInhibitor();
  void set(bool on);
  bool wanted() const;
  // Whether the desktop holds the inhibition now (its answer has arrived).
  bool held() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace KivoHost
