#include "KivoHost/Platform/DispatchQueue.h"

#include <chrono>

namespace KivoHost {

DispatchQueue::DispatchQueue(std::string label)
    : label_(std::move(label)), st_(std::make_shared<State>()), thread_(loop, st_) {}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(st_->mu);
    st_->stopping = true;
  }
  st_->cv.notify_all();
  if (isCurrent()) {
    thread_.detach();  // released from its own block: the thread ends after it
  } else {
    thread_.join();
  }
}

void DispatchQueue::async(std::function<void()> block) {
  {
    std::lock_guard<std::mutex> lock(st_->mu);
    st_->blocks.push_back(std::move(block));
  }
  st_->cv.notify_one();
}

void DispatchQueue::sync(const std::function<void()>& block) {
  DispatchSemaphore done;
  async([&] {
    block();
    done.signal();
  });
  while (!done.wait(3600)) {
  }
}

void DispatchQueue::loop(std::shared_ptr<State> st) {
  for (;;) {
    std::function<void()> block;
    {
      std::unique_lock<std::mutex> lock(st->mu);
      st->cv.wait(lock, [&] { return st->stopping || !st->blocks.empty(); });
      if (st->blocks.empty()) return;
      block = std::move(st->blocks.front());
      st->blocks.pop_front();
    }
    block();
  }
}
void DispatchSemaphore::signal() {
  // Notified under the lock: a waiter that wakes may destroy the semaphore
  // as soon as it has the lock again.
  std::lock_guard<std::mutex> lock(mu_);
  ++value_;
  cv_.notify_one();
}

bool DispatchSemaphore::wait(double seconds) {
  std::unique_lock<std::mutex> lock(mu_);
  auto limit = std::chrono::duration<double>(seconds);
  if (!cv_.wait_for(lock, limit, [&] { return value_ > 0; })) return false;
  --value_;
  return true;
}

}  // namespace KivoHost
