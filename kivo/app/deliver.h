// Handing a result produced by a platform completion to the task that
// waits for it, also when that task is the main thread.
//
// The waiting side makes a one-slot queue for the one request and passes a
// share of it to the completion, which may run on any thread:
//
//     auto q = std::make_shared<Slot<Result<Bytes>>>();
//     onMain([&] { native->CapturePage([q](Bytes b, Error e) { deliver(*q, {b, e}); }); });
//     return await(*q);
#pragma once

#include <utility>

#include "kivo/app/backend.h"
#include "kivo/base/error.h"
#include "kivo/base/slot.h"
#include "kivo/app/mainloop.h"

namespace kivo {

// "kivo: window has been destroyed".
extern const Error errDestroyed;

// Queues the value and ends a pending Step of the main thread. Only the
// first value reaches the waiter; a second one (a completion racing a
// window's close) is dropped rather than blocking the thread that brings it.
template <class T, class V>
void deliver(Slot<T>& q, V&& value) {
  q.try_put(T(std::forward<V>(value)));
  backend()->Wake();
}

// Waits for the value. The main thread must keep the platform's events,
// callbacks and main-loop work flowing meanwhile, so it steps the backend
// between polls; other threads simply block.
template <class T>
T await(Slot<T>& q) {
  if (isMainThread()) {
    for (;;) {
      if (auto v = q.try_take()) return std::move(*v);
      backend()->Step();
    }
  }
  return q.take();
}

}  // namespace kivo
