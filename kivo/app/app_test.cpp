// Application callbacks that need no running loop, and the paths that end
// the process (run in death-test children, each with a fresh process).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/bind/bind_internal.h"
#include "kivo/modules.h"
#include "kivo/app/process.h"
#include "kivo/app/startup.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

using apptest::AppThread;
using apptest::FreshApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

platform::AppHandler& handler() { return *appHandlerInstance(); }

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

  backgroundShow = true;  // launched into the background
  handler().Activated(true);
  handler().DidBecomeActive();
  EXPECT_FALSE(backgroundShow);
  handler().DidResignActive();
  handler().OpenURLs({"vantoro://a", "vantoro://b"});
  handler().OpenFiles({"/x.txt"});
  handler().MemoryWarning();
  handler().NotificationClicked("n-1");
  handler().DisplaysChanged();
  handler().ThemeChanged();
  EXPECT_THAT(got,
              ElementsAre("activate:1", "active", "inactive", "url:vantoro://a", "url:vantoro://b",
                          "file:/x.txt", "memory", "click:n-1", "displays", "theme"));
}

TEST(AppHandler, ShortcutsCallTheirCallbacks) {
  FreshApp();
  std::vector<std::string> got;
  GlobalShortcut.pressedFns[3] = [&] { got.push_back("pressed"); };
  GlobalShortcut.boundFns[3] = [&](const std::string& a) { got.push_back("bound:" + a); };
  handler().HotkeyPressed(3);
  handler().HotkeyPressed(4);
  handler().HotkeyBound(3, "Ctrl+K");
  handler().HotkeyBound(3, "Ctrl+K");
  handler().HotkeyBound(3, "Ctrl+J");
  handler().HotkeyBound(4, "Ctrl+L");
  EXPECT_THAT(got, ElementsAre("pressed", "bound:Ctrl+K", "bound:Ctrl+J"));
}

TEST(App, NameAndPolicy) {
  FreshApp();
  EXPECT_EQ(App.Name(), "Vantoro");  // the build identity names a bundle
  App.SetName("Custom");
  EXPECT_EQ(App.Name(), "Custom");
  EXPECT_EQ(App.ActivationPolicy(), "regular");
  App.SetActivationPolicy("accessory");
  EXPECT_EQ(App.ActivationPolicy(), "accessory");
}

TEST(App, GeneratingDeclarationsStartsNothing) {
  auto b = FreshApp();
  App.WhenReady([] { App.Quit(); });
  const std::string path = ::testing::TempDir() + "kivo-declarations.d.ts";
  std::remove(path.c_str());
  setenv("KIVO_GENERATE", path.c_str(), 1);
  // Nothing bound: nothing to declare, nothing written, and success.
  ipc.resetForTesting();
  Error err = App.Run();
  EXPECT_FALSE(err) << err.text();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(b->initCalls(), 0);
  EXPECT_FALSE(appState().running);
  // An empty value is no request: the application runs.
  setenv("KIVO_GENERATE", "", 1);
  AppThread run;
  EXPECT_FALSE(run.wait());
  unsetenv("KIVO_GENERATE");
  EXPECT_EQ(b->initCalls(), 1);
}

// A window's own code may use the registry (its number can come from
// state the window guards): the registry must not be locked while it runs.
TEST(WindowRegistry, NeverCallsAWindowUnderItsLock) {
  struct ReentrantWindow : apptest::FakeWindow {
    using FakeWindow::FakeWindow;
    int windowID() const override {
      (void)windows.empty();
      return FakeWindow::windowID();
    }
  };
  FreshApp();
  auto a = std::make_shared<ReentrantWindow>(windows.nextID());
  auto b = std::make_shared<ReentrantWindow>(windows.nextID());
  windows.add(a);
  windows.add(b);
  windows.setFocused(b);
  EXPECT_EQ(windows.byID(2), b);
  EXPECT_EQ(windows.byID(3), nullptr);
  windows.remove(2);
  EXPECT_EQ(windows.focused(), nullptr);
  EXPECT_THAT(windows.list(), ElementsAre(a));
  windows.remove(1);
  EXPECT_TRUE(windows.empty());
}

// The paths below end the process; each runs in a child of its own.
class AppDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // A path shared with the child: the child runs this test again from the
  // start, so it takes the name from the environment the parent set.
  static std::string sharedPath(const char* what) {
    std::string key = std::string("KIVO_TEST_PATH_") + what;
    if (const char* known = std::getenv(key.c_str())) return known;
    std::string path = "/tmp/kivo-" + std::string(what) + "-" + std::to_string(getpid());
    setenv(key.c_str(), path.c_str(), 1);
    return path;
  }
};

void secondSignalExits(int sig) {
  auto b = FreshApp();
  Slot<bool> quitAsked;
  // The first signal posts the quit; this listener refuses it and reports.
  App.OnBeforeQuit([&](QuitEvent& e) {
    e.PreventDefault();
    quitAsked.put(true);
  });
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  AppThread run;
  started.take();
  raise(sig);
  quitAsked.take();
  std::fprintf(stderr, "first signal: quit asked\n");
  raise(sig);
  static_cast<void>(run.wait());  // never returns: the second signal ends the process
}

TEST_F(AppDeathTest, SecondInterruptExitsWith130) {
  EXPECT_EXIT(secondSignalExits(SIGINT), ::testing::ExitedWithCode(130),
              "first signal: quit asked");
}

TEST_F(AppDeathTest, SecondTerminateExitsWith143) {
  EXPECT_EXIT(secondSignalExits(SIGTERM), ::testing::ExitedWithCode(143),
              "first signal: quit asked");
}

void loopThatDoesNotStop() {
  auto b = FreshApp();
  b->setIgnoreQuit(true);
  // Far below the production grace, so the test does not wait for it.
  setStopGrace(std::chrono::milliseconds(20));
  App.OnQuit([] { std::fprintf(stderr, "finish ran\n"); });
  App.WhenReady([] { App.Quit(); });
  AppThread run;
  static_cast<void>(run.wait());  // never returns: the forced stop ends the process
}

TEST_F(AppDeathTest, ForcedStopAfterTheGraceFinishesAndExitsWith0) {
  EXPECT_EXIT(loopThatDoesNotStop(), ::testing::ExitedWithCode(0), "finish ran");
}

TEST_F(AppDeathTest, ForcedStopAfterTheEndDoesNothing) {
  EXPECT_EXIT(
      {
        FreshApp();
        appState().finish();
        appState().forceStop();
        exitProcess(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(AppDeathTest, RelaunchUnderTheDevelopmentToolPassesArgumentsAndExits75) {
  std::string file = sharedPath("devargs");
  std::remove(file.c_str());
  EXPECT_EXIT(
      {
        devLaunched = true;
        devRelaunchFile = file;
        relaunchProgram({"--open", "two words", ""}, true);
      },
      ::testing::ExitedWithCode(75), "");
  std::ifstream in(file, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, std::string("--open\0two words\0\0", 18));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::remove(file.c_str());
}

TEST_F(AppDeathTest, RelaunchUnderAnOldDevelopmentToolSaysSoAndExits75) {
  EXPECT_EXIT(
      {
        devLaunched = true;
        devRelaunchFile.clear();
        relaunchProgram({"--open"}, true);
      },
      ::testing::ExitedWithCode(75),
      "kivo: this kivo dev cannot pass Relaunch's arguments to the build; update it");
}

// Started again by RelaunchStartsTheExecutableAgain.
TEST(Relaunch, Child) {
  const char* mark = std::getenv("KIVO_RELAUNCH_MARK");
  if (mark == nullptr) GTEST_SKIP() << "runs as a relaunched program only";
  std::ofstream out(std::string(mark) + ".tmp");
  for (size_t i = 1; i < processArgs.size(); ++i) out << processArgs[i] << "\n";
  out << "cwd=" << startDir << "\n";
  // Only standard output and error are shared with the old process.
  struct stat in {
  }, null{};
  bool stdinNull = fstat(0, &in) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) &&
                   in.st_rdev == null.st_rdev;
  out << "stdin-null=" << stdinNull << "\n";
  const char* leak = std::getenv("KIVO_RELAUNCH_LEAK");
  out << "leaked=" << (leak != nullptr && fcntl(std::atoi(leak), F_GETFD) != -1) << "\n";
  out.close();
  std::rename((std::string(mark) + ".tmp").c_str(), mark);
}

TEST_F(AppDeathTest, RelaunchStartsTheExecutableAgain) {
  std::string mark = sharedPath("relaunched");
  std::remove(mark.c_str());
  EXPECT_EXIT(
      {
        auto b = FreshApp();
        setenv("KIVO_RELAUNCH_MARK", mark.c_str(), 1);
        // Standard input is a pipe and a descriptor is open without
        // close-on-exec: neither may reach the new process.
        int in[2];
        if (pipe(in) != 0 || dup2(in[0], 0) != 0) exitProcess(2);
        int leak = open("/dev/null", O_RDONLY);
        setenv("KIVO_RELAUNCH_LEAK", std::to_string(leak).c_str(), 1);
        App.WhenReady([] { App.Relaunch({"--gtest_filter=Relaunch.Child", "two words"}); });
        AppThread run;
        Error err = run.wait();
        exitProcess(err ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // The new process is not waited for by the old one; wait for its mark.
  std::ifstream in;
  for (int i = 0; i < 1000 && !in.is_open(); ++i) {
    in.open(mark);
    if (!in.is_open()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(in.is_open()) << "the program was not started again";
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "--gtest_filter=Relaunch.Child\ntwo words\ncwd=" + startDir +
                     "\nstdin-null=1\nleaked=0\n");
  std::remove(mark.c_str());
}

}  // namespace
}  // namespace kivo
