/*
 * Holds waiting work in two lists under one mutex: blocks_ in order of arrival, and timed_,
 * unsorted, with a due time for each block. runPending empties the first; advance alternates
 * between that and the earliest timed block that is due. runUntil waits in real time and leaves
 * the virtual clock alone. Blocks run with the mutex released, so they may queue more work or read
 * the clock.
 */
#include "KivoHost/Platform/Sim/SimMainQueue.h"

namespace KivoHost {

SimMainQueue::SimMainQueue() : main_(std::this_thread::get_id()) {}

void SimMainQueue::async(std::function<void()> block) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    blocks_.push_back(std::move(block));
  }
  cv_.notify_all();
}

void SimMainQueue::asyncAfter(double seconds, std::function<void()> block) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A zero or negative delay is due at the current virtual time but still waits for advance;
    // seq_ keeps equal times in queuing order.
    timed_.push_back({now_ + (seconds > 0 ? seconds : 0), seq_++, std::move(block)});
  }
  cv_.notify_all();
}

double SimMainQueue::now() const {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}

void SimMainQueue::advance(double seconds) {
  double target;
  {
    std::lock_guard<std::mutex> lock(mu_);
    target = now_ + (seconds > 0 ? seconds : 0);
  }
  for (;;) {
    // Repeated on each round, so what a delayed block queues runs before the next delayed block.
    runPending();
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto next = timed_.end();
      for (auto it = timed_.begin(); it != timed_.end(); ++it) {
        if (it->when > target) continue;
        if (next == timed_.end() || it->when < next->when ||
            (it->when == next->when && it->seq < next->seq))
          next = it;
      }
      if (next == timed_.end()) {
        now_ = target;
        return;
      }
      // Set before the block runs, so its own delays count from its due time: due at 0.1 and
      // asking for 0.05 gives 0.15.
      if (next->when > now_) now_ = next->when;
      block = std::move(next->block);
      timed_.erase(next);
    }
    block();
  }
}

bool SimMainQueue::isMainThread() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::this_thread::get_id() == main_;
}

void SimMainQueue::bindToCurrentThread() {
  std::lock_guard<std::mutex> lock(mu_);
  main_ = std::this_thread::get_id();
}

int SimMainQueue::runPending() {
  int ran = 0;
  for (;;) {
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (blocks_.empty()) return ran;
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    block();
    ++ran;
  }
}

bool SimMainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    runPending();
    if (done()) return true;
    std::unique_lock<std::mutex> lock(mu_);
    // The condition can also become true on another thread without a block
    // being queued, so wake up now and then to look again.
    cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !blocks_.empty(); });
    if (blocks_.empty() && std::chrono::steady_clock::now() > deadline) {
      // done may call into this queue, which would lock mu_ again.
      lock.unlock();
      return done();
    }
  }
}

size_t SimMainQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return blocks_.size();
}

}  // namespace KivoHost
