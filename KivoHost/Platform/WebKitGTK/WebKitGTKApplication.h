// The platform layer over GTK 3 and WebKitGTK: the application loop is the
// GTK main loop, the main queue is the GLib main context, every scene is a
// phone-sized top-level window and web views are real WebKit views placed
// at their frames. Installing it (the constructor) replaces the headless
// model for the whole process; the program entry decides which one runs.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace KivoHost {

class GLibMainQueue;
class System;
class AudioSystem;
class WebKitGTKWebView;

struct WebKitGTKOptions {
  // The product's phone-sized window, in points (one point is one pixel).
  Size screen{420, 880};
  // Keep no cookies, caches or storage on disk (tests).
  bool ephemeral = false;
  // Where the web-process extension is; empty: KIVO_WEBEXT_DIR, else the
  // program's own (the build's folder, or the installed package's).
  std::string extensionsDirectory;
  // When set, run saves a PNG of the first scene's window here once a page
  // has loaded in it, then stops (exit status 1 when it could not).
  std::string screenshotPath;
  // The link that names the system time zone, and the file with the
  // system's LANG; both are watched for changes (empty: not watched).
  std::string zoneFile = "/etc/localtime";
  std::string localeFile = "/etc/default/locale";
  // The app's display name, version and bundle identifier; empty: the
  // product's build settings (KIVO_PACKAGE_NAME, _VERSION, _IDENTIFIER).
  std::string appName, appVersion, appIdentifier;
  // Started by a WebDriver server to be driven (Automation.h): the web
  // context allows automation and the main web view is the session's.
  bool automation = false;
};

class WebKitGTKApplication : public Application {
 public:
  // Initialises GTK (false when no display can be opened: see available),
  // installs the main queue, the log, the web-view factory and this
  // application. One per process.
  explicit WebKitGTKApplication(WebKitGTKOptions options = {});
  ~WebKitGTKApplication() override;

  // Whether a display was found; without one nothing else may be used.
  static bool available();

  // Application.
  UserInterfaceIdiom idiom() const override { return UserInterfaceIdiom::Phone; }
  bool supportsMultipleScenes() const override { return true; }
  std::vector<std::shared_ptr<WindowScene>> connectedScenes() const override;
  void requestSceneSessionActivation(const std::shared_ptr<SceneSession>& session,
                                     const std::optional<UserActivity>& activity,
                                     std::function<void(const std::string&)> errorHandler) override;
  void requestSceneSessionDestruction(const std::shared_ptr<SceneSession>& session) override;
  NotificationCenter& notificationCenter() override { return center_; }
  void openURL(const std::string& url, std::function<void(bool)> completion) override;
  std::string systemTimeZoneIdentifier() override;
  void resetSystemTimeZone() override { cachedZone_.reset(); }
  std::string currentLocaleIdentifier() const override;
  bool reduceMotionEnabled() const override;
  // Launches, connects and activates the first scene, then runs the GTK
  // loop until stop() or until the last window is closed.
  int run(std::shared_ptr<ApplicationDelegate> delegate) override;
  // Ends run's loop; callable from any thread and from a signal handler.
  void stop();

  // The pieces of run, for tests and tools that drive the loop themselves.
  bool launch(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<WindowScene> connectScene(const SceneConnectionOptions& options = {},
                                            std::shared_ptr<SceneSession> session = nullptr);
  void activate(const std::shared_ptr<WindowScene>& scene);
  // The desktop's side: focus lost (active to inactive), the window
  // minimised or hidden (resigns first), and shown again (to inactive).
  void resign(const std::shared_ptr<WindowScene>& scene);
  void background(const std::shared_ptr<WindowScene>& scene);
  void foreground(const std::shared_ptr<WindowScene>& scene);
  void disconnect(const std::shared_ptr<WindowScene>& scene);
  // Iterates the main context until `done` holds or `seconds` pass; returns
  // whether `done` held.
  bool runUntil(const std::function<bool()>& done, double seconds);
  // The top-level window of a connected scene, or null.
  GtkWidget* windowOf(const std::shared_ptr<WindowScene>& scene) const;
  // A layout pass over every scene's windows, then every web view is placed
  // in its scene's top-level window at its frame (or taken out of it).
  void layout();
  // Saves the top-level window of a scene as a PNG; false (with a log line)
  // when the window has no pixels yet or the file cannot be written.
  bool saveScreenshot(const std::shared_ptr<WindowScene>& scene, const std::string& path);

  const WebKitGTKOptions& options() const { return options_; }

  // The product's main web view: the first web view in the first scene's
  // window, once the layout pass has put it there; the main loop runs up to
  // `seconds` while it does not exist yet. Null when none appears.
  std::shared_ptr<WebKitGTKWebView> mainWebView(double seconds);

 private:
  struct SceneWindow;
  void scheduleLayout();
  void closedByUser(WindowScene* scene);
  void turnWindow(const std::shared_ptr<WindowScene>& scene, SceneWindow& w);
  void watchForScreenshot();
  std::shared_ptr<WindowScene> connected(const WindowScene* raw) const;
  void becomeActive(const std::shared_ptr<WindowScene>& scene);  // activate without presenting

  WebKitGTKOptions options_;
  std::shared_ptr<GLibMainQueue> queue_;
  std::unique_ptr<System> system_;
  std::shared_ptr<AudioSystem> audio_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  NotificationCenter center_;
  std::vector<std::shared_ptr<WindowScene>> connected_;
  std::map<WindowScene*, std::unique_ptr<SceneWindow>> windows_;
  std::vector<std::shared_ptr<SceneSession>> sessions_;
  std::optional<std::string> cachedZone_;
  int nextSession_ = 1;
  unsigned layoutSource_ = 0;  // the layout pass waiting to run, or 0
  std::atomic<bool> stop_{false};
  int exitStatus_ = 0;
};

}  // namespace KivoHost
