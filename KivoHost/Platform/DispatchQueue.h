// Serial dispatch queues and counting semaphores: the work queues that
// system services report on (the network monitor, the notification
// centre), each with a thread of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KivoHost {

class DispatchQueue {
 public:
  explicit DispatchQueue(std::string label);
  // Runs what is queued, then stops the thread.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }
  void async(std::function<void()> block);
  // Runs the block on the queue after everything queued before it, and
  // waits for it. Never call it from the queue itself.
  void sync(const std::function<void()>& block);
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Shared with the thread, so that a queue released from one of its own
  // blocks lets the thread finish safely.
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> blocks;
    bool stopping = false;
  };
  static void loop(std::shared_ptr<State> st);
  std::string label_;
  std::shared_ptr<State> st_;
  std::thread thread_;
};

class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value = 0) : value_(value) {}
  void signal();
  // Waits for a signal at most `seconds`; returns whether one came.
  bool wait(double seconds);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace KivoHost
