#include "kivo/base/task.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kivo/base/slot.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::thread::id thread;
  uint64_t task = 0;
  std::string name;
};

Seen Look() {
  char buf[16] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return {std::this_thread::get_id(), TaskNumber(), buf};
}

// A Slot's put may still be waking its taker when the taker returns: the
// slots that tasks fill are shared, so the last one out frees them.
template <class T>
using SharedSlot = std::shared_ptr<Slot<T>>;
template <class T>
SharedSlot<T> NewSlot() {
  return std::make_shared<Slot<T>>();
}

TEST(TaskPool, ReusesAnIdleThreadAsANewTask) {
  TaskPool pool(1h);
  auto seen = NewSlot<Seen>();
  pool.Go([seen] { seen->put(Look()); }, "first");
  Seen a = seen->take();
  pool.waitIdleAtLeast(1);
  pool.Go([seen] { seen->put(Look()); }, "a-name-longer-than-fifteen");
  Seen b = seen->take();

  EXPECT_EQ(a.thread, b.thread);
  EXPECT_EQ(pool.threads(), 1u);
  // Same thread, yet another task, named for what it runs now.
  EXPECT_NE(a.task, b.task);
  EXPECT_NE(a.task, TaskNumber());
  EXPECT_EQ(a.name, "first");
  EXPECT_EQ(b.name, "a-name-longer-t");
}

TEST(TaskPool, BlockedTasksNeverKeepANewOneWaiting) {
  constexpr int kTasks = 8;
  TaskPool pool(1h);
  // Each task blocks until all of them run at once: a pool that queued a
  // task behind a busy thread would never let the latch open.
  std::latch together(kTasks);
  std::latch done(kTasks);
  for (int i = 0; i < kTasks; i++) {
    pool.Go([&] {
      together.arrive_and_wait();
      done.count_down();
    });
  }
  done.wait();
  pool.waitIdleAtLeast(kTasks);
  EXPECT_EQ(pool.threads(), static_cast<size_t>(kTasks));

  // The second wave reuses those threads, and one task more than the pool
  // has makes it grow by one.
  std::latch again(kTasks + 1);
  auto finished = NewSlot<bool>();
  for (int i = 0; i < kTasks + 1; i++) {
    pool.Go([&again, finished] {
      again.arrive_and_wait();
      finished->put(true);
    });
  }
  for (int i = 0; i < kTasks + 1; i++) finished->take();
  EXPECT_EQ(pool.threads(), static_cast<size_t>(kTasks + 1));
}

TEST(TaskPool, IdleThreadsRetireAndThePoolStartsAfresh) {
  TaskPool pool(1ms);
  std::latch started(3);
  for (int i = 0; i < 3; i++) pool.Go([&] { started.count_down(); });
  started.wait();
  pool.waitThreadsAtMost(0);
  EXPECT_EQ(pool.idle(), 0u);

  auto ran = NewSlot<bool>();
  pool.Go([ran] { ran->put(true); });
  EXPECT_TRUE(ran->take());
}

TEST(TaskPool, ARunningTaskOutlivesItsPool) {
  auto release = NewSlot<bool>(), finished = NewSlot<bool>();
  {
    // One thread busy, one idle when the pool goes.
    TaskPool pool(1h);
    pool.Go([release, finished] {
      release->take();
      finished->put(true);
    });
    pool.Go([] {});
    pool.waitIdleAtLeast(1);
  }
  release->put(true);
  EXPECT_TRUE(finished->take());
}

TEST(TaskPool, ManyShortTasksFromManyThreads) {
  TaskPool pool(1h);
  constexpr int kSenders = 4, kEach = 200;
  std::latch done(kSenders * kEach);
  std::atomic<int> sum{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; s++) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; i++) {
        pool.Go([&, v = s * kEach + i] {
          sum += v;
          done.count_down();
        });
      }
    });
  }
  for (auto& t : senders) t.join();
  done.wait();
  // Every task is past its count_down once its thread is idle again.
  pool.waitIdleAtLeast(pool.threads());
  constexpr int n = kSenders * kEach;
  EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}

TEST(TaskDeathTest, AnExceptionEscapingATaskIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Go([] { throw std::runtime_error("boom"); }, "thrower");
        std::this_thread::sleep_for(1h);
      },
      "kivo: uncaught exception in task thrower: boom");
}

}  // namespace
}  // namespace kivo
