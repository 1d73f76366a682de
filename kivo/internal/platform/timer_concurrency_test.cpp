#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kivo/base/slot.h"
#include "kivo/internal/platform/timer.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(SystemTimers, FireOnTheirOwnThreadAndStoppedOnesNever) {
  auto timers = SystemTimers();
  Slot<std::thread::id> fired;
  std::atomic<int> stoppedFired{0};
  auto stopped = timers->NewTimer([&] { stoppedFired++; });
  stopped->Reset(1ms);
  stopped->Stop();
  // Armed later but due sooner than the one after it: the runner must wake
  // for a new first firing.
  auto far = timers->NewTimer([&] { stoppedFired++; });
  far->Reset(1h);
  auto t = timers->NewTimer([&] { fired.put(std::this_thread::get_id()); });
  t->Reset(5ms);
  EXPECT_NE(fired.take(), std::this_thread::get_id());
  far.reset();
  // Re-armed after firing, it fires again.
  t->Reset(0ms);
  fired.take();
  EXPECT_EQ(stoppedFired.load(), 0);
}

TEST(SystemTimers, ResetAndDropRaceWithFiring) {
  auto timers = SystemTimers();
  std::atomic<int> fires{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200; k++) {
        auto t = timers->NewTimer([&] { fires++; });
        t->Reset(0ms);
        t->Reset(std::chrono::milliseconds(k % 2));
        if (k % 3 == 0) t->Stop();
      }  // dropped while it may be firing
    });
  }
  for (auto& t : threads) t.join();
  // The last one of a burst does fire.
  Slot<bool> last;
  auto t = timers->NewTimer([&] { last.put(true); });
  t->Reset(0ms);
  EXPECT_TRUE(last.take());
}

}  // namespace
}  // namespace kivo::platform
