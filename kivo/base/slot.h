// A one-slot queue: a channel with room for one value.
//
// put blocks while the slot is full, take blocks while it is empty; the try_
// forms never block. TakeEither waits on two slots at once, which is how a
// thread waits for "a reply or a wake-up, whichever comes first" without
// polling.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

namespace slot_detail {
// A waiter shared by several slots: a put on any of them wakes it.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool signalled = false;
  void Signal() {
    {
      std::lock_guard<std::mutex> lock(mu);
      signalled = true;
    }
    cv.notify_one();
  }
};
}  // namespace slot_detail

template <class T>
class Slot {
 public:
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Blocks until the slot is empty, then stores v.
  void put(T v) {
    std::unique_lock<std::mutex> lock(mu_);
    space_.wait(lock, [&] { return !value_.has_value(); });
    value_.emplace(std::move(v));
    Wake(lock);
  }

  // Stores v if the slot is empty; false (v dropped) when it is full.
  bool try_put(T v) {
    std::unique_lock<std::mutex> lock(mu_);
    if (value_.has_value()) return false;
    value_.emplace(std::move(v));
    Wake(lock);
    return true;
  }

  // Blocks until a value is there, then removes and returns it.
  T take() {
    std::unique_lock<std::mutex> lock(mu_);
    full_.wait(lock, [&] { return value_.has_value(); });
    return Remove(lock);
  }

  // Removes and returns the value if there is one.
  std::optional<T> try_take() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!value_.has_value()) return std::nullopt;
    return Remove(lock);
  }

  // For TakeEither: a waiter signalled by every put.
  void Subscribe(const std::shared_ptr<slot_detail::Waiter>& w) {
    std::lock_guard<std::mutex> lock(mu_);
    waiters_.push_back(w);
  }
  void Unsubscribe(const std::shared_ptr<slot_detail::Waiter>& w) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase(waiters_, w);
  }

 private:
  void Wake(std::unique_lock<std::mutex>& lock) {
    auto waiters = waiters_;
    lock.unlock();
    full_.notify_one();
    for (auto& w : waiters) w->Signal();
  }

  T Remove(std::unique_lock<std::mutex>& lock) {
    T v = std::move(*value_);
    value_.reset();
    lock.unlock();
    space_.notify_one();
    return v;
  }

  std::mutex mu_;
  std::condition_variable full_;
  std::condition_variable space_;
  std::optional<T> value_;
  std::vector<std::shared_ptr<slot_detail::Waiter>> waiters_;
};

// Blocks until either slot holds a value and takes it. Exactly one of the
// results is set; `a` wins when both are full.
template <class T, class U>
std::pair<std::optional<T>, std::optional<U>> TakeEither(Slot<T>& a, Slot<U>& b) {
  auto w = std::make_shared<slot_detail::Waiter>();
  a.Subscribe(w);
  b.Subscribe(w);
  std::pair<std::optional<T>, std::optional<U>> out;
  for (;;) {
    if ((out.first = a.try_take())) break;
    if ((out.second = b.try_take())) break;
    std::unique_lock<std::mutex> lock(w->mu);
    w->cv.wait(lock, [&] { return w->signalled; });
    w->signalled = false;
  }
  a.Unsubscribe(w);
  b.Unsubscribe(w);
  return out;
}

// A wake-up token queue: at most one pending wake-up.
using WakeSlot = Slot<bool>;

}  // namespace kivo
