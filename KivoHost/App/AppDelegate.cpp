#include "KivoHost/App/AppDelegate.h"

#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

bool AppDelegate::didFinishLaunching() {
  UserNotificationCenter::current().delegate = Host::shared();
  // Calls from the core are performed by the shared host; events go to the
  // core. Both are in place before the core starts, because its first call
  // (the time zone) arrives inside the start.
  CoreLink::setDispatch(
      [](std::span<const uint8_t> msg) { return dispatchCall(*Host::shared(), msg); });
  setEventSender([](std::span<const uint8_t> msg) { return CoreLink::ask(msg); });
  // Saves the duplicate of descriptor 2 before it hands the core the table.
  CoreLink::start();
  return true;
}

SceneConfiguration AppDelegate::configurationForConnecting(
    const std::shared_ptr<SceneSession>& session, const SceneConnectionOptions&) {
  return {"", session ? session->role : kSceneRoleApplication,
          [] { return std::make_shared<SceneDelegate>(); }};
}

void AppDelegate::didDiscardSceneSessions(
    const std::vector<std::shared_ptr<SceneSession>>& sessions) {
  Scenes::discarded(sessions);
}

void AppDelegate::didReceiveMemoryWarning() { sendEvent(Event::memoryWarning()); }

void AppDelegate::willTerminate() {
  // Waits: the core ends its session before it answers.
  sendEvent(Event::terminating());
}

void AppDelegate::didRegisterForRemoteNotifications(const std::vector<uint8_t>& token) {
  Plugins::applicationEvent({ApplicationEvent::Kind::pushToken, token, {}, {}});
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
  Plugins::applicationEvent({ApplicationEvent::Kind::pushError, {}, error, {}});
}

}  // namespace KivoHost
