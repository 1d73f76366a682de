// A headless main queue: blocks wait in a list until the thread that plays
// the main thread runs them. Tests drive it from their own thread, so nothing
// happens behind their back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

class SimMainQueue : public MainQueue {
 public:
  // The constructing thread is the main thread until bindToCurrentThread.
  SimMainQueue();

  void async(std::function<void()> block) override;
  // Delayed blocks wait on a virtual clock that only advance moves.
  void asyncAfter(double seconds, std::function<void()> block) override;
  bool isMainThread() const override;

  // Makes the calling thread the main thread.
  void bindToCurrentThread();

  // Runs every block queued so far and every block they queue, in order, on
  // the calling thread; returns how many ran.
  int runPending();

  // Runs blocks as they arrive until `done` holds (checked after each block
  // and whenever the queue is empty) or until `limit` has passed since the
  // call, once the queue is empty; returns whether `done` held. Tests use the
  // limit against a hang; the headless run loop uses a short one to move the
  // virtual clock along.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Number of blocks waiting (not counting delayed ones).
  size_t size() const;

  // The virtual clock, in seconds since the queue was made.
  double now() const;
  // Moves the virtual clock forward by `seconds`, running the waiting blocks
  // and every delayed block that comes due, in the order of their times.
  void advance(double seconds);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  std::thread::id main_;
  struct Timed {
    double when;
    uint64_t seq;
    std::function<void()> block;
  };
  std::vector<Timed> timed_;
  double now_ = 0;
  uint64_t seq_ = 0;
};

}  // namespace KivoHost
