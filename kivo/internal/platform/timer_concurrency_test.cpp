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
  // Shared with the firing: a put may still be waking the taker when the
  // test ends.
  auto fired = std::make_shared<Slot<std::thread::id>>();
  std::atomic<int> stoppedFired{0};
  auto stopped = timers->NewTimer([&] { stoppedFired++; });
  stopped->Reset(1ms);
  stopped->Stop();
  // Armed later but due sooner than the one after it: the runner must wake
  // for a new first firing.
  auto far = timers->NewTimer([&] { stoppedFired++; });
  far->Reset(1h);
  auto t = timers->NewTimer([fired] { fired->put(std::this_thread::get_id()); });
  t->Reset(5ms);
  EXPECT_NE(fired->take(), std::this_thread::get_id());
  far.reset();
  // Re-armed after firing, it fires again.
  t->Reset(0ms);
  fired->take();
  EXPECT_EQ(stoppedFired.load(), 0);
}

TEST(SystemTimers, ResetAndDropRaceWithFiring) {
  auto timers = SystemTimers();
  // A firing may still run after its timer is dropped.
  auto fires = std::make_shared<std::atomic<int>>(0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200; k++) {
        auto t = timers->NewTimer([fires] { (*fires)++; });
        t->Reset(0ms);
        t->Reset(std::chrono::milliseconds(k % 2));
        if (k % 3 == 0) t->Stop();
      }  // dropped while it may be firing
    });
  }
  for (auto& t : threads) t.join();
  // The last one of a burst does fire.
  auto last = std::make_shared<Slot<bool>>();
  auto t = timers->NewTimer([last] { last->put(true); });
  t->Reset(0ms);
  EXPECT_TRUE(last->take());
}

}  // namespace
}  // namespace kivo::platform
