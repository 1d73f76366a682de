#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <mutex>

#include "KivoHost/Platform/FileManager.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Platform/ViewController.h"
#include "KivoHost/Platform/UnavailableAudio.h"
#include "KivoHost/Platform/WebKitGTK/Automation.h"
#include "KivoHost/Platform/WebKitGTK/DesktopDevice.h"
#include "KivoHost/Platform/WebKitGTK/DesktopLifecycle.h"
#include "KivoHost/Platform/WebKitGTK/DesktopNotifications.h"
#include "KivoHost/Platform/WebKitGTK/DesktopServices.h"
#include "KivoHost/Platform/WebKitGTK/DialogPresenter.h"
#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"
#include "KivoHost/Platform/WebKitGTK/NavigationChrome.h"
#include "KivoHost/Platform/WebKitGTK/SecretService.h"
#include "KivoHost/Platform/WebKitGTK/SurfacePresenter.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"

namespace KivoHost {

namespace {

bool g_available = false;
WebKitGTKApplication* g_running = nullptr;

// The terminal as it was at start: the core later points the process's
// standard streams into its output relay, which hands the lines to this log,
// so writing them to standard error again would loop.
int g_terminal = -1;

// The unified log on a desktop: one line per entry on the terminal.
class TerminalLog : public UnifiedLog {
 public:
  using UnifiedLog::UnifiedLog;
  void log(LogLevel level, std::string_view text) override {
    // The core's own lines (category "app") reach the terminal already: the
    // host copies them there itself.
    if (category() == "app") return;
    static std::mutex& mu = *new std::mutex();
    const char* tag = level == LogLevel::Error   ? " error"
                      : level == LogLevel::Fault ? " fault"
                                                 : "";
    std::string line = subsystem() + "[" + category() + "]" + tag + ": ";
    line.append(text);
    line.push_back('\n');
    std::lock_guard<std::mutex> lock(mu);
    if (g_terminal < 0) return;
    for (size_t at = 0; at < line.size();) {
      ssize_t n = ::write(g_terminal, line.data() + at, line.size() - at);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
};

// The clipboard of a desktop without a display: there is none, so it holds
// nothing and a copy is refused, said once in the log.
class NoClipboard : public Pasteboard {
 public:
  std::vector<Item> items() const override { return {}; }
  void setItems(std::vector<Item>) override {
    if (said_.exchange(true)) return;
    UnifiedLog::make("kivo", "clipboard")
        ->log(LogLevel::Error, "clipboard: no display, so no clipboard; nothing is copied");
  }

 private:
  std::atomic<bool> said_{false};
};

// The system's services on a desktop, each the desktop's own: links go to
// the desktop's handlers, the pasteboard is the desktop's clipboard, the
// path monitor GIO's, secrets the secret service's, notifications the
// notification service's, the battery UPower's and keep-awake a
// screen-saver inhibition. Haptics have no counterpart: the first request
// says so in the log, and none is kept.
class DesktopSystem : public System {
 public:
  DesktopSystem(Rect screen, const WebKitGTKOptions& o)
      : screen_(screen),
        keychain_(orBuild(o.appIdentifier, KIVO_BUNDLE_IDENTIFIER)),
        notifications_(orBuild(o.appName, KIVO_BUNDLE_NAME)),
        inhibitor_(orBuild(o.appName, KIVO_BUNDLE_NAME)) {
    std::string name = orBuild(o.appName, KIVO_BUNDLE_NAME);
    bundle_.bundleIdentifier = orBuild(o.appIdentifier, KIVO_BUNDLE_IDENTIFIER);
    bundle_.resourcePath = FileManager::resourcePath();
    bundle_.infoDictionary = {
        {"CFBundleName", name},
        {"CFBundleDisplayName", name},
        {"CFBundleShortVersionString", orBuild(o.appVersion, KIVO_BUNDLE_VERSION)}};
    bundle_.declaredOrientations = OrientationAll;
    for (const char* const* n = g_get_language_names(); n && *n; n++) {
      std::string id = *n;
      if (id == "C" || id == "POSIX" || id.find('.') != std::string::npos ||
          id.find('@') != std::string::npos)
        continue;
      std::replace(id.begin(), id.end(), '_', '-');
      // "fr_CA:fr" gives fr twice: as given, and as fr_CA's language.
      if (std::find(languages_.begin(), languages_.end(), id) == languages_.end())
        languages_.push_back(id);
    }
    if (languages_.empty()) languages_.push_back("en-US");
    if (g_available) clipboard_ = std::make_unique<GtkPasteboard>();
  }

  Pasteboard& generalPasteboard() override {
    // Without a display there is no clipboard, and nothing else runs either.
    if (!clipboard_) return noDisplay_;
    return *clipboard_;
  }
  Keychain& keychain() override { return keychain_; }
  UserNotificationCenter& notificationCenter() override { return notifications_; }
  std::shared_ptr<PathMonitor> makePathMonitor() override {
    return std::make_shared<GioPathMonitor>();
  }
  Device& currentDevice() override { return device_; }
  const MainBundle& mainBundle() const override { return bundle_; }
  std::vector<std::string> preferredLanguages() const override { return languages_; }
  // The app's own folders below the user's base directories; documents are
  // the user's, shared with every program.
  std::string userDirectory(FileManager::Directory d) const override {
    std::string base = FileManager::userDirectory(d);
    if (base.empty() || d == FileManager::Directory::Documents) return base;
    return base + "/" + bundle_.bundleIdentifier;
  }
  AccessibilitySettings accessibility() const override {
    AccessibilitySettings a;
    gchar* theme = nullptr;
    if (GtkSettings* s = g_available ? gtk_settings_get_default() : nullptr)
      g_object_get(s, "gtk-theme-name", &theme, nullptr);
    a.darkerSystemColors = theme && std::string(theme).find("HighContrast") != std::string::npos;
    g_free(theme);
    return a;
  }
  bool lowPowerModeEnabled() const override { return device_.lowPowerMode(); }
  Rect mainScreenBounds() const override { return screen_; }
  double mainScreenScale() const override { return 1; }
  // The display's own rate, as the frame clock follows it.
  double mainScreenMaximumFramesPerSecond() const override {
    GdkDisplay* d = g_available ? gdk_display_get_default() : nullptr;
    GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
    if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    int milliHertz = m ? gdk_monitor_get_refresh_rate(m) : 0;
    return milliHertz > 0 ? milliHertz / 1000.0 : 60;
  }
  bool canOpenURL(const URL& url) const override {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(url.scheme().c_str());
    if (!app) return false;
    g_object_unref(app);
    return true;
  }
  void openURL(const URL& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, &error)) {
      UnifiedLog::make("kivo", "host")
          ->log(LogLevel::Error, "cannot open " + url.absoluteString() + ": " +
                                     (error ? error->message : "no handler"));
    }
    if (error) g_error_free(error);
  }
  void setIdleTimerDisabled(bool disabled) override { inhibitor_.set(disabled); }
  bool idleTimerDisabled() const override { return inhibitor_.wanted(); }
  void playFeedback(const Feedback&) override {
    if (saidNoHaptics_.exchange(true)) return;
    UnifiedLog::make("kivo", "host")
        ->log(LogLevel::Default,
              "haptics: this desktop has no haptic feedback (a phone-only effect); "
              "requests are ignored");
  }

  ScreenSaverInhibitor& inhibitor() { return inhibitor_; }

 private:
  static std::string orBuild(const std::string& given, const char* built) {
    return given.empty() ? built : given;
  }
  Rect screen_;
  MainBundle bundle_;
  std::vector<std::string> languages_;
  std::unique_ptr<GtkPasteboard> clipboard_;
  NoClipboard noDisplay_;
  SecretServiceKeychain keychain_;
  DesktopNotificationCenter notifications_;
  mutable DesktopDevice device_;
  ScreenSaverInhibitor inhibitor_;
  std::atomic<bool> saidNoHaptics_{false};
};

}  // namespace

struct WebKitGTKApplication::SceneWindow {
  GtkWidget* window = nullptr;  // owned by GTK (a top-level)
  GtkWidget* fixed = nullptr;   // the content the web views are put in
  std::string title;
  gulong deleteHandler = 0;
  bool landscape = false;  // the window's current shape
  bool resize = false;     // the top-level still has the old shape
};

bool WebKitGTKApplication::available() { return g_available; }

WebKitGTKApplication::WebKitGTKApplication(WebKitGTKOptions options)
    : options_(std::move(options)), queue_(std::make_shared<GLibMainQueue>()) {
  if (g_terminal < 0) g_terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  g_available = gtk_init_check(nullptr, nullptr);
  TraitCollection traits;
  traits.displayScale = 1;
  if (g_available) traits = DesktopLifecycle::currentTraits();
  View::SetDetachedTraits(traits);
  MainQueue::install(queue_);
  UnifiedLog::installFactory([](std::string subsystem, std::string category) {
    return std::make_shared<TerminalLog>(std::move(subsystem), std::move(category));
  });
  // Without a display the engine cannot start: nothing else may be used then.
  if (g_available) {
    WebKitGTKWebView::installEngine(options_.ephemeral, options_.extensionsDirectory);
    SurfacePresenter::install();
    DialogPresenter::install(
        [this](const std::shared_ptr<WindowScene>& scene) { return windowOf(scene); });
  }
  GLibMainQueue::setAfterBlock([this] { scheduleLayout(); });
  NavigationChrome::setLayoutRequest([this] { scheduleLayout(); });
  system_ = std::make_unique<DesktopSystem>(
      Rect{0, 0, options_.screen.width, options_.screen.height}, options_);
  // Nothing of a real run is kept for tests to read.
  WindowScene::recordGeometryRequests = false;
  System::Install(system_.get());
  if (g_available) {
    auto text = [this](const char* key) {
      auto& info = system_->mainBundle().infoDictionary;
      auto it = info.find(key);
      const std::string* s = it == info.end() ? nullptr : std::get_if<std::string>(&it->second);
      return s ? *s : std::string();
    };
    Automation::install(
        WebKitGTKWebView::context(),
        {options_.automation, text("CFBundleName"), text("CFBundleShortVersionString"),
         [this](double seconds) {
           auto v = mainWebView(seconds);
           return v ? v->engine() : nullptr;
         },
         [this](WebKitWebView* engine) {
           // At once: the server asks right after whether the
           // browsing context is still there.
           for (auto& v : WebKitGTKWebView::live()) {
             auto w = v->engine() == engine ? v->window() : nullptr;
             if (auto scene = w ? w->windowScene() : nullptr) return closedByUser(scene.get());
           }
         }});
  }
  // No output until the program entry picks the sound server's: sounding
  // before then fails with this reason.
  audio_ = std::make_shared<UnavailableAudio>("no sound output is installed");
  AudioSystem::install(audio_);
  ViewController::presentationSeconds = 0.3;  // as long as the phone's animations
  Application::Install(this);
  g_running = this;
  if (g_available) {
    DesktopLifecycle::Watch watch;
    watch.traitsChanged = [this](const TraitCollection& t) {
      View::SetDetachedTraits(t);
      for (auto& s : std::vector<std::shared_ptr<WindowScene>>(connected_)) s->setTraits(t);
    };
    watch.center = &center_;
    watch.resetZone = [this] { resetSystemTimeZone(); };
    watch.zoneFile = options_.zoneFile;
    watch.localeFile = options_.localeFile;
    DesktopLifecycle::start(std::move(watch));
  }
}

WebKitGTKApplication::~WebKitGTKApplication() {
  DesktopLifecycle::stop();
  if (g_available) {
    DialogPresenter::uninstall();
    SurfacePresenter::uninstall();
  }
  for (auto& [scene, w] : windows_) {
    if (w->window) gtk_widget_destroy(w->window);
  }
  windows_.clear();
  GLibMainQueue::setAfterBlock(nullptr);
  NavigationChrome::setLayoutRequest(nullptr);
  if (layoutSource_) g_source_remove(layoutSource_);
  g_running = nullptr;
  if (Application::Installed() && &Application::Shared() == this) Application::Install(nullptr);
  if (System::Installed() && &System::Shared() == system_.get()) System::Install(nullptr);
}

std::vector<std::shared_ptr<WindowScene>> WebKitGTKApplication::connectedScenes() const {
  return connected_;
}

bool WebKitGTKApplication::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  return delegate_ ? delegate_->didFinishLaunching() : false;
}

std::shared_ptr<WindowScene> WebKitGTKApplication::connectScene(
    const SceneConnectionOptions& options, std::shared_ptr<SceneSession> session) {
  if (!session) {
    session = std::make_shared<SceneSession>("session-" + std::to_string(nextSession_++));
  }
  if (std::find(sessions_.begin(), sessions_.end(), session) == sessions_.end())
    sessions_.push_back(session);
  TraitCollection traits = DesktopLifecycle::currentTraits();
  Rect screen{0, 0, options_.screen.width, options_.screen.height};
  auto scene = std::make_shared<WindowScene>(session, screen, 1, EdgeInsets{}, traits);
  session->setScene(scene);

  auto w = std::make_unique<SceneWindow>();
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w->window), static_cast<int>(screen.width),
                              static_cast<int>(screen.height));
  // The phone's screen does not change size; neither does its window.
  gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
  gtk_widget_set_size_request(w->window, static_cast<int>(screen.width),
                              static_cast<int>(screen.height));
  w->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(w->window), w->fixed);
  // Under everything placed later: the plain views of the tree.
  gtk_fixed_put(GTK_FIXED(w->fixed), NavigationChrome::makeCanvas(scene), 0, 0);
  WindowScene* raw = scene.get();
  DesktopLifecycle::watchWindow(
      w->window,
      [this, raw](bool focused) {
        auto s = connected(raw);
        if (!s) return;
        // The window has the focus already: it is not brought forward again.
        if (focused) {
          if (s->foreground()) becomeActive(s);
        } else {
          resign(s);
        }
      },
      [this, raw](bool shown) {
        auto s = connected(raw);
        if (!s) return;
        if (!shown) {
          background(s);
          return;
        }
        foreground(s);
        auto it = windows_.find(raw);
        if (it != windows_.end() && gtk_window_is_active(GTK_WINDOW(it->second->window)))
          becomeActive(s);
      });
  w->deleteHandler = g_signal_connect(
      w->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer scene) -> gboolean {
        if (g_running) g_running->closedByUser(static_cast<WindowScene*>(scene));
        return TRUE;  // the scene's disconnection destroys the window
      }),
      scene.get());
  windows_[scene.get()] = std::move(w);

  if (delegate_) {
    SceneConfiguration cfg = delegate_->configurationForConnecting(session, options);
    if (cfg.makeDelegate) scene->setDelegate(cfg.makeDelegate());
  }
  connected_.push_back(scene);
  if (auto d = scene->delegate()) d->sceneWillConnect(scene, session, options);
  gtk_widget_show_all(windows_[scene.get()]->window);
  layout();
  return scene;
}

void WebKitGTKApplication::activate(const std::shared_ptr<WindowScene>& scene) {
  if (!scene || scene->activationState() == ActivationState::ForegroundActive) return;
  becomeActive(scene);
  if (auto it = windows_.find(scene.get()); it != windows_.end())
    gtk_window_present(GTK_WINDOW(it->second->window));
}

void WebKitGTKApplication::becomeActive(const std::shared_ptr<WindowScene>& scene) {
  foreground(scene);
  if (scene->activationState() == ActivationState::ForegroundActive) return;
  scene->setActivationState(ActivationState::ForegroundActive);
  if (auto d = scene->delegate()) d->sceneDidBecomeActive(scene);
}

std::shared_ptr<WindowScene> WebKitGTKApplication::connected(const WindowScene* raw) const {
  for (auto& s : connected_)
    if (s.get() == raw) return s;
  return nullptr;
}

void WebKitGTKApplication::foreground(const std::shared_ptr<WindowScene>& scene) {
  if (!scene || scene->foreground()) return;
  if (auto d = scene->delegate()) d->sceneWillEnterForeground(scene);
  scene->setActivationState(ActivationState::ForegroundInactive);
}

void WebKitGTKApplication::resign(const std::shared_ptr<WindowScene>& scene) {
  if (!scene || scene->activationState() != ActivationState::ForegroundActive) return;
  // As on the phone, the scene still reads active while it is told.
  if (auto d = scene->delegate()) d->sceneWillResignActive(scene);
  scene->setActivationState(ActivationState::ForegroundInactive);
}

void WebKitGTKApplication::background(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return;
  resign(scene);
  if (!scene->foreground()) return;
  scene->setActivationState(ActivationState::Background);
  if (auto d = scene->delegate()) d->sceneDidEnterBackground(scene);
}

void WebKitGTKApplication::disconnect(const std::shared_ptr<WindowScene>& scene) {
  auto it = std::find(connected_.begin(), connected_.end(), scene);
  if (it == connected_.end()) return;
  // What is shown over the window answers first, as cancelled: nobody can
  // answer it once the window is gone.
  if (g_available) DialogPresenter::sceneClosing(*scene);
  if (scene->activationState() == ActivationState::ForegroundActive) {
    if (auto d = scene->delegate()) d->sceneWillResignActive(scene);
    scene->setActivationState(ActivationState::ForegroundInactive);
  }
  if (scene->foreground()) {
    scene->setActivationState(ActivationState::Background);
    if (auto d = scene->delegate()) d->sceneDidEnterBackground(scene);
  }
  connected_.erase(std::find(connected_.begin(), connected_.end(), scene));
  if (auto d = scene->delegate()) d->sceneDidDisconnect(scene);
  scene->setActivationState(ActivationState::Unattached);
  if (auto s = scene->session(); s && s->scene() == scene) s->setScene(nullptr);
  layout();  // takes the scene's web views out before its window goes
  if (auto w = windows_.find(scene.get()); w != windows_.end()) {
    GtkWidget* top = w->second->window;
    NavigationChrome::forget(w->second->fixed);
    windows_.erase(w);
    gtk_widget_destroy(top);
  }
}

void WebKitGTKApplication::closedByUser(WindowScene* raw) {
  auto it =
      std::find_if(connected_.begin(), connected_.end(), [&](auto& s) { return s.get() == raw; });
  if (it == connected_.end()) return;
  auto scene = *it;
  auto session = scene->session();
  disconnect(scene);
  // Closing a desktop window is the user discarding the session.
  if (session) {
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    if (delegate_) delegate_->didDiscardSceneSessions({session});
  }
  if (connected_.empty()) stop();
}

void WebKitGTKApplication::requestSceneSessionActivation(
    const std::shared_ptr<SceneSession>& session, const std::optional<UserActivity>& activity,
    std::function<void(const std::string&)> errorHandler) {
  // Granted soon, as the system does, never inside the caller's callback.
  queue_->async([this, session, activity, errorHandler] {
    bool live =
        session && std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end();
    if (session && !live) {
      if (errorHandler) errorHandler("The scene session is gone.");
      return;
    }
    std::shared_ptr<WindowScene> scene = live ? session->scene() : nullptr;
    if (!scene) {
      SceneConnectionOptions options;
      if (activity) options.userActivities.push_back(*activity);
      scene = connectScene(options, live ? session : nullptr);
    }
    if (std::find(connected_.begin(), connected_.end(), scene) != connected_.end()) activate(scene);
  });
}

void WebKitGTKApplication::requestSceneSessionDestruction(
    const std::shared_ptr<SceneSession>& session) {
  queue_->async([this, session] {
    auto it = std::find(sessions_.begin(), sessions_.end(), session);
    if (it == sessions_.end()) return;
    if (auto scene = session->scene()) disconnect(scene);
    sessions_.erase(std::find(sessions_.begin(), sessions_.end(), session));
    if (delegate_) delegate_->didDiscardSceneSessions({session});
  });
}

void WebKitGTKApplication::openURL(const std::string& url, std::function<void(bool)> completion) {
  GError* error = nullptr;
  bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error) {
    UnifiedLog::make("kivo", "host")
        ->log(LogLevel::Error, std::string("cannot open ") + url + ": " + error->message);
    g_error_free(error);
  }
  if (completion) queue_->async([completion, ok] { completion(ok); });
}

std::string WebKitGTKApplication::systemTimeZoneIdentifier() {
  if (!cachedZone_) cachedZone_ = DesktopLifecycle::zoneIdentifier(options_.zoneFile);
  return *cachedZone_;
}

std::string WebKitGTKApplication::currentLocaleIdentifier() const {
  // "en_US.UTF-8" becomes "en_US"; the C locale reads as the system's, else en_US.
  return DesktopLifecycle::localeIdentifier(options_.localeFile);
}

bool WebKitGTKApplication::reduceMotionEnabled() const {
  gboolean animations = TRUE;
  if (GtkSettings* s = gtk_settings_get_default())
    g_object_get(s, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

GtkWidget* WebKitGTKApplication::windowOf(const std::shared_ptr<WindowScene>& scene) const {
  auto it = windows_.find(scene.get());
  return it == windows_.end() ? nullptr : it->second->window;
}

void WebKitGTKApplication::scheduleLayout() {
  if (layoutSource_) return;
  layoutSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer self) -> gboolean {
        auto* app = static_cast<WebKitGTKApplication*>(self);
        app->layoutSource_ = 0;
        app->layout();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WebKitGTKApplication::layout() {
  auto scenes = connected_;
  for (auto& s : scenes) {
    for (auto& w : s->windows()) w->layoutIfNeeded();
    auto it = windows_.find(s.get());
    if (it == windows_.end()) continue;
    // Hidden system bars are the desktop window without its decorations.
    bool barsHidden = false;
    if (auto key = s->keyWindow()) {
      if (auto vc = key->rootViewController()) {
        while (auto child = vc->childForStatusBarHidden()) vc = child;
        barsHidden = vc->prefersStatusBarHidden();
      }
    }
    turnWindow(s, *it->second);
    GtkWindow* top = GTK_WINDOW(it->second->window);
    if (static_cast<bool>(gtk_window_get_decorated(top)) == barsHidden)
      gtk_window_set_decorated(top, !barsHidden);
    // The scene's title, else the front stack's: the desktop's title bar
    // shows what the phone's navigation bar would.
    std::string title = NavigationChrome::visibleTitle(s);
    if (title.empty()) title = g_get_application_name() ? g_get_application_name() : "";
    if (it->second->title != title) {
      it->second->title = title;
      gtk_window_set_title(GTK_WINDOW(it->second->window), title.c_str());
    }
  }
  for (auto& v : WebKitGTKWebView::live()) {
    GtkWidget* fixed = nullptr;
    auto w = v->window();
    auto scene = w ? w->windowScene() : nullptr;
    if (scene && !v->hiddenInTree()) {
      auto it = windows_.find(scene.get());
      if (it != windows_.end()) fixed = it->second->fixed;
    }
    GtkWidget* widget = v->widget();
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent && parent != fixed) gtk_container_remove(GTK_CONTAINER(parent), widget);
    if (!fixed) continue;
    Rect r = v->convertTo(v->bounds(), nullptr);
    int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
    int width = std::max(1, static_cast<int>(r.width)),
        height = std::max(1, static_cast<int>(r.height));
    // Moving or sizing a widget relayouts its window even when nothing
    // changed: only a change is passed on.
    auto placed = Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                       static_cast<double>(height)};
    if (gtk_widget_get_parent(widget) != fixed) {
      gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
    } else if (v->placed() == placed) {
      continue;
    } else {
      gtk_fixed_move(GTK_FIXED(fixed), widget, x, y);
    }
    v->setPlaced(placed);
    gtk_widget_set_size_request(widget, width, height);
    gtk_widget_show(widget);
  }
  SurfacePresenter::place([this](const std::shared_ptr<WindowScene>& s) -> GtkWidget* {
    auto it = windows_.find(s.get());
    return it == windows_.end() ? nullptr : it->second->fixed;
  });
  // The bars last, over the content placed above.
  for (auto& s : scenes)
    if (auto it = windows_.find(s.get()); it != windows_.end())
      NavigationChrome::place(s, it->second->fixed);
  // Turned windows last: the web views' old sizes would hold them.
  for (auto& [scene, w] : windows_) {
    if (!w->resize) continue;
    w->resize = false;
    int iw = static_cast<int>(w->landscape ? options_.screen.height : options_.screen.width);
    int ih = static_cast<int>(w->landscape ? options_.screen.width : options_.screen.height);
    // A window that is not resizable keeps the height it was shown with:
    // from the first turn on it is resizable, held to its one size by its
    // geometry hints instead.
    GdkGeometry hints{};
    hints.min_width = hints.max_width = iw;
    hints.min_height = hints.max_height = ih;
    gtk_widget_set_size_request(w->window, iw, ih);
    gtk_window_set_resizable(GTK_WINDOW(w->window), TRUE);
    gtk_window_set_geometry_hints(
        GTK_WINDOW(w->window), nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(GTK_WINDOW(w->window), iw, ih);
  }
}

void WebKitGTKApplication::turnWindow(const std::shared_ptr<WindowScene>& scene, SceneWindow& w) {
  // The phone turned is the desktop window turned: its sides swap, and the
  // scene's windows take the new shape, as the system resizes them.
  bool landscape = (scene->interfaceOrientation() & OrientationLandscape) != 0;
  if (landscape == w.landscape) return;
  w.landscape = landscape;
  double width = landscape ? options_.screen.height : options_.screen.width;
  double height = landscape ? options_.screen.width : options_.screen.height;
  for (auto& win : scene->windows()) {
    win->setFrame({0, 0, width, height});
    win->layoutIfNeeded();
  }
  w.resize = true;  // once its web views are placed at their new sizes
}

bool WebKitGTKApplication::saveScreenshot(const std::shared_ptr<WindowScene>& scene,
                                          const std::string& path) {
  auto log = UnifiedLog::make("kivo", "host");
  GtkWidget* top = windowOf(scene);
  GdkWindow* gdk = top ? gtk_widget_get_window(top) : nullptr;
  if (!gdk || !gtk_widget_get_mapped(top)) {
    log->log(LogLevel::Error, "screenshot: the window is not on the screen");
    return false;
  }
  int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height);
  if (!pixels) {
    log->log(LogLevel::Error, "screenshot: the window's pixels cannot be read");
    return false;
  }
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixels);
  if (!saved) {
    log->log(LogLevel::Error, "screenshot: cannot write " + path + ": " +
                                  (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

void WebKitGTKApplication::watchForScreenshot() {
  // Polled rather than signalled: the page that counts is whichever web view
  // the host puts in the first scene's window, whenever it makes one. The
  // page must stay loaded for a few ticks so the engine has painted it.
  struct Watch {
    WebKitGTKApplication* app;
    std::chrono::steady_clock::time_point deadline;
    int settled = 0;
  };
  auto* watch = new Watch{this, std::chrono::steady_clock::now() + std::chrono::seconds(30)};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 100,
      +[](gpointer p) -> gboolean {
        auto* w = static_cast<Watch*>(p);
        WebKitGTKApplication* app = w->app;
        if (app->connected_.empty()) return G_SOURCE_CONTINUE;
        auto scene = app->connected_.front();
        bool loaded = false;
        for (auto& v : WebKitGTKWebView::live()) {
          auto win = v->window();
          if (win && win->windowScene() == scene && v->placed() && v->url() && !v->isLoading())
            loaded = true;
        }
        w->settled = loaded ? w->settled + 1 : 0;
        bool late = std::chrono::steady_clock::now() >= w->deadline;
        if (w->settled < 5 && !late) return G_SOURCE_CONTINUE;
        const std::string& path = app->options_.screenshotPath;
        bool saved = app->saveScreenshot(scene, path);
        // Through the log: standard error feeds the core's relay by now.
        auto log = UnifiedLog::make("kivo", "host");
        if (late) {
          log->log(LogLevel::Error,
                   std::string("screenshot: no page loaded in 30 s; ") +
                       (saved ? "the picture shows the window as it is" : "no picture saved"));
        } else if (saved) {
          log->log(LogLevel::Default, "screenshot: saved the window to " + path);
        }
        app->exitStatus_ = saved && !late ? 0 : 1;
        app->stop();
        return G_SOURCE_REMOVE;
      },
      watch, +[](gpointer p) { delete static_cast<Watch*>(p); });
}

std::shared_ptr<WebKitGTKWebView> WebKitGTKApplication::mainWebView(double seconds) {
  std::shared_ptr<WebKitGTKWebView> found;
  runUntil(
      [&] {
        if (connected_.empty()) return false;
        auto it = windows_.find(connected_.front().get());
        if (it == windows_.end()) return false;
        for (auto& v : WebKitGTKWebView::live()) {
          if (gtk_widget_get_parent(v->widget()) == it->second->fixed &&
              (!found || v->serial() < found->serial()))
            found = v;
        }
        return found != nullptr;
      },
      seconds);
  return found;
}

bool WebKitGTKApplication::runUntil(const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Blocks at most until the next timer; a short one keeps the limit.
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(
        tick, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

void WebKitGTKApplication::stop() {
  stop_ = true;
  g_main_context_wakeup(nullptr);
}

int WebKitGTKApplication::run(std::shared_ptr<ApplicationDelegate> delegate) {
  if (!g_available) {
    std::fputs("kivo: no display (set DISPLAY, or run under xvfb-run)\n", stderr);
    return 1;
  }
  if (!launch(std::move(delegate))) return 1;
  auto scene = connectScene();
  activate(scene);
  if (!options_.screenshotPath.empty()) watchForScreenshot();
  while (!stop_) g_main_context_iteration(nullptr, TRUE);
  for (auto& s : std::vector<std::shared_ptr<WindowScene>>(connected_)) {
    if (s->activationState() == ActivationState::ForegroundActive) {
      if (auto d = s->delegate()) d->sceneWillResignActive(s);
      s->setActivationState(ActivationState::ForegroundInactive);
    }
    if (s->foreground()) {
      s->setActivationState(ActivationState::Background);
      if (auto d = s->delegate()) d->sceneDidEnterBackground(s);
    }
  }
  if (delegate_) delegate_->willTerminate();
  return exitStatus_;
}

}  // namespace KivoHost
