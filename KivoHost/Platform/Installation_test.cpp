// The platform layer has no fallback: a program that uses it before
// installing a platform stops with a clear message instead of running on
// the headless model unnoticed.
#include <gtest/gtest.h>

#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/WebView.h"

namespace KivoHost {
namespace {

TEST(PlatformInstallationDeathTest, UsingAnUninstalledFacilityIsFatal) {
  // Each case runs in a freshly started copy of this program, in which no
  // platform has been installed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(MainQueue::main(), "kivo: no main queue is installed");
  EXPECT_DEATH(UnifiedLog::make("kivo", "app"), "kivo: no unified log is installed");
  EXPECT_DEATH(Application::Shared(), "kivo: no platform application is installed");
  EXPECT_DEATH(WebView::Make({}, {}), "kivo: no web engine is installed");
}

}  // namespace
}  // namespace KivoHost
