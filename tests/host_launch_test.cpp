// The application delegate on the headless platform, with the real core
// linked: the launch starts the core, whose first call (the time zone) comes
// back through the host's dispatch while the start is still running.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/Wire/Events.h"
#include "kivo/internal/mobile/start.h"

namespace KivoHost {
namespace {

TEST(HostLaunch, StartsTheCoreWhichAsksTheHostForTheTimeZone) {
  SimApplication app(SimDevice{.timeZone = "Asia/Tokyo"});
  unsetenv("TZ");
  auto delegate = std::make_shared<AppDelegate>();
  EXPECT_TRUE(app.launch(delegate));
  EXPECT_EQ(UserNotificationCenter::current().delegate.lock(),
            std::static_pointer_cast<UserNotificationCenterDelegate>(Host::shared()));
  EXPECT_GE(CoreLink::savedStderr(), 0);
  EXPECT_EQ(kivo::mobile::localZone(), "Asia/Tokyo");
  EXPECT_EQ(getenv("TZ"), nullptr);  // the environment is left alone
  // Events go to the core now; with no application running yet, a waiting
  // one has nobody to answer it.
  EXPECT_EQ(sendEvent(Event::background(true)), std::nullopt);
}

TEST(HostLaunch, AppWideCallbacksBecomeEventsAndPluginEvents) {
  SimApplication app;
  std::vector<Bytes> sent;
  auto previous = setEventSender([&](std::span<const uint8_t> m) {
    sent.emplace_back(m.begin(), m.end());
    return std::optional<Bytes>(Bytes{});
  });
  std::vector<ApplicationEvent> handed;
  Plugins::setApplicationEventHook([&](const ApplicationEvent& e) { handed.push_back(e); });
  AppDelegate d;
  d.didReceiveMemoryWarning();
  d.willTerminate();
  d.didRegisterForRemoteNotifications({0xAB, 0xCD});
  d.didFailToRegisterForRemoteNotifications("no network");
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x08}, {0x09}}));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].kind, ApplicationEvent::Kind::pushToken);
  EXPECT_EQ(handed[0].token, (std::vector<uint8_t>{0xAB, 0xCD}));
  EXPECT_EQ(handed[1].kind, ApplicationEvent::Kind::pushError);
  EXPECT_EQ(handed[1].error, "no network");

  auto cfg = d.configurationForConnecting(std::make_shared<SceneSession>("s"), {});
  EXPECT_TRUE(cfg.name.empty());
  EXPECT_EQ(cfg.role, kSceneRoleApplication);
  EXPECT_NE(std::dynamic_pointer_cast<SceneDelegate>(cfg.makeDelegate()), nullptr);
  Plugins::setApplicationEventHook(nullptr);
  setEventSender(previous);
}

}  // namespace
}  // namespace KivoHost
