// App.Run as the declaration writer: with KIVO_GENERATE set it writes the
// bound objects' declarations and starts nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/test_backend.h"
#include "kivo/bind/bind_internal.h"

namespace kivo {
namespace {

using apptest::AppThread;
using apptest::FreshApp;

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

}  // namespace
}  // namespace kivo
