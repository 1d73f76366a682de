#include "kivo/app/mainloop.h"

#include "kivo/app/backend.h"
#include "kivo/app/deliver.h"
#include "kivo/internal/platform/requestcontext.h"

namespace kivo {

const Error errLoopStopped = Error::New("kivo: the event loop has stopped");
const Error errDestroyed = Error::New("kivo: window has been destroyed");

mainLoop loop;

bool mainLoop::post(std::function<void()> fn) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (closed) return false;
    first = queue.empty();
    queue.push_back(std::move(fn));
  }
  if (first) backend()->Signal();
  return true;
}

void mainLoop::drain() {
  for (;;) {
    std::function<void()> fn;
    bool more;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (queue.empty()) return;
      fn = std::move(queue.front());
      queue.pop_front();
      more = !queue.empty();
    }
    // Asking for the next Dispatch before running keeps the queue moving
    // even when fn waits in a nested Step or never returns to this drain.
    if (more) backend()->Signal();
    fn();
  }
}

void mainLoop::shutdown() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (queue.empty()) {
        closed = true;
        return;
      }
      fn = std::move(queue.front());
      queue.pop_front();
    }
    fn();
  }
}

bool mainLoop::isClosed() {
  std::lock_guard<std::mutex> lock(mu);
  return closed;
}

void mainLoop::reset() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(mu);
  dropped.swap(queue);
  closed = false;
}

bool isMainThread() { return backend()->IsMainThread(); }

void onMain(const std::function<void()>& fn) {
  if (isMainThread()) {
    fn();
    return;
  }
  // The wrapper may capture fn by reference: this call waits until it ran.
  // Platform requests fn starts belong to the caller's request context.
  auto done = std::make_shared<Slot<std::exception_ptr>>();
  bool posted = loop.post([&fn, done, ctx = platform::CurrentRequestContext()] {
    platform::ScopedRequestContext scope(ctx);
    std::exception_ptr failure;
    try {
      fn();
    } catch (...) {
      failure = std::current_exception();
    }
    done->put(failure);
  });
  if (!posted) return;
  if (auto failure = done->take()) std::rethrow_exception(failure);
}

}  // namespace kivo
