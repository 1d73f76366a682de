/*
 * Exercises the one-value queue first on a single thread, then with competing threads, and finally
 * through the wait on two slots. The threaded tests do not depend on timing: they check what must
 * hold under any interleaving.
 */
#include "kivo/base/slot.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kivo {
namespace {

TEST(Slot, HoldsOneValue) {
  Slot<int> s;
  EXPECT_FALSE(s.try_take().has_value());
  EXPECT_TRUE(s.try_put(1));
  EXPECT_FALSE(s.try_put(2));  // full: the second offer is dropped
  EXPECT_EQ(s.take(), 1);
  EXPECT_FALSE(s.try_take().has_value());
}

TEST(Slot, ContendedPutsAndTakesLoseNothing) {
  Slot<int> s;
  constexpr int kProducers = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&s, p] {
      // Each producer sends its own range, together 0 to 7999, so a lost value leaves a 0 in seen
      // and a doubled one a 2.
      for (int i = 0; i < kEach; ++i) s.put(p * kEach + i);
    });
  }
  std::vector<int> seen(kProducers * kEach, 0);
  std::thread consumer([&] {
    for (int i = 0; i < kProducers * kEach; ++i) seen[s.take()]++;
  });
  for (auto& t : producers) t.join();
  consumer.join();
  for (int n : seen) ASSERT_EQ(n, 1);
}

TEST(Slot, TakeEitherWakesOnWhicheverFillsFirst) {
  Slot<int> reply;
  WakeSlot kick;
  kick.try_put(true);
  auto [r1, k1] = TakeEither(reply, kick);
  EXPECT_FALSE(r1.has_value());
  EXPECT_TRUE(k1.has_value());

  // The put may land before or during the wait, and both orders must deliver the 9.
  std::thread t([&] { reply.put(9); });
  auto [r2, k2] = TakeEither(reply, kick);
  t.join();
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(*r2, 9);
  EXPECT_FALSE(k2.has_value());

  // Both full: the first slot wins and the other keeps its value.
  reply.try_put(1);
  kick.try_put(true);
  auto [r3, k3] = TakeEither(reply, kick);
  EXPECT_TRUE(r3.has_value());
  EXPECT_TRUE(kick.try_take().has_value());
}

TEST(Slot, TakeEitherUnderContention) {
  Slot<int> a;
  WakeSlot b;
  std::thread kicker([&] {
    for (int i = 0; i < 1000; ++i) b.try_put(true);
  });
  std::thread replier([&] { a.put(5); });
  int got = 0;
  // Wake-ups may be taken many times before the reply arrives, so the loop ends only on a value
  // from the first slot.
  while (got == 0) {
    auto [x, y] = TakeEither(a, b);
    if (x) got = *x;
  }
  kicker.join();
  replier.join();
  EXPECT_EQ(got, 5);
}

}  // namespace
}  // namespace kivo
