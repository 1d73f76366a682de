// The main loop: how work from any task reaches the core's main thread.
//
// Every platform callback, every listener of a platform event and every
// main-loop callback runs on the main thread. Other tasks hand work over
// with onMain (and wait for it) or with loop.post (and do not).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "kivo/base/error.h"
#include "kivo/base/slot.h"

namespace kivo {

// "kivo: the event loop has stopped".
extern const Error errLoopStopped;

// A FIFO of callbacks run on the main thread. The mutex guards only the
// queue and closed; callbacks and the backend's Signal are always called
// with it released.
class mainLoop {
 public:
  // Appends fn; false (fn dropped) once the loop has shut down. The first
  // callback of a burst asks the backend for a Dispatch.
  bool post(std::function<void()> fn);

  // Runs queued callbacks one at a time in posting order, including those
  // posted meanwhile, until the queue is empty (from Dispatch).
  void drain();

  // Drains, then closes the loop in the same locked step that finds it
  // empty: no work can slip in between.
  void shutdown();

  bool isClosed();
  void reset();

  // Every posted callback has a number, in posting order. The number of
  // the last one the calling thread posted (0 for none), and whether the
  // loop has run every callback up to a number: together they tell a task
  // whether the work it handed over has been done yet.
  static uint64_t lastPostedHere();
  bool ranThrough(uint64_t seq) const { return ran_.load(std::memory_order_acquire) >= seq; }
  // Forgets the calling thread's last post (onMain: its work is done when
  // it returns, so it is not work still to come).
  static void restorePostedHere(uint64_t seq);

  // Marks a task's work whose result comes back through post soon (a page
  // call's answer), and its end. expecting: exactly one is out and it began
  // less than `within` ago. Then the main thread looks for work a little
  // while before it sleeps. A call that has run longer (one that waits for
  // something) costs no such look, and neither do many at once: their
  // answers come often enough to keep the thread awake, and the looks
  // would only take processor time from the tasks.
  void expectPost() {
    expectedSince_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                         std::memory_order_relaxed);
    expected_.fetch_add(1, std::memory_order_relaxed);
  }
  void postExpected() { expected_.fetch_sub(1, std::memory_order_relaxed); }
  // More than one such call is out: answers come often enough to keep the
  // main thread awake.
  bool manyExpected() const { return expected_.load(std::memory_order_relaxed) > 1; }
  bool expecting(std::chrono::steady_clock::duration within) const {
    if (expected_.load(std::memory_order_relaxed) != 1) return false;
    auto since =
        std::chrono::steady_clock::duration(expectedSince_.load(std::memory_order_relaxed));
    return std::chrono::steady_clock::now().time_since_epoch() - since < within;
  }

 private:
  std::atomic<int> expected_{0};
  std::atomic<std::chrono::steady_clock::rep> expectedSince_{0};
  std::mutex mu;
  std::deque<std::pair<uint64_t, std::function<void()>>> queue;
  uint64_t posted_ = 0;  // guarded by mu: the last number given
  std::atomic<uint64_t> ran_{0};
  bool closed = false;
};

extern mainLoop loop;

// Asks the backend whether this is the main thread.
bool isMainThread();

// On the main thread runs fn at once. Elsewhere posts it and waits until
// the main thread has run it; an exception thrown by fn is passed back to
// the caller. When the loop has shut down, returns without running fn.
void onMain(const std::function<void()>& fn);

// Runs fn through onMain and returns its result; the zero value of T when
// the loop refused the work.
template <class T>
T onMainValue(const std::function<T()>& fn) {
  T out{};
  onMain([&] { out = fn(); });
  return out;
}

template <class F>
auto onMainValue(F&& fn) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  return onMainValue<T>(std::function<T()>(std::forward<F>(fn)));
}

}  // namespace kivo
