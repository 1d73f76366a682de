// A cancellation context.
//
// A context is cancelled once, by its cancel function or by its parent's
// cancellation; its done callbacks then run exactly once each, in the order
// they were registered, and after them the children are cancelled in the
// order they were made. Contexts also carry values (the calling window, the
// calling page) looked up by key through the chain of parents.
#pragma once

#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kivo/base/error.h"

namespace kivo {

class Context;
using ContextPtr = std::shared_ptr<Context>;
using CancelFunc = std::function<void()>;

// The error of a cancelled context: "context canceled".
extern const Error ErrCanceled;

class Context : public std::enable_shared_from_this<Context> {
 public:
  // The root: never cancelled, no values.
  static ContextPtr Background();

  // A child that is cancelled by the returned function or with its parent.
  static std::pair<ContextPtr, CancelFunc> WithCancel(const ContextPtr& parent);

  // A child that carries `value` under `key` (any address unique to the
  // caller) and is cancelled with its parent.
  static ContextPtr WithValue(const ContextPtr& parent, const void* key, std::any value);

  bool Done() const;
  // ErrCanceled once cancelled, success before.
  Error Err() const;
  // Blocks until cancelled.
  void Wait() const;

  // Runs fn once when the context is cancelled (at once, on this thread, if
  // it already is). The returned function unregisters fn if it has not run
  // yet and reports whether it did so.
  std::function<bool()> OnDone(std::function<void()> fn);

  // The nearest value stored under key, or an empty any.
  std::any Value(const void* key) const;

  template <class T>
  T ValueAs(const void* key) const {
    std::any v = Value(key);
    if (auto* p = std::any_cast<T>(&v)) return *p;
    return T{};
  }

  Context(ContextPtr parent, const void* key, std::any value);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  void Cancel();
  void Adopt(const ContextPtr& child);

  const ContextPtr parent_;
  const void* const key_;
  const std::any value_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool done_ = false;
  uint64_t next_callback_ = 0;
  std::vector<std::pair<uint64_t, std::function<void()>>> callbacks_;
  std::vector<std::weak_ptr<Context>> children_;
};

}  // namespace kivo
