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
#include "kivo/app/process.h"
#include "kivo/app/startup.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

using apptest::AppThread;
using apptest::FreshApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(App, NameAndPolicy) {
  FreshApp();
  EXPECT_EQ(App.Name(), "Vantoro");  // the build identity names a bundle
  App.SetName("Custom");
  EXPECT_EQ(App.Name(), "Custom");
  EXPECT_EQ(App.ActivationPolicy(), "regular");
  App.SetActivationPolicy("accessory");
  EXPECT_EQ(App.ActivationPolicy(), "accessory");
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
