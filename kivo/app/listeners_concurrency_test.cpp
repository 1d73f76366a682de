/*
 * Checks how listener lists behave when they change during a firing, when several threads fire
 * them at once and when they are destroyed before a removal function is called. The last tests
 * pass event records by reference through a list, so that what one listener writes is seen by the
 * next and by the code that fired.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo {
namespace {

using ::testing::ElementsAre;

TEST(Listeners, RemovalKeepsOrderAndIsIdempotent) {
  listeners<void()> list;
  std::vector<std::string> calls;
  list.add([&] { calls.push_back("a"); });
  RemoveFunc removeB = list.add([&] { calls.push_back("b"); });
  list.add([&] { calls.push_back("c"); });
  removeB();
  // Neither a repeated removal nor the unknown number 99 may take out another listener: two of the
  // three remain.
  removeB();
  list.remove(99);
  EXPECT_EQ(list.len(), 2);
  fire(list);
  EXPECT_THAT(calls, ElementsAre("a", "c"));
}

TEST(Listeners, FiringWorksOnASnapshot) {
  listeners<void(int)> list;
  std::vector<std::string> calls;
  // Declared apart from its assignment because the listener captures it by reference and calls it
  // while running.
  RemoveFunc self;
  self = list.add([&](int n) {
    calls.push_back("self" + std::to_string(n));
    self();
  });
  RemoveFunc second = list.add([&](int n) {
    calls.push_back("second" + std::to_string(n));
    // Added during the firing: not called by it.
    if (n == 1) list.add([&](int m) { calls.push_back("late" + std::to_string(m)); });
  });
  list.add([&](int n) {
    calls.push_back("third" + std::to_string(n));
    // Removed during the firing after the snapshot: still called by it.
    second();
  });
  fire1(list, 1);
  // The first firing removed "self" and "second" and added "late", so this one finds only "third"
  // and "late".
  fire1(list, 2);
  EXPECT_THAT(calls, ElementsAre("self1", "second1", "third1", "third2", "late2"));
}

TEST(Listeners, OnceListenerRunsInExactlyOneOfOverlappingFirings) {
  // Repeated because a race may not show in a single round. In each, four firings share one
  // once-listener, which must run once, while the steady one runs four times and alone stays in
  // the list.
  for (int round = 0; round < 50; ++round) {
    listeners<void()> list;
    std::atomic<int> onceCalls{0}, steadyCalls{0};
    list.add([&] { onceCalls++; }, true);
    list.add([&] { steadyCalls++; });
    std::vector<std::thread> firers;
    for (int i = 0; i < 4; ++i) firers.emplace_back([&] { fire(list); });
    for (auto& t : firers) t.join();
    EXPECT_EQ(onceCalls.load(), 1);
    EXPECT_EQ(steadyCalls.load(), 4);
    EXPECT_EQ(list.len(), 1);
  }
}

TEST(Listeners, ListenersMayChangeAndFireListsWithoutDeadlock) {
  listeners<void()> a, b;
  std::atomic<int> bCalls{0};
  b.add([&] { bCalls++; });
  a.add([&] {
    // Fires another list, then changes and measures the very list being fired; this would deadlock
    // if fire held a non-recursive lock while calling listeners.
    fire(b);
    RemoveFunc r = a.add([] {});
    r();
    EXPECT_GE(a.len(), 1);
  });
  // Other threads keep changing both lists meanwhile.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      // The trailing call removes the once-listener right after adding it, by which time a firing
      // on the main test thread may already have used it up.
      b.add([] {}, true)();
      fire(b);
    }
  });
  for (int i = 0; i < 200; ++i) fire(a);
  stop = true;
  churn.join();
  // Each of the 200 firings of a fires b once; the churn thread only adds to that.
  EXPECT_GE(bCalls.load(), 200);
}

TEST(Listeners, RemovalAfterTheOwnerIsGoneDoesNothing) {
  RemoveFunc remove;
  {
    listeners<void()> list;
    remove = list.add([] {});
  }
  // The list was destroyed with the block above, so the removal function must cope without it.
  remove();
}

TEST(Listeners, TwoArgumentLists) {
  listeners<void(int, bool)> list;
  std::vector<std::pair<int, bool>> got;
  list.add([&](int k, bool set) { got.emplace_back(k, set); });
  fire2(list, 7, true);
  EXPECT_THAT(got, ElementsAre(std::pair<int, bool>(7, true)));
}

TEST(Events, PreventionIsSeenByLaterListenersAndTheEmitter) {
  listeners<void(CloseEvent&)> onClose;
  bool secondSawPrevented = false;
  onClose.add([](CloseEvent& e) { e.PreventDefault(); });
  onClose.add([&](CloseEvent& e) { secondSawPrevented = e.DefaultPrevented(); });
  CloseEvent ev;
  fire1(onClose, ev);
  EXPECT_TRUE(secondSawPrevented);
  EXPECT_TRUE(ev.DefaultPrevented());

  CloseEvent untouched;
  listeners<void(CloseEvent&)> none;
  fire1(none, untouched);
  EXPECT_FALSE(untouched.DefaultPrevented());
}

TEST(Events, LastListenerWritingTheRecordWins) {
  listeners<void(DownloadEvent&)> onWillDownload;
  onWillDownload.add([](DownloadEvent& e) { e.Path = "/tmp/first"; });
  // Runs second on the same record and replaces the first listener's path, giving
  // "/tmp/report.pdf".
  onWillDownload.add([](DownloadEvent& e) { e.Path = "/tmp/" + e.SuggestedName; });
  DownloadEvent ev;
  ev.SuggestedName = "report.pdf";
  fire1(onWillDownload, ev);
  EXPECT_EQ(ev.Path, "/tmp/report.pdf");
  EXPECT_FALSE(ev.DefaultPrevented());
}

}  // namespace
}  // namespace kivo
