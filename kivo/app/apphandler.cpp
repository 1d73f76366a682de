// appHandler: the application callbacks of the backend. The backend calls
// them on the main thread, in the order in which the platform reports them.
#include <mutex>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/app/hooks.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/startup.h"

namespace kivo {

namespace {

// Turns platform events into calls on the shared AppState, the main loop and the module hooks, and
// holds no state of its own. Listener lists fire directly inside the callback, while a locale
// change is queued on the loop that Dispatch drains. A quit can be refused through QuitRequested,
// but Terminating goes straight to the end.
class appHandler final : public platform::AppHandler {
 public:
  void Activated(bool flag) override { fire1(appState().onActivate, flag); }

  void DidBecomeActive() override {
    // Cleared before the listeners fire, so they already see the new value.
    backgroundShow = false;
    fire(appState().onDidBecomeActive);
  }

  void DidResignActive() override { fire(appState().onDidResignActive); }

  void Dispatch() override { loop.drain(); }

  void DisplaysChanged() override { displaysChanged(); }

  void HotkeyBound(int id, const std::string& accelerator) override {
    hotkeyBound(id, accelerator);
  }

  void HotkeyPressed(int id) override { hotkeyPressed(id); }

  void LocaleChanged() override { loop.post(updateLocaleFromSystem); }

  void MediaCommand(platform::MediaCommand command, platform::Duration position) override {
    std::function<void(platform::MediaCommand, platform::Duration)> fn;
    {
      // Held only for the copy: the handler runs unlocked, so it may itself take mediaCommandMu
      // without deadlocking.
      std::lock_guard<std::mutex> lock(mediaCommandMu);
      fn = mediaCommandHandler;
    }
    if (fn) fn(command, position);
  }

  void MemoryWarning() override { fire(appState().onMemoryWarning); }

  void MenuItemClicked(int id) override { dispatchMenuItem(id, focusedWindow()); }

  void NetworkChanged(const platform::NetworkStatus& status) override {
    networkChanged(status.Online, status.Metered);
  }

  void NotificationClicked(const std::string& id) override {
    notificationClicked(id);
    fire1(appState().onNotificationClick, id);
  }

  void OpenFiles(const std::vector<std::string>& paths) override {
    // Listeners get one path per call, in the order given; an empty list fires nothing.
    for (const auto& p : paths) fire1(appState().onOpenFile, p);
  }

  void OpenURLs(const std::vector<std::string>& urls) override {
    for (const auto& u : urls) fire1(appState().onOpenURL, u);
  }

  void PowerEvent(const std::string& name) override {
    if (name == "resume") forgetKeptState();
    // The state is written before the suspend event is passed on.
    if (name == "suspend") writeKeptState();
    powerEvent(name);
  }

  bool QuitRequested() override {
    // Once stopping is set the answer is yes at once, without firing the quit notices again.
    if (appState().stopping) return true;
    if (!appState().prepareQuit()) return false;
    appState().loopStopping();
    return true;
  }

  void Ready() override { appState().handleReady(); }

  void Terminating() override {
    appState().endSession();
    appState().finish();
  }

  void ThemeChanged() override {
    themeChangedWindows();
    themeChangedModules();
    themeChangedPages();
  }
};

}  // namespace

std::mutex mediaCommandMu;
std::function<void(platform::MediaCommand, platform::Duration)> mediaCommandHandler;

std::shared_ptr<platform::AppHandler> appHandlerInstance() {
  // The heap-held pointer is never deleted, so the handler outlives static destruction; callers
  // share one object.
  static auto* handler = new std::shared_ptr<platform::AppHandler>(std::make_shared<appHandler>());
  return *handler;
}

}  // namespace kivo
