// The host's main queue: the one thread that owns the user interface.
//
// Every call from the core, every delegate callback and every drain of the
// core's call queue runs on it. Other threads hand work over with async.
// The process has one installed queue; the platform layer installs it at
// launch (the headless model's SimApplication installs a SimMainQueue).
#pragma once

#include <functional>
#include <memory>

namespace KivoHost {

class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Schedules `block` to run on the main thread soon; never blocks and never
  // runs the block inline, even when called on the main thread.
  virtual void async(std::function<void()> block) = 0;

  // Schedules `block` to run on the main thread once `seconds` have passed
  // (the platform's "after" on the main queue; the headless model counts
  // them on a virtual clock).
  virtual void asyncAfter(double seconds, std::function<void()> block) = 0;

  // True when the calling thread is the main thread.
  virtual bool isMainThread() const = 0;

  // The installed queue. Asking before one is installed is a fatal error
  // ("kivo: no main queue is installed"): every program entry and test
  // fixture installs its platform explicitly.
  static MainQueue& main();
  static std::shared_ptr<MainQueue> shared();

  // Replaces the installed queue (at launch, or between tests).
  static void install(std::shared_ptr<MainQueue> queue);
};

}  // namespace KivoHost
