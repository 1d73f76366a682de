// One-shot timers for the core: the quiet time before a window's state is
// captured and the like.
//
// A timer calls its function once, after the delay of its last Reset, on a
// thread of the timer service (never the caller's); Stop and dropping the
// timer cancel a pending firing. A firing already under way is not waited
// for, so the function should only hand work on (post it to the main loop).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kivo::platform {

using Millis = std::chrono::milliseconds;

class Timer {
 public:
  virtual ~Timer() = default;
  // Arms the timer to fire after d, replacing a pending firing. Any thread.
  virtual void Reset(Millis d) = 0;
  virtual void Stop() = 0;
};

class Timers {
 public:
  virtual ~Timers() = default;
  virtual std::unique_ptr<Timer> NewTimer(std::function<void()> fire) = 0;
};

// Optional on a backend: the timers it wants the core to use (a test
// backend's virtual clock). Without it the core uses SystemTimers.
class TimerBackend {
 public:
  virtual ~TimerBackend() = default;
  virtual std::shared_ptr<platform::Timers> Timers() = 0;
};

// Real time: one task waits for the earliest pending firing while there
// is one, and ends when none is left.
std::shared_ptr<Timers> SystemTimers();

// Virtual time for tests: nothing fires until Advance moves the clock.
class VirtualTimers : public Timers {
 public:
  VirtualTimers();
  ~VirtualTimers() override;
  std::unique_ptr<Timer> NewTimer(std::function<void()> fire) override;
  // Moves the clock forward by d, firing on the calling thread every timer
  // that comes due, in the order of their times (a timer armed meanwhile
  // fires too when it comes due within d). A timer fires at most once per
  // instant: re-armed with no delay for the instant it just fired at, it
  // stays pending until the next Advance.
  void Advance(Millis d);
  Millis Now() const;
  // Timers armed and not yet fired.
  size_t Pending() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace kivo::platform
