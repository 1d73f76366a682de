#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kivo/internal/watchdriver/fake_driver.h"
#include "kivo/internal/watchdriver/watch.h"

namespace kivo::watchdriver {
namespace {

using platform::FileWatchNotice;

// The driver reports target 7 without pause; once Remove(7) has returned,
// not one more notice for it may reach the caller.
TEST(WatchConcurrencyTest, NoNoticeAfterRemoveReturns) {
  for (int round = 0; round < 50; ++round) {
    auto log = std::make_shared<FakeDriver::Log>();
    auto d = std::make_unique<FakeDriver>(log);
    FakeDriver* driver = d.get();
    std::atomic<bool> removed{false};
    std::atomic<int> before{0}, after{0};
    auto w = Watch::New(std::move(d), [&](const FileWatchNotice& n) {
      if (n.Target != 7) return;
      (removed.load() ? after : before).fetch_add(1);
    });
    // Long batches: a Remove lands while one is being delivered.
    driver->Repeat(
        std::vector<FileWatchNotice>(64, {.Target = 7, .Kind = 1, .Name = "", .Err = {}}));
    while (before.load() == 0) std::this_thread::yield();
    w->Remove(7);
    removed = true;
    // Give the loop many more rounds to misbehave.
    for (int i = 0; i < 20; ++i)
      EXPECT_TRUE(
          w->Add({.ID = 100, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}).ok());
    w->Close();
    EXPECT_EQ(after.load(), 0) << "round " << round;
  }
}

TEST(WatchConcurrencyTest, CloseWhileOthersAdd) {
  auto log = std::make_shared<FakeDriver::Log>();
  auto d = std::make_unique<FakeDriver>(log);
  FakeDriver* driver = d.get();
  std::atomic<int> notices{0};
  auto w = Watch::New(std::move(d), [&](const FileWatchNotice&) { notices.fetch_add(1); });
  driver->Repeat({{.Target = 1, .Kind = 0, .Name = "", .Err = {}}});
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        uint64_t id = 10 + t;
        Error err =
            w->Add({.ID = id, .Path = "a", .Directory = false, .Info = {}, .Subtree = false});
        // Either the driver's answer or, once closed, the watch's refusal.
        if (!err.ok()) {
          EXPECT_EQ(err, ErrClosed);
          refused.fetch_add(1);
        }
        w->Remove(id);
      }
    });
  while (notices.load() < 100) std::this_thread::yield();
  w->Close();
  for (auto& t : threads) t.join();
  EXPECT_EQ(w->Add({.ID = 1, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}),
            ErrClosed);
  std::lock_guard<std::mutex> l(log->mu);
  EXPECT_EQ(log->ops.back(), "close");
  EXPECT_EQ(log->wakesAfterClose, 0);
}

}  // namespace
}  // namespace kivo::watchdriver
