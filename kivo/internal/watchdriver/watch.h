// A file-system watch driven by one loop task of its own.
//
// The platform driver (inotify on Linux) is not thread-safe; the loop owns
// it and performs every operation on it in the order callers asked for them.
// Callers on any thread only queue commands and wake the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/platform/interfaces.h"
#include "kivo/internal/platform/services.h"

namespace kivo::watchdriver {

// "file watch closed"
extern const Error ErrClosed;

// What a platform driver implements. Every operation but Wake runs on the
// loop task, one at a time.
class Driver {
 public:
  virtual ~Driver() = default;

  virtual Error Add(const platform::FileWatchTarget& target) = 0;
  virtual void Remove(uint64_t id) = 0;
  // Blocks until the kernel reports something or Wake is called. An error
  // ends the watch.
  virtual Result<std::vector<platform::FileWatchNotice>> Wait() = 0;
  // Ends a pending or the next Wait; any thread.
  virtual void Wake() = 0;
  virtual void Close() = 0;
};

using Notify = std::function<void(const platform::FileWatchNotice&)>;

class Watch final : public platform::FileWatch {
 public:
  // Starts the loop task over `driver`.
  static std::shared_ptr<Watch> New(std::unique_ptr<Driver> driver, Notify notify);
  ~Watch() override;

  // Waits for the driver's answer. From inside a notice (on the loop task)
  // the add is performed at once, after every command queued before it.
  Error Add(const platform::FileWatchTarget& target) override;
  // No notice for `target` is delivered once Remove has returned; a notice
  // being delivered on another thread is waited for.
  void Remove(uint64_t target) override;
  // Waits until the loop has ended, except from inside a notice, where the
  // loop ends as soon as the notice returns.
  void Close() override;

  struct State;

 private:
  explicit Watch(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace kivo::watchdriver
