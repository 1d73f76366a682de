// A headless main queue: blocks wait in a list until the thread that plays
// the main thread runs them. Tests drive it from their own thread, so nothing
// happens behind their back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

class SimMainQueue : public MainQueue {
 public:
  // The constructing thread is the main thread until bindToCurrentThread.
  SimMainQueue();

  void async(std::function<void()> block) override;
  bool isMainThread() const override;

  // Makes the calling thread the main thread.
  void bindToCurrentThread();

  // Runs every block queued so far and every block they queue, in order, on
  // the calling thread; returns how many ran.
  int runPending();

  // Runs blocks as they arrive until `done` holds (checked after each block
  // and whenever the queue is empty) or `limit` passes without one; returns
  // whether `done` held. The limit only guards against a hung test.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Number of blocks waiting.
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  std::thread::id main_;
};

}  // namespace KivoHost
