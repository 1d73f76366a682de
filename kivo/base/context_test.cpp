/*
 * Exercises cancellation and value lookup on small context trees built from the background root.
 * Tests register callbacks that record into locals, fire the cancel function, then compare what
 * ran and in which order. The callbacks capture locals by reference, so each context is cancelled,
 * or its callback removed, while those locals are still alive.
 */
#include "kivo/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace kivo {
namespace {

TEST(Context, BackgroundIsNeverDone) {
  auto bg = Context::Background();
  EXPECT_FALSE(bg->Done());
  EXPECT_TRUE(bg->Err().ok());
  EXPECT_FALSE(bg->Value(&bg).has_value());
}

TEST(Context, CancelRunsCallbacksInOrderThenChildren) {
  std::string order;
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  parent->OnDone([&] { order += "p1 "; });
  child->OnDone([&] { order += "c1 "; });
  parent->OnDone([&] { order += "p2 "; });
  // The value child hangs below child, so cancellation has to travel two levels to reach it; the
  // address of order merely serves as a unique key.
  auto grandchild = Context::WithValue(child, &order, 3);
  grandchild->OnDone([&] { order += "g1 "; });

  cancel();
  // c1 was registered between p1 and p2, yet it comes after both: a context finishes its own
  // callbacks before its children start.
  EXPECT_EQ(order, "p1 p2 c1 g1 ");
  EXPECT_TRUE(child->Done());
  EXPECT_TRUE(grandchild->Err().Is(ErrCanceled));
  EXPECT_EQ(grandchild->Err().text(), "context canceled");

  cancel();  // a second cancel runs nothing again
  cancel_child();
  EXPECT_EQ(order, "p1 p2 c1 g1 ");
}

TEST(Context, CancellingAChildLeavesTheParent) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  cancel_child();
  EXPECT_TRUE(child->Done());
  EXPECT_FALSE(parent->Done());
  cancel();
}

TEST(Context, LateCallbackRunsAtOnceAndRemovalStopsAPendingOne) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  int ran = 0;
  auto stop = ctx->OnDone([&] { ++ran; });
  EXPECT_TRUE(stop());
  EXPECT_FALSE(stop());
  cancel();
  EXPECT_EQ(ran, 0);
  auto late = ctx->OnDone([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(late());

  // A child of a cancelled parent starts cancelled.
  auto [child, cancel_child] = Context::WithCancel(ctx);
  EXPECT_TRUE(child->Done());
}

TEST(Context, ValuesResolveThroughParents) {
  static const int kWindow = 0, kPage = 0;
  // ValueAs matches the exact stored type, so a std::string is stored here; a bare literal would
  // be held as const char* and read back as an empty string.
  auto a = Context::WithValue(Context::Background(), &kWindow, std::string("main"));
  auto b = Context::WithValue(a, &kPage, 42);
  auto c = Context::WithValue(b, &kWindow, std::string("inner"));
  EXPECT_EQ(b->ValueAs<std::string>(&kWindow), "main");
  EXPECT_EQ(c->ValueAs<std::string>(&kWindow), "inner");
  EXPECT_EQ(c->ValueAs<int>(&kPage), 42);
  // Lookup goes only towards the root, so the page set on b is unseen from a and ValueAs yields
  // int{}, 0.
  EXPECT_EQ(a->ValueAs<int>(&kPage), 0);
}

TEST(Context, WaitReturnsWhenAnotherThreadCancels) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::atomic<int> calls{0};
  for (int i = 0; i < 8; ++i) ctx->OnDone([&] { calls++; });
  std::thread t([c = cancel] { c(); });
  std::thread u([c = cancel] { c(); });
  ctx->Wait();
  t.join();
  u.join();
  // Two racing cancels still give 8 calls, not 16. The count is read after both joins, when both
  // cancel calls have returned.
  EXPECT_EQ(calls.load(), 8);
}

}  // namespace
}  // namespace kivo
