// The application handler passes the platform's reports on to the
// application's lists and to the modules.
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/startup.h"
#include "kivo/app/test_backend.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"

namespace kivo {
namespace {

using apptest::FreshApp;
using ::testing::ElementsAre;

platform::AppHandler& handler() { return *appHandlerInstance(); }

// Each row sends one event name with all four listeners attached, so a name that fired a second
// list would show up as an extra entry. The "Lock-Screen" row pins down that matching is
// case-sensitive, and the last two rows that unknown and empty names are ignored.
TEST(AppHandler, PowerEventsFireOnlyTheirList) {
  struct Case {
    const char* name;
    std::vector<std::string> fired;
  } cases[] = {
      {"suspend", {"suspend"}},
      {"resume", {"resume"}},
      {"lock-screen", {"lock-screen"}},
      {"unlock-screen", {"unlock-screen"}},
      {"Lock-Screen", {}},
      {"hibernate", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Started afresh for each row, because the listeners capture that row's local vector by
    // reference and must not outlive it.
    FreshApp();
    std::vector<std::string> fired;
    Power.OnSuspend([&] { fired.push_back("suspend"); });
    Power.OnResume([&] { fired.push_back("resume"); });
    Power.OnLockScreen([&] { fired.push_back("lock-screen"); });
    Power.OnUnlockScreen([&] { fired.push_back("unlock-screen"); });
    handler().PowerEvent(c.name);
    EXPECT_EQ(fired, c.fired) << c.name;
  }
}

// Six reports give three calls. The first equals the stored pair, the third and fifth repeat the
// one before them, and the other three each change at least one half of the pair.
TEST(AppHandler, NetworkChangesFireOnlyWhenThePairChanges) {
  FreshApp();
  std::vector<std::pair<bool, bool>> fired;
  Network.OnChange([&](const NetworkStatus& s) { fired.emplace_back(s.Online, s.Metered); });
  for (auto [online, metered] : std::vector<std::pair<bool, bool>>{
           {false, false},  // the stored pair starts offline and unmetered
           {true, false},
           {true, false},
           {true, true},
           {true, true},
           {false, true}}) {
    handler().NetworkChanged(platform::NetworkStatus{online, metered});
  }
  EXPECT_THAT(fired,
              ElementsAre(std::pair(true, false), std::pair(true, true), std::pair(false, true)));
  // The query must agree with the last report that was passed on.
  EXPECT_EQ(Network.Status(), (NetworkStatus{false, true}));
}

TEST(AppHandler, ForwardsPlatformEventsToTheApplicationLists) {
  FreshApp();
  std::vector<std::string> got;
  App.OnActivate([&](bool visible) { got.push_back(visible ? "activate:1" : "activate:0"); });
  App.OnDidBecomeActive([&] { got.push_back("active"); });
  App.OnDidResignActive([&] { got.push_back("inactive"); });
  App.OnOpenURL([&](const std::string& u) { got.push_back("url:" + u); });
  App.OnOpenFile([&](const std::string& f) { got.push_back("file:" + f); });
  App.OnMemoryWarning([&] { got.push_back("memory"); });
  App.OnNotificationClick([&](const std::string& id) { got.push_back("click:" + id); });
  Screen.OnChange([&] { got.push_back("displays"); });
  Theme.OnChange([&] { got.push_back("theme"); });

  // Set by hand so that the check below has something to clear. That check follows both Activated
  // and DidBecomeActive, so it doesn't tell which of them clears the flag.
  backgroundShow = true;  // launched into the background
  handler().Activated(true);
  handler().DidBecomeActive();
  EXPECT_FALSE(backgroundShow);
  handler().DidResignActive();
  // One report with two URLs must reach the listener as two calls, in the order given.
  handler().OpenURLs({"vantoro://a", "vantoro://b"});
  handler().OpenFiles({"/x.txt"});
  handler().MemoryWarning();
  handler().NotificationClicked("n-1");
  handler().DisplaysChanged();
  handler().ThemeChanged();
  // All the listeners write to one vector, so this checks the order across the lists as well as
  // the values.
  EXPECT_THAT(got,
              ElementsAre("activate:1", "active", "inactive", "url:vantoro://a", "url:vantoro://b",
                          "file:/x.txt", "memory", "click:n-1", "displays", "theme"));
}

TEST(AppHandler, ShortcutsCallTheirCallbacks) {
  FreshApp();
  std::vector<std::string> got;
  // The callbacks go straight into the maps, which leaves registration with the platform out of
  // the test.
  globalShortcutState().pressedFns[3] = [&] { got.push_back("pressed"); };
  globalShortcutState().boundFns[3] = [&](const std::string& a) { got.push_back("bound:" + a); };
  handler().HotkeyPressed(3);
  // Nothing is stored under id 4, so this press and the later binding for 4 must pass silently.
  handler().HotkeyPressed(4);
  handler().HotkeyBound(3, "Ctrl+K");
  handler().HotkeyBound(3, "Ctrl+K");
  handler().HotkeyBound(3, "Ctrl+J");
  handler().HotkeyBound(4, "Ctrl+L");
  // Six reports leave three entries: both reports for id 4 and the repeated Ctrl+K add nothing.
  EXPECT_THAT(got, ElementsAre("pressed", "bound:Ctrl+K", "bound:Ctrl+J"));
}

}  // namespace
}  // namespace kivo
