// The headless model of the system's services, with the driver entry points
// through which tests play the system and the user: keychain failures,
// notification permission answers and taps, the network going up and down
// (from any thread), battery levels, installed apps for links.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KivoHost/Platform/Device.h"

namespace KivoHost {

class SimPasteboard : public Pasteboard {
 public:
  std::vector<Item> items() const override;
  void setItems(std::vector<Item> items) override;

 private:
  mutable std::mutex mu_;
  std::vector<Item> items_;
};

class SimKeychain : public Keychain {
 public:
  OSStatus copyMatching(const KeychainDictionary& query,
                        std::optional<KeychainValue>* result) override;
  OSStatus update(const KeychainDictionary& query, const KeychainDictionary& attributes) override;
  OSStatus add(const KeychainDictionary& attributes) override;
  OSStatus remove(const KeychainDictionary& query) override;

  // The driver: every call answers this status until cleared (0), as a
  // locked device answers errSecInteractionNotAllowed.
  void failWith(OSStatus status);
  // The stored items and every query the keychain was handed, in order.
  std::vector<KeychainDictionary> items() const;
  std::vector<KeychainDictionary> queries() const;

 private:
  static bool matches(const KeychainDictionary& item, const KeychainDictionary& query);
  mutable std::mutex mu_;
  std::vector<KeychainDictionary> items_;
  std::vector<KeychainDictionary> queries_;
  OSStatus failure_ = errSecSuccess;
};

class SimNotificationCenter : public UserNotificationCenter {
 public:
  SimNotificationCenter();
  void requestAuthorization(unsigned options, std::function<void(bool, ErrorText)> done) override;
  void add(const NotificationRequest& request, std::function<void(ErrorText)> done) override;
  void removeDeliveredNotifications(const std::vector<std::string>& ids) override;
  void removePendingNotificationRequests(const std::vector<std::string>& ids) override;
  void removeAllDeliveredNotifications() override;
  void removeAllPendingNotificationRequests() override;

  // The driver. The user's answer to the permission question (asked once;
  // later requests get the same answer without asking); an error instead
  // of an answer; a failure of adding a request.
  void answerAuthorization(bool granted, ErrorText error = std::nullopt);
  void failAdding(ErrorText error);
  // Waits until the system queue has run every completion queued so far.
  void drain();
  // The user taps a delivered notification (the delegate hears of it on
  // the main queue); false when no such notification is delivered.
  bool tap(const std::string& identifier);
  // A push notification arrives while the app is in front.
  void receivePush(const UserInfo& userInfo, const std::string& identifier = "push");

  std::vector<NotificationRequest> delivered() const;
  std::vector<NotificationRequest> pending() const;
  unsigned requestedOptions() const;
  int timesAsked() const;
  // The presentation options the delegate chose, last first.
  std::vector<unsigned> presentations() const;

 private:
  void present(const NotificationRequest& r);
  void onQueue(std::function<void()> block);
  std::atomic<int> outstanding_{0};
  mutable std::mutex mu_;
  std::optional<bool> decided_;
  bool granted_ = false;
  ErrorText authError_;
  ErrorText addError_;
  unsigned options_ = 0;
  int asked_ = 0;
  std::vector<NotificationRequest> delivered_, pending_;
  std::vector<unsigned> presentations_;
  std::shared_ptr<DispatchQueue> queue_;
};

class SimNetwork {
 public:
  // The path every monitor reports; callable from any thread. Started
  // monitors hear of it on their queues.
  void setPath(const NetworkPath& path);
  NetworkPath path() const;
  // While held, a monitor that starts does not report its first path (as
  // a slow system), so the first question times out; releasing reports it.
  void holdFirstUpdate(bool hold);
  std::shared_ptr<PathMonitor> makeMonitor();

 private:
  class Monitor;
  void deliver(const std::shared_ptr<Monitor>& m, const NetworkPath& p);
  mutable std::mutex mu_;
  NetworkPath path_{NetworkPath::Status::Satisfied, false, false};
  bool hold_ = false;
  std::vector<std::weak_ptr<Monitor>> monitors_;
  std::vector<std::weak_ptr<Monitor>> held_;
};

class SimDeviceModel : public Device {
 public:
  explicit SimDeviceModel(std::string model) : model_(std::move(model)) {}
  std::string systemName() const override { return "iOS"; }
  std::string systemVersion() const override { return "17.5"; }
  std::string model() const override { return model_; }
  void setBatteryMonitoringEnabled(bool on) override { monitoring_ = on; }
  bool batteryMonitoringEnabled() const override { return monitoring_; }
  double batteryLevel() const override { return monitoring_ ? level_.load() : -1; }
  BatteryState batteryState() const override {
    return monitoring_ ? state_.load() : BatteryState::Unknown;
  }
  // The driver.
  void setBattery(double level, BatteryState state) {
    level_ = level;
    state_ = state;
  }

 private:
  std::string model_;
  std::atomic<bool> monitoring_{false};
  std::atomic<double> level_{0.8};
  std::atomic<BatteryState> state_{BatteryState::Unplugged};
};

class SimSystem : public System {
 public:
  SimSystem(UserInterfaceIdiom idiom, Rect screen, double scale);

  Pasteboard& generalPasteboard() override { return pasteboard; }
  Keychain& keychain() override { return keychainModel; }
  UserNotificationCenter& notificationCenter() override { return notifications; }
  std::shared_ptr<PathMonitor> makePathMonitor() override { return network.makeMonitor(); }
  Device& currentDevice() override { return device; }
  const MainBundle& mainBundle() const override { return bundle; }
  std::vector<std::string> preferredLanguages() const override { return languages; }
  AccessibilitySettings accessibility() const override { return accessibilitySettings; }
  bool lowPowerModeEnabled() const override { return lowPower; }
  Rect mainScreenBounds() const override { return screen_; }
  double mainScreenScale() const override { return scale_; }
  bool canOpenURL(const URL& url) const override;
  void openURL(const URL& url) override { opened.push_back(url.absoluteString()); }
  void setIdleTimerDisabled(bool d) override { idleTimerOff = d; }
  bool idleTimerDisabled() const override { return idleTimerOff; }
  void playFeedback(const Feedback& f) override { feedback.push_back(f); }

  // State the tests set and read.
  SimPasteboard pasteboard;
  SimKeychain keychainModel;
  SimNotificationCenter notifications;
  SimNetwork network;
  SimDeviceModel device;
  MainBundle bundle;
  std::vector<std::string> languages{"en-US"};
  AccessibilitySettings accessibilitySettings;
  bool lowPower = false;
  // Schemes of the installed apps (web links open in the browser).
  std::set<std::string> handledSchemes{"http", "https", "mailto", "tel", "sms"};
  std::vector<std::string> opened;
  bool idleTimerOff = false;
  std::vector<Feedback> feedback;

 private:
  Rect screen_;
  double scale_;
};

}  // namespace KivoHost
