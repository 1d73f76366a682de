/*
 * Drives SimMainQueue from the test's own thread and checks block order, thread binding, service
 * to other threads and the virtual clock, with one test for the record SimLog keeps. Delays pass
 * only through advance, so the timing test needs no sleeping.
 */
#include "KivoHost/Platform/Sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KivoHost/Platform/Sim/SimLog.h"

namespace KivoHost {
namespace {

TEST(SimMainQueue, RunsBlocksInOrderOnTheDrivingThreadOnly) {
  SimMainQueue q;
  std::vector<int> order;
  q.async([&] {
    order.push_back(1);
    q.async([&] { order.push_back(3); });  // queued by a block: runs in the same pass
  });
  q.async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // async never runs inline
  // Two blocks were queued directly; the third is queued by the first while the pass runs, and
  // lands behind the second.
  EXPECT_EQ(q.runPending(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SimMainQueue, MainThreadIsTheBoundOne) {
  SimMainQueue q;
  EXPECT_TRUE(q.isMainThread());
  // Starts as true, so the false expected below can only have come from the other thread.
  bool other = true;
  std::thread([&] { other = q.isMainThread(); }).join();
  EXPECT_FALSE(other);
  std::thread([&] {
    q.bindToCurrentThread();
    other = q.isMainThread();
  }).join();
  EXPECT_TRUE(other);
  EXPECT_FALSE(q.isMainThread());
}

TEST(SimMainQueue, RunUntilServesBlocksFromOtherThreads) {
  SimMainQueue q;
  std::atomic<int> ran{0};
  std::thread t([&] {
    for (int i = 0; i < 5; i++) q.async([&] { ran++; });
  });
  EXPECT_TRUE(q.runUntil([&] { return ran.load() == 5; }));
  // Joined after runUntil, so the queue is served while the thread may still be adding blocks.
  t.join();
}

TEST(SimLog, RecordsEntriesWithTheirTags) {
  // The record is shared by the process, so entries from earlier tests would upset the count of
  // one.
  SimLog::clear();
  auto log = UnifiedLog::make("com.example", "app");
  log->log(LogLevel::Error, "boom");
  auto e = SimLog::entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].subsystem, "com.example");
  EXPECT_EQ(e[0].category, "app");
  EXPECT_EQ(e[0].level, LogLevel::Error);
  EXPECT_EQ(e[0].text, "boom");

  // A long run keeps only the newest entries.
  for (size_t i = 0; i < SimLog::kKept + 5; i++) log->log(LogLevel::Default, std::to_string(i));
  e = SimLog::entries();
  ASSERT_EQ(e.size(), SimLog::kKept);
  EXPECT_EQ(e.front().text, "5");  // "boom" and 0 to 4 made way
  EXPECT_EQ(e.back().text, std::to_string(SimLog::kKept + 4));
}

}  // namespace
}  // namespace KivoHost

namespace KivoHost {
namespace {

TEST(SimMainQueue, DelayedBlocksRunOnTheVirtualClockInTimeOrder) {
  SimMainQueue q;
  std::vector<std::string> order;
  q.asyncAfter(0.2, [&] { order.push_back("b@" + std::to_string(q.now())); });
  q.asyncAfter(0.1, [&] {
    order.push_back("a");
    q.asyncAfter(0.05, [&] { order.push_back("a2"); });  // due at 0.15, before b
  });
  q.async([&] { order.push_back("now"); });
  // Stops short of the first delay, 0.1, so only the undelayed block runs.
  q.advance(0.09);
  EXPECT_EQ(order, (std::vector<std::string>{"now"}));
  // The target is 0.09 + 0.2 = 0.29, which takes in the blocks due at 0.1, 0.15 and 0.2.
  q.advance(0.2);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[1], "a");
  EXPECT_EQ(order[2], "a2");
  EXPECT_EQ(order[3].substr(0, 5), "b@0.2");  // the clock reads the block's own time
  EXPECT_DOUBLE_EQ(q.now(), 0.29);
}

}  // namespace
}  // namespace KivoHost
