#include "kivo/internal/watchdriver/watch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kivo/internal/watchdriver/fake_driver.h"

namespace kivo::watchdriver {
namespace {

using platform::FileWatchNotice;
using ::testing::ElementsAre;

// Notices as they reach the caller.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<FileWatchNotice> got;

  void Put(const FileWatchNotice& n) {
    std::lock_guard<std::mutex> lock(mu);
    got.push_back(n);
    cv.notify_all();
  }
  std::vector<FileWatchNotice> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return got.size() >= n; });
    return got;
  }
};

class WatchTest : public ::testing::Test {
 protected:
  std::shared_ptr<Watch> Make(Notify notify) {
    auto d = std::make_unique<FakeDriver>(log_);
    driver_ = d.get();
    return Watch::New(std::move(d), std::move(notify));
  }
  std::vector<std::string> Ops() {
    std::lock_guard<std::mutex> l(log_->mu);
    return log_->ops;
  }
  // Commands run on the watch's loop after the caller returns; waits until n
  // of them reached the driver (bounded, so a lost command fails instead of
  // hanging).
  std::vector<std::string> OpsOnceThereAre(size_t n) {
    for (int i = 0; i < 10000 && Ops().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Ops();
  }

  std::shared_ptr<FakeDriver::Log> log_ = std::make_shared<FakeDriver::Log>();
  FakeDriver* driver_ = nullptr;
  Inbox inbox_;
};

TEST_F(WatchTest, CommandsReachTheDriverInOrder) {
  auto w = Make([&](const FileWatchNotice& n) { inbox_.Put(n); });
  EXPECT_TRUE(
      w->Add({.ID = 1, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}).ok());
  EXPECT_EQ(
      w->Add({.ID = 2, .Path = "bad", .Directory = false, .Info = {}, .Subtree = false}).text(),
      "bad target");
  w->Remove(1);
  driver_->Feed({{.Target = 3, .Kind = 1, .Name = "", .Err = {}}});
  auto got = inbox_.WaitFor(1);
  EXPECT_EQ(got[0].Target, 3u);
  EXPECT_EQ(got[0].Kind, 1);
  // A remove still queued at Close is left to the driver's close, so let it
  // reach the driver first.
  EXPECT_THAT(OpsOnceThereAre(3), ElementsAre("add 1", "add 2", "remove 1"));
  w->Close();
  EXPECT_THAT(Ops(), ElementsAre("add 1", "add 2", "remove 1", "close"));
}

TEST_F(WatchTest, ClosedWatchRefusesAndCloseWaitsForTheLoop) {
  auto w = Make(nullptr);
  w->Close();
  // Close returned: the loop has closed the driver.
  EXPECT_THAT(Ops(), ElementsAre("close"));
  EXPECT_EQ(w->Add({.ID = 1, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}),
            ErrClosed);
  EXPECT_EQ(ErrClosed.text(), "file watch closed");
  w->Remove(1);
  w->Close();
  EXPECT_THAT(Ops(), ElementsAre("close"));
  EXPECT_EQ(log_->wakesAfterClose, 0);
}

TEST_F(WatchTest, WaitErrorIsReportedOnceAndEndsTheWatch) {
  auto w = Make([&](const FileWatchNotice& n) { inbox_.Put(n); });
  driver_->Fail(Error::New("queue broke"));
  auto got = inbox_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Target, 0u);
  EXPECT_EQ(got[0].Kind, 0);
  EXPECT_EQ(got[0].Err.text(), "queue broke");
  EXPECT_EQ(w->Add({.ID = 1, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}),
            ErrClosed);
  w->Close();
  EXPECT_THAT(Ops(), ElementsAre("close"));
  EXPECT_EQ(inbox_.WaitFor(1).size(), 1u);
}

TEST_F(WatchTest, NoticeMayAddRemoveAndClose) {
  std::shared_ptr<Watch> w;
  w = Make([&](const FileWatchNotice& n) {
    if (n.Target == 1) {
      // Runs on the loop: none of these may wait for it.
      EXPECT_TRUE(
          w->Add({.ID = 5, .Path = "a", .Directory = false, .Info = {}, .Subtree = false}).ok());
      w->Remove(5);
      w->Close();
    }
    inbox_.Put(n);
  });
  // The remove asked for in the first notice drops the second.
  driver_->Feed({{.Target = 1, .Kind = 0, .Name = "", .Err = {}},
                 {.Target = 5, .Kind = 0, .Name = "", .Err = {}},
                 {.Target = 6, .Kind = 0, .Name = "", .Err = {}}});
  inbox_.WaitFor(2);
  w->Close();
  // The remove still queued when the loop saw the close is left to the
  // driver's close.
  EXPECT_THAT(Ops(), ElementsAre("add 5", "close"));
  std::vector<uint64_t> ids;
  for (auto& n : inbox_.WaitFor(2)) ids.push_back(n.Target);
  EXPECT_THAT(ids, ElementsAre(1, 6));
}

TEST_F(WatchTest, DroppingTheLastReferenceCloses) {
  Make(nullptr).reset();
  EXPECT_THAT(Ops(), ElementsAre("close"));
}

}  // namespace
}  // namespace kivo::watchdriver
