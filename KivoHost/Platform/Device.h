// The device and the app around the host: system name and model, the
// battery, the low-power mode, haptic feedback generators, the idle timer,
// opening links in other apps, the main bundle and the user's settings.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KivoHost/Platform/FileManager.h"
#include "KivoHost/Platform/Geometry.h"
#include "KivoHost/Platform/Keychain.h"
#include "KivoHost/Platform/Pasteboard.h"
#include "KivoHost/Platform/PathMonitor.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/URL.h"
#include "KivoHost/Platform/UserNotifications.h"

namespace KivoHost {

enum class BatteryState { Unknown, Unplugged, Charging, Full };

class Device {
 public:
  virtual ~Device() = default;
  virtual std::string systemName() const = 0;
  virtual std::string systemVersion() const = 0;
  virtual std::string model() const = 0;
  virtual void setBatteryMonitoringEnabled(bool on) = 0;
  virtual bool batteryMonitoringEnabled() const = 0;
  // 0 to 1; -1 when unknown (always while monitoring is off).
  virtual double batteryLevel() const = 0;
  virtual BatteryState batteryState() const = 0;  // Unknown while monitoring is off
};

// What one haptic generator played.
struct Feedback {
  enum class Kind { Selection, Impact, Notification };
  enum class Style { None, Light, Medium, Heavy, Success, Warning, Error };
  Kind kind;
  Style style = Style::None;
  bool operator==(const Feedback&) const = default;
};

struct MainBundle {
  std::string bundleIdentifier;
  std::string resourcePath;
  UserInfo infoDictionary;  // CFBundleDisplayName, CFBundleShortVersionString...
  // The interface orientations the app declares it supports.
  unsigned declaredOrientations = 0;
  // The app's own translations of its interface texts, by key.
  std::map<std::string, std::string> localizedStrings;
  std::string localizedString(const std::string& key) const {
    auto it = localizedStrings.find(key);
    return it == localizedStrings.end() ? key : it->second;
  }
};

struct AccessibilitySettings {
  bool reduceTransparency = false;
  bool darkerSystemColors = false;
};

// The system's services, as one installed object: the headless model
// installs its own; a real engine may back some of them with the desktop's.
class System {
 public:
  virtual ~System() = default;
  static System& Shared();
  static void Install(System* s);
  static bool Installed();

  virtual Pasteboard& generalPasteboard() = 0;
  virtual Keychain& keychain() = 0;
  virtual UserNotificationCenter& notificationCenter() = 0;
  virtual std::shared_ptr<PathMonitor> makePathMonitor() = 0;
  virtual Device& currentDevice() = 0;
  virtual const MainBundle& mainBundle() const = 0;
  // The user domain's folder of this kind that the app keeps its files in:
  // the file system's own (FileManager) unless the system gives the app a
  // folder of its own inside it.
  virtual std::string userDirectory(FileManager::Directory d) const {
    return FileManager::userDirectory(d);
  }
  virtual std::vector<std::string> preferredLanguages() const = 0;
  virtual AccessibilitySettings accessibility() const = 0;
  virtual bool lowPowerModeEnabled() const = 0;
  virtual Rect mainScreenBounds() const = 0;
  virtual double mainScreenScale() const = 0;
  // The fastest refresh the main screen offers, in frames per second.
  virtual double mainScreenMaximumFramesPerSecond() const { return 120; }

  // Whether an installed app handles the URL.
  virtual bool canOpenURL(const URL& url) const = 0;
  virtual void openURL(const URL& url) = 0;
  virtual void setIdleTimerDisabled(bool disabled) = 0;
  virtual bool idleTimerDisabled() const = 0;

  // Played by the feedback generators below.
  virtual void playFeedback(const Feedback& f) = 0;
};

class SelectionFeedbackGenerator {
 public:
  void selectionChanged() { System::Shared().playFeedback({Feedback::Kind::Selection}); }
};

class ImpactFeedbackGenerator {
 public:
  explicit ImpactFeedbackGenerator(Feedback::Style style) : style_(style) {}
  void impactOccurred() { System::Shared().playFeedback({Feedback::Kind::Impact, style_}); }

 private:
  Feedback::Style style_;
};

class NotificationFeedbackGenerator {
 public:
  void notificationOccurred(Feedback::Style type) {
    System::Shared().playFeedback({Feedback::Kind::Notification, type});
  }
};

}  // namespace KivoHost
