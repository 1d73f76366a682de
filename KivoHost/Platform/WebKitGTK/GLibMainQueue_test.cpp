// The main queue over the GLib main context: blocks from any thread run on
// the loop's thread in the order they were queued, wake a loop asleep in
// poll, and neither keep the loop in one dispatch nor stall a nested loop.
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
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // A block that queues another forever would otherwise keep one dispatch,
  // and the engine's events behind it, running for ever.
  int first = 0, second = 0;
  queue.async([&] {
    first++;
    queue.async([&] { second++; });
  });
  bool hung = false;
  guint g = guard(30, hung);
  while (first == 0 && !hung) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  while (second == 0 && !hung) g_main_context_iteration(nullptr, TRUE);
  if (!hung) g_source_remove(g);
  EXPECT_EQ(second, 1);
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
