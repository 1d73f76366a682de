// The application core over this backend, as on a platform that has no
// backend of its own: no factory is registered, so the core's backend is
// this one.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/internal/unsupported/backend.h"
#include "kivo/app/mainloop.h"

namespace kivo::unsupported {
namespace {

TEST(UnsupportedPlatformApp, RunFailsAtOnceAndNothingBecomesReady) {
  ASSERT_NE(std::dynamic_pointer_cast<Backend>(backend()), nullptr)
      << "without a factory the core must fall back to this backend";

  int ready = 0, readyListener = 0, windows = 0;
  kivo::App.WhenReady([&] { ++ready; });
  auto stopReady = kivo::App.OnReady([&] { ++readyListener; });
  auto stopWindows =
      kivo::App.OnWindowCreated([&](const std::shared_ptr<kivo::Window>&) { ++windows; });

  const Error err = kivo::App.Run();
  EXPECT_EQ(err, errUnsupported) << err.text();
  EXPECT_EQ(err.text(), "kivo: " KIVO_TARGET_PLATFORM " is not supported yet");
  EXPECT_FALSE(kivo::App.IsReady());
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(readyListener, 0);
  EXPECT_EQ(windows, 0);
  stopReady();
  stopWindows();
}

TEST(UnsupportedPlatformApp, MainThreadWorkRunsOnTheCallersThread) {
  std::thread::id ranOn;
  std::thread other([&] { onMain([&] { ranOn = std::this_thread::get_id(); }); });
  const std::thread::id otherId = other.get_id();
  other.join();
  EXPECT_EQ(ranOn, otherId);
  EXPECT_EQ(onMainValue([] { return 7; }), 7);
}

}  // namespace
}  // namespace kivo::unsupported
