#include "kivo/base/task.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "kivo/base/fatal.h"

namespace kivo {

namespace {

std::atomic<uint64_t> lastTask{0};
constexpr std::chrono::microseconds kSpin{50};
// The look of the next thread while tasks come one after another (its
// previous idle wait ended within this): sequential page calls come a few
// hundred microseconds apart, past the short look, and the slower ones
// must not fall out of it, since a look that misses makes the next gap
// longer still.
constexpr std::chrono::microseconds kBusySpin{1000};
thread_local uint64_t currentTask = 0;

// One pool thread. It lives on its own thread's stack; the pool reaches it
// only under the pool's lock, while it is on the idle list.
struct Worker {
  std::condition_variable cv;
  std::function<void()> fn;
  std::string name;
  std::atomic<bool> has{false};  // fn and name were handed over
};

void setThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void runTask(std::function<void()>& fn, const std::string& name) {
  currentTask = ++lastTask;
  setThreadName(name);
  try {
    fn();
  } catch (const std::exception& e) {
    Fatal(std::string("kivo: uncaught exception in task ") + name + ": " + e.what());
  } catch (...) {
    Fatal("kivo: uncaught exception in task " + name);
  }
}

}  // namespace

struct TaskPool::State {
  explicit State(std::chrono::nanoseconds idle) : idleTime(idle) {}
  const std::chrono::nanoseconds idleTime;
  mutable std::mutex mu;
  // Signalled whenever threads or idle changes, for the waits of tests.
  mutable std::condition_variable changed;
  // Most recently idle last: a burst reuses the warm threads and the rest
  // of the pool can retire.
  std::vector<Worker*> idle;
  // idle.back(): the thread the next task goes to (written under mu).
  std::atomic<Worker*> next{nullptr};
  size_t threads = 0;
  bool closed = false;
};

namespace {

void workerLoop(std::shared_ptr<TaskPool::State> s, std::function<void()> fn, std::string name) {
  Worker self;
  // How long this thread's previous idle wait lasted; a new thread has had
  // none that counts.
  auto lastWait = std::chrono::steady_clock::duration::max();
  for (;;) {
    runTask(fn, name);
    // Whatever the task captured goes now, not when the next task comes;
    // and a debugger shows a waiting thread as such, not as its last task.
    fn = nullptr;
    setThreadName("kivo-idle");
    std::unique_lock<std::mutex> lock(s->mu);
    if (!s->closed) {
      s->idle.push_back(&self);
      s->next.store(&self, std::memory_order_relaxed);
      s->changed.notify_all();
      lock.unlock();
      // Tasks come in bursts, and waking a sleeping thread costs tens of
      // microseconds on a busy machine: look for the next task a little
      // while, giving the processor away between looks, before sleeping.
      // While tasks keep coming one at a time (its previous wait was short)
      // the thread the next task goes to looks longer, and only as long as
      // it is that thread. A thread that has waited long, and the other
      // idle threads after a burst, look briefly: an idle app never spins
      // for long, and a burst's spare threads take no processor time from
      // its tasks.
      const auto idleSince = std::chrono::steady_clock::now();
      const bool busy = lastWait < kBusySpin;
      bool found = false;
      while (!(found = self.has.load(std::memory_order_acquire))) {
        const auto looked = std::chrono::steady_clock::now() - idleSince;
        if (looked >= kBusySpin) break;
        if (looked >= kSpin && (!busy || s->next.load(std::memory_order_relaxed) != &self)) break;
        std::this_thread::yield();
      }
      // Found while looking: the pool took this thread off the idle list
      // and handed the task over before it set `has`, so the task is taken
      // without the lock, which Go still holds for its notifications: waiting
      // for it would put this thread to sleep just when it has work.
      if (!found) {
        lock.lock();
        self.cv.wait_for(lock, s->idleTime, [&] { return self.has.load() || s->closed; });
      }
      lastWait = std::chrono::steady_clock::now() - idleSince;
    }
    if (!self.has) {
      // Retired (idle too long, or the pool went away): the pool must not
      // hand this thread a task any more.
      auto it = std::find(s->idle.begin(), s->idle.end(), &self);
      if (it != s->idle.end()) s->idle.erase(it);
      s->next.store(s->idle.empty() ? nullptr : s->idle.back(), std::memory_order_relaxed);
      s->threads--;
      s->changed.notify_all();
      return;
    }
    self.has = false;
    fn = std::move(self.fn);
    name = std::move(self.name);
  }
}

}  // namespace

TaskPool::TaskPool(std::chrono::nanoseconds idleTime) : s_(std::make_shared<State>(idleTime)) {}

TaskPool::~TaskPool() {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->closed = true;
  for (Worker* w : s_->idle) w->cv.notify_one();
}

void TaskPool::Go(std::function<void()> fn, std::string name) {
  {
    std::unique_lock<std::mutex> lock(s_->mu);
    if (!s_->idle.empty()) {
      Worker* w = s_->idle.back();
      s_->idle.pop_back();
      s_->next.store(s_->idle.empty() ? nullptr : s_->idle.back(), std::memory_order_relaxed);
      w->fn = std::move(fn);
      w->name = std::move(name);
      w->has = true;
      // Under the lock: once it is released the worker may run the task,
      // retire and be gone.
      w->cv.notify_one();
      s_->changed.notify_all();
      return;
    }
    s_->threads++;
  }
  try {
    std::thread(workerLoop, s_, std::move(fn), std::move(name)).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->threads--;
    s_->changed.notify_all();
    throw;
  }
}

size_t TaskPool::threads() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->threads;
}

size_t TaskPool::idle() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->idle.size();
}

void TaskPool::waitThreadsAtMost(size_t n) const {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->changed.wait(lock, [&] { return s_->threads <= n; });
}

void TaskPool::waitIdleAtLeast(size_t n) const {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->changed.wait(lock, [&] { return s_->idle.size() >= n; });
}

void Go(std::function<void()> fn, std::string name) {
  // Never destroyed: tasks may run until the process ends.
  static TaskPool* pool = new TaskPool(std::chrono::seconds(10));
  pool->Go(std::move(fn), std::move(name));
}

uint64_t TaskNumber() {
  if (currentTask == 0) currentTask = ++lastTask;
  return currentTask;
}

}  // namespace kivo
