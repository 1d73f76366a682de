// Running work on the host's main thread from core code that must touch the
// user interface directly (nothing in the product does; these serve packages
// that embed platform views).
#pragma once

#include <functional>

namespace kivo::mobile {

// Runs `fn` on the host's main thread and returns when it has run. On that
// thread already, or without a backend and transport, runs it at once.
void RunOnUI(const std::function<void()>& fn);

// Queues `fn` for the host's main thread without waiting; without a backend
// and transport, runs it at once.
void PostToUI(std::function<void()> fn);

// The process-wide hooks through which other packages reach the two
// functions above; installed when this package initialises.
extern std::function<void(const std::function<void()>&)> runOnUIHook;
extern std::function<void(std::function<void()>)> postToUIHook;

// True on the process's main thread (the host's UI thread).
bool onProcessMainThread();

}  // namespace kivo::mobile
