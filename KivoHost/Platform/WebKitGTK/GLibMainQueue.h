// The main queue over the GLib main context: blocks run from one source of
// the default context, so they run in the thread that runs the GTK loop, in
// the order they were queued, after the engine's own pending work.
#pragma once

#include <functional>
#include <thread>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

class GLibMainQueue : public MainQueue {
 public:
  // The constructing thread is the main thread (the one that runs the loop).
  GLibMainQueue();

  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;
  bool isMainThread() const override;

  // Runs on the main thread after every block of any GLibMainQueue (the
  // platform's layout pass hooks in here); set before the loop starts.
  static void setAfterBlock(std::function<void()> f);

 private:
  std::thread::id main_;
};

}  // namespace KivoHost
