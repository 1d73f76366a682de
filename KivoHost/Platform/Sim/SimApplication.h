// The headless system behind the platform layer: one device with its screen,
// scenes and sessions, settings, keyboard and a virtual-time main queue, and
// the driver through which tests play the system and the user. Everything
// happens on the calling thread, in a fixed order.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Sim/SimAudio.h"
#include "KivoHost/Platform/Sim/SimMainQueue.h"
#include "KivoHost/Platform/Sim/SimSystem.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

struct SimDevice {
  UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
  bool supportsMultipleScenes = true;  // the app declares it; only pads show several
  Rect screen{0, 0, 390, 844};
  double scale = 3;
  EdgeInsets safeArea{47, 0, 34, 0};  // status bar and home indicator
  std::string timeZone = "Europe/Paris";
  std::string locale = "en_US";
};

class SimApplication : public Application {
 public:
  // How long an animated presentation or dismissal takes here.
  static constexpr double kPresentationSeconds = 0.3;

  // Installs itself as the shared application, a fresh SimMainQueue as the
  // main queue, SimLog as the log, SimWebView as the web engine, SimSystem
  // as the system services and a fresh SimAudio as the audio system; the
  // destructor uninstalls the
  // application (the queue and the log stay, as core threads may still use
  // them).
  explicit SimApplication(SimDevice device = {});
  ~SimApplication() override;

  // Application.
  UserInterfaceIdiom idiom() const override { return device_.idiom; }
  bool supportsMultipleScenes() const override { return device_.supportsMultipleScenes; }
  std::vector<std::shared_ptr<WindowScene>> connectedScenes() const override { return connected_; }
  void requestSceneSessionActivation(const std::shared_ptr<SceneSession>& session,
                                     const std::optional<UserActivity>& activity,
                                     std::function<void(const std::string&)> errorHandler) override;
  void requestSceneSessionDestruction(const std::shared_ptr<SceneSession>& session) override;
  NotificationCenter& notificationCenter() override { return center_; }
  void openURL(const std::string& url, std::function<void(bool)> completion) override;
  std::string systemTimeZoneIdentifier() override;
  void resetSystemTimeZone() override { cachedZone_.reset(); }
  std::string currentLocaleIdentifier() const override { return locale_; }
  bool reduceMotionEnabled() const override { return reduceMotion_; }
  // Launches, connects and activates the main scene, then serves the main
  // queue until stop(); then backgrounds, terminates and returns 0.
  int run(std::shared_ptr<ApplicationDelegate> delegate) override;
  void stop() { stop_ = true; }

  SimMainQueue& queue() { return *queue_; }
  SimAudio& audio() { return *audio_; }
  // The system services (installed with the application).
  SimSystem& system() { return *system_; }
  const SimDevice& device() const { return device_; }
  std::shared_ptr<ApplicationDelegate> appDelegate() const { return delegate_; }

  // The system's side of the app lifecycle.
  bool launch(std::shared_ptr<ApplicationDelegate> delegate);
  // A new session (or the given one, restored) gets a scene and connects.
  std::shared_ptr<WindowScene> connectScene(const SceneConnectionOptions& options = {},
                                            std::shared_ptr<SceneSession> session = nullptr);
  void foreground(const std::shared_ptr<WindowScene>& scene);  // to foreground-inactive
  void activate(const std::shared_ptr<WindowScene>& scene);    // to foreground-active
  void resign(const std::shared_ptr<WindowScene>& scene);      // active to inactive
  void background(const std::shared_ptr<WindowScene>& scene);  // resigns first
  void disconnect(const std::shared_ptr<WindowScene>& scene);  // backgrounds first
  // The user swipes a scene away in the app switcher: its session is gone.
  void discardByUser(const std::shared_ptr<SceneSession>& session);
  void openURLs(const std::shared_ptr<WindowScene>& scene, const std::vector<std::string>& urls);
  void continueActivity(const std::shared_ptr<WindowScene>& scene, const UserActivity& activity);
  void memoryWarning();
  void terminate();
  void registeredForRemoteNotifications(const std::vector<uint8_t>& token);
  void failedToRegisterForRemoteNotifications(const std::string& error);

  // Scene activation requests the app made, oldest first, and the answers.
  struct ActivationRequest {
    std::shared_ptr<SceneSession> session;
    std::optional<UserActivity> activity;
    std::function<void(const std::string&)> onError;
  };
  const std::vector<ActivationRequest>& activationRequests() const { return requests_; }
  size_t pendingActivations() const { return pending_.size(); }
  // Grants the oldest pending request: its scene connects (or comes to the
  // front) and becomes active.
  std::shared_ptr<WindowScene> grantActivation();
  void failActivation(const std::string& description);
  // Sessions alive, and those destroyed on the app's request.
  const std::vector<std::shared_ptr<SceneSession>>& sessions() const { return sessions_; }
  const std::vector<std::shared_ptr<SceneSession>>& destroyedSessions() const { return destroyed_; }

  // The user and the device.
  void tapStatusBar(const std::shared_ptr<WindowScene>& scene);
  void showKeyboard(double height);  // docked at the bottom of the screen
  void showKeyboard(Rect screenFrame);
  void hideKeyboard();
  void setAppearance(UserInterfaceStyle style);
  void setContentSizeCategory(const std::string& category);
  void setReduceMotion(bool on);
  void setLocale(const std::string& id);
  void setTimeZone(const std::string& id);

  // What the system shows for a scene, as its key window's controllers decide.
  StatusBarStyle statusBarStyle(const std::shared_ptr<WindowScene>& scene) const;
  bool statusBarHidden(const std::shared_ptr<WindowScene>& scene) const;
  bool homeIndicatorAutoHidden(const std::shared_ptr<WindowScene>& scene) const;
  unsigned supportedOrientations(const std::shared_ptr<WindowScene>& scene) const;

  // The URLs the app handed to the system, oldest first.
  const std::vector<std::string>& openedURLs() const { return opened_; }

  // A layout pass over every window of every connected scene.
  void layout();
  // Runs queued main-queue blocks and layout passes until nothing is left.
  void settle();

 private:
  void destroyNow(const std::shared_ptr<SceneSession>& session);
  void forEachScene(const std::function<void(WindowScene&)>& fn);

  SimDevice device_;
  std::shared_ptr<SimMainQueue> queue_;
  std::shared_ptr<SimAudio> audio_;
  std::unique_ptr<SimSystem> system_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  NotificationCenter center_;
  std::vector<std::shared_ptr<WindowScene>> connected_;
  std::vector<std::shared_ptr<SceneSession>> sessions_;
  std::vector<std::shared_ptr<SceneSession>> destroyed_;
  std::vector<ActivationRequest> requests_;
  std::vector<size_t> pending_;
  std::vector<std::string> opened_;
  TraitCollection traits_;
  std::string zone_;
  std::optional<std::string> cachedZone_;
  std::string locale_;
  bool reduceMotion_ = false;
  int nextSession_ = 1;
  std::atomic<bool> stop_{false};
};

}  // namespace KivoHost
