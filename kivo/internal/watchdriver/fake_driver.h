// A driver the test plays: notices and errors are handed to Wait by hand.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/internal/watchdriver/watch.h"

namespace kivo::watchdriver {

// Hands a watch loop results chosen by the test instead of by a kernel. The test queues batches or
// errors, or sets one batch to repeat, and the loop collects them in Wait, which sleeps until
// there is something to return or a wake is pending. Adds, removes and the close are recorded in a
// Log the test shares, so it stays readable after the driver is destroyed.
class FakeDriver : public Driver {
 public:
  struct Log {
    std::mutex mu;
    std::vector<std::string> ops;
    bool closed = false;
    int wakesAfterClose = 0;
  };

  explicit FakeDriver(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  // What the next Wait returns (a batch of notices or an error).
  void Feed(std::vector<platform::FileWatchNotice> batch) {
    std::lock_guard<std::mutex> lock(mu_);
    batches_.push_back({std::move(batch), {}});
    cv_.notify_all();
  }
  void Fail(Error err) {
    std::lock_guard<std::mutex> lock(mu_);
    batches_.push_back({{}, std::move(err)});
    cv_.notify_all();
  }
  // Every Wait returns this batch at once, less the targets removed since.
  void Repeat(std::vector<platform::FileWatchNotice> batch) {
    std::lock_guard<std::mutex> lock(mu_);
    repeat_ = std::move(batch);
    repeating_ = true;
    cv_.notify_all();
  }

  Error Add(const platform::FileWatchTarget& t) override {
    // Recorded before the path is checked, so a refused add shows up in ops too.
    Record("add " + std::to_string(t.ID));
    return t.Path == "bad" ? Error::New("bad target") : Error();
  }
  void Remove(uint64_t id) override {
    Record("remove " + std::to_string(id));
    std::lock_guard<std::mutex> lock(mu_);
    // repeating_ stays set even if this empties repeat_; Wait then returns empty batches without
    // blocking.
    std::erase_if(repeat_, [&](const platform::FileWatchNotice& n) { return n.Target == id; });
  }
  Result<std::vector<platform::FileWatchNotice>> Wait() override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return woken_ || !batches_.empty() || repeating_; });
    // The flag keeps a Wake that came before this Wait from being lost; one Wait uses up however
    // many wakes have gathered.
    woken_ = false;
    // While a batch repeats, queued batches and errors stay in batches_.
    if (repeating_) return repeat_;
    if (batches_.empty()) return std::vector<platform::FileWatchNotice>{};
    auto b = std::move(batches_.front());
    batches_.pop_front();
    if (!b.err.ok()) return b.err;
    return b.notices;
  }
  void Wake() override {
    {
      std::lock_guard<std::mutex> l(log_->mu);
      if (log_->closed) ++log_->wakesAfterClose;
    }
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  void Close() override {
    Record("close");
    std::lock_guard<std::mutex> l(log_->mu);
    log_->closed = true;
  }

 private:
  void Record(std::string op) {
    std::lock_guard<std::mutex> l(log_->mu);
    log_->ops.push_back(std::move(op));
  }

  struct Batch {
    std::vector<platform::FileWatchNotice> notices;
    Error err;
  };
  std::shared_ptr<Log> log_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Batch> batches_;
  std::vector<platform::FileWatchNotice> repeat_;
  bool repeating_ = false;
  bool woken_ = false;
};

}  // namespace kivo::watchdriver
