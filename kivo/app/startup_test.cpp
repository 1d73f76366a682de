/*
 * Checks the pure helpers with tables of inputs, and the capture at static initialisation with a
 * real second process. For the latter, one test forks and executes this same binary with a
 * prepared environment and a filter that selects ChildReport, which answers through its exit
 * status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/app/process.h"
#include "kivo/app/startup.h"

namespace kivo {
namespace {

using Args = std::vector<std::string>;

TEST(Startup, TakeLoginArg) {
  struct Case {
    Args in;
    Args out;
    bool atLogin;
  } cases[] = {
      {{"app", "--kivo-opened-at-login", "x"}, {"app", "x"}, true},
      {{"app", "x", "--kivo-opened-at-login", "--kivo-opened-at-login"},
       {"app", "x", "--kivo-opened-at-login"},
       true},
      // As the program name it is not the marker.
      {{"--kivo-opened-at-login", "y"}, {"--kivo-opened-at-login", "y"}, false},
      {{"app", "--kivo-opened-at-login=1", "-kivo-opened-at-login"},
       {"app", "--kivo-opened-at-login=1", "-kivo-opened-at-login"},
       false},
      {{}, {}, false},
  };
  // The search starts after the program name and stops at the first exact match, so a second
  // marker survives and "=1" or a single dash does not count.
  for (const auto& c : cases) {
    auto [out, atLogin] = takeLoginArg(c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(atLogin, c.atLogin);
  }
}

TEST(Startup, AbsoluteExe) {
  EXPECT_EQ(absoluteExe("/opt/app/bin/app", "/home/u"), "/opt/app/bin/app");
  EXPECT_EQ(absoluteExe("./app", "/home/u"), "/home/u/app");
  EXPECT_EQ(absoluteExe("bin/app", "/home/u"), "/home/u/bin/app");
  EXPECT_EQ(absoluteExe("", "/home/u"), "");
}

TEST(Startup, UpdateLeftovers) {
  struct Case {
    const char* name;
    bool leftover;
  } cases[] = {
      {".app.old-1700000000", true}, {"..old-", true},    {".old-1", false},
      {"app.old-1", false},          {".app.old", false}, {".app", false},
  };
  // The search for ".old-" starts at index 1: "..old-" matches there, while ".old-1" has its only
  // match at index 0 and is kept.
  for (const auto& c : cases) EXPECT_EQ(isUpdateLeftover(c.name), c.leftover) << c.name;
}

// Runs in a child started by StaticInitialisationReadsTheCommandLine.
TEST(Startup, ChildReport) {
  if (std::getenv("KIVO_STARTUP_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
  // The background and launch flags must stay false although both variables were set to "1", so
  // this holds only in a build whose production is "1". The variables must be gone all the same.
  bool ok = openedAtLogin && std::getenv("KIVO_DEV_RELAUNCH") == nullptr &&
            devRelaunchFile == "/tmp/relaunch-args" &&
            std::getenv("KIVO_DEV_BACKGROUND") == nullptr && !devBackground && !backgroundShow &&
            !devLaunched && std::getenv("KIVO_DEV") == nullptr && appPid == getpid() &&
            !startExe.empty() && startExe.front() == '/';
  for (const auto& a : processArgs) ok = ok && a != "--kivo-opened-at-login";
  // 42 cannot be confused with 0, which the test runner returns when the filter selects nothing or
  // the test is skipped.
  _exit(ok ? 42 : 1);
}

TEST(Startup, StaticInitialisationReadsTheCommandLine) {
  // A fork alone would copy globals that are already initialised; the exec below makes static
  // initialisation run again with the new arguments and environment.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("KIVO_STARTUP_CHILD", "1", 1);
    setenv("KIVO_DEV_RELAUNCH", "/tmp/relaunch-args", 1);
    // Development markers do nothing in a production build.
    setenv("KIVO_DEV_BACKGROUND", "1", 1);
    setenv("KIVO_DEV", "1", 1);
    execl("/proc/self/exe", "startup-child", "--kivo-opened-at-login",
          "--gtest_filter=Startup.ChildReport", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit keeps the forked copy from carrying on with the
    // parent's tests.
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace kivo
