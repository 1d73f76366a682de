// The main queue over the GLib main context: blocks from any thread run on
// the loop's thread in the order they were queued, wake a loop asleep in
// poll, and neither starve the loop's other sources nor stall a nested loop.
#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KivoHost::testing {
namespace {

// Fires once after `seconds` and sets `fired`: a guard against a hang, so
// that a missed wake-up fails the test instead of blocking it.
guint guard(double seconds, bool& fired) {
  return g_timeout_add(
      static_cast<guint>(seconds * 1000),
      +[](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
}

TEST(GLibMainQueue, BlocksFromOtherThreadsRunInOrderAndWakeTheLoop) {
  GLibMainQueue queue;
  constexpr int kThreads = 4, kBlocks = 500;
  std::vector<std::vector<int>> seen(kThreads);  // main thread only
  std::atomic<int> ran{0};
  bool offMain = false;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; t++) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kBlocks; i++) {
        queue.async([&, t, i] {
          if (!queue.isMainThread()) offMain = true;
          seen[t].push_back(i);
          ran++;
        });
        // Now and then the loop runs dry and sleeps in poll before the next.
        if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  bool hung = false;
  guint g = guard(30, hung);
  // Blocking iterations: only the queue's wake-up ends a sleep in poll.
  while (ran < kThreads * kBlocks && !hung) g_main_context_iteration(nullptr, TRUE);
  for (auto& s : senders) s.join();
  if (!hung) g_source_remove(g);
  EXPECT_FALSE(hung) << ran << " blocks ran";
  EXPECT_FALSE(offMain);
  for (int t = 0; t < kThreads; t++) {
    ASSERT_EQ(seen[t].size(), size_t(kBlocks));
    for (int i = 0; i < kBlocks; i++) EXPECT_EQ(seen[t][i], i);
  }
}

TEST(GLibMainQueue, ABlockQueuedByABlockWaitsForTheLoopsNextTurn) {
  GLibMainQueue queue;
  bool other = false;
  int runsBeforeOther = 0;
  // Ready at the loop's next turn, at the queue's priority.
  GSource* timer = g_timeout_source_new(0);
  g_source_set_priority(timer, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      timer,
      +[](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &other, nullptr);
  g_source_attach(timer, nullptr);
  g_source_unref(timer);
  // Queues itself again until the timer has fired (or far too often).
  std::function<void()> again = [&] {
    if (other || ++runsBeforeOther >= 100000) return;
    queue.async(again);
  };
  queue.async(again);
  bool hung = false;
  guint g = guard(30, hung);
  while (!other && !hung) g_main_context_iteration(nullptr, TRUE);
  if (!hung) g_source_remove(g);
  EXPECT_TRUE(other);
  EXPECT_LT(runsBeforeOther, 10);
  // Drain what is left so the next test starts with an empty queue.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(GLibMainQueue, ALoopRunInsideABlockRunsTheBlocksBehindIt) {
  GLibMainQueue queue;
  bool first = false, second = false, secondInside = false;
  queue.async([&] {
    first = true;
    // A nested loop, as a block that waits for the engine would run.
    for (int i = 0; i < 1000 && !second; i++) g_main_context_iteration(nullptr, FALSE);
    secondInside = second;
  });
  queue.async([&] { second = true; });
  bool hung = false;
  guint g = guard(30, hung);
  while (!first && !hung) g_main_context_iteration(nullptr, TRUE);
  if (!hung) g_source_remove(g);
  EXPECT_TRUE(first);
  EXPECT_TRUE(secondInside);
}

}  // namespace
}  // namespace KivoHost::testing
