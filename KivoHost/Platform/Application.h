// The system the host runs on: the application object with its scene
// machinery and settings, and the delegate protocol it reports to. A
// headless model (Platform/Sim) and real implementations stand behind it;
// host code reaches it only through Application::Shared().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/NotificationCenter.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/Traits.h"

namespace KivoHost {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // The launch; the launch options are not modelled.
  virtual bool didFinishLaunching() = 0;
  virtual SceneConfiguration configurationForConnecting(
      const std::shared_ptr<SceneSession>& session, const SceneConnectionOptions& options) = 0;
  virtual void didDiscardSceneSessions(const std::vector<std::shared_ptr<SceneSession>>&) {}
  virtual void didReceiveMemoryWarning() {}
  virtual void willTerminate() {}
  virtual void didRegisterForRemoteNotifications(const std::vector<uint8_t>& /*token*/) {}
  virtual void didFailToRegisterForRemoteNotifications(const std::string& /*error*/) {}
};

class Application {
 public:
  virtual ~Application() = default;

  // The process's application; installing one replaces the previous.
  static Application& Shared();
  static bool Installed();
  static void Install(Application* app);

  virtual UserInterfaceIdiom idiom() const = 0;
  virtual bool supportsMultipleScenes() const = 0;
  virtual std::vector<std::shared_ptr<WindowScene>> connectedScenes() const = 0;

  // Activates the given session (brings its scene to the front) or, with no
  // session, a new one for the activity. Failure is reported later through
  // errorHandler with the error's description.
  virtual void requestSceneSessionActivation(
      const std::shared_ptr<SceneSession>& session, const std::optional<UserActivity>& activity,
      std::function<void(const std::string&)> errorHandler) = 0;
  // Destroys a session (and its scene, when connected) soon, not at once.
  virtual void requestSceneSessionDestruction(const std::shared_ptr<SceneSession>& session) = 0;

  virtual NotificationCenter& notificationCenter() = 0;

  // Hands a URL to the system to open in another app (a phone or mail
  // link); `completion`, when given, hears later whether it opened.
  virtual void openURL(const std::string& url, std::function<void(bool)> completion) = 0;

  // The system time zone as the platform caches it: it stays what it was at
  // the first question until resetSystemTimeZone.
  virtual std::string systemTimeZoneIdentifier() = 0;
  virtual void resetSystemTimeZone() = 0;
  virtual std::string currentLocaleIdentifier() const = 0;
  virtual bool reduceMotionEnabled() const = 0;

  // The program entry: runs the application loop with this delegate and
  // returns the process's exit status.
  virtual int run(std::shared_ptr<ApplicationDelegate> delegate) = 0;
};

}  // namespace KivoHost
