#include "kivo/app/mainloop.h"

#include "kivo/app/backend.h"
#include "kivo/app/deliver.h"
#include "kivo/internal/platform/requestcontext.h"

namespace kivo {

const Error errLoopStopped = Error::New("kivo: the event loop has stopped");
const Error errDestroyed = Error::New("kivo: window has been destroyed");

mainLoop loop;

namespace {
thread_local uint64_t postedHere = 0;

// A callback that runs a nested loop finishes after later ones: the mark
// only moves forward.
void markRan(std::atomic<uint64_t>& ran, uint64_t seq) {
  uint64_t was = ran.load(std::memory_order_relaxed);
  while (was < seq && !ran.compare_exchange_weak(was, seq, std::memory_order_release)) {
  }
}
}  // namespace

uint64_t mainLoop::lastPostedHere() { return postedHere; }
void mainLoop::restorePostedHere(uint64_t seq) { postedHere = seq; }

bool mainLoop::post(std::function<void()> fn) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (closed) return false;
    first = queue.empty();
    queue.push_back({++posted_, std::move(fn)});
    postedHere = posted_;
  }
  if (first) backend()->Signal();
  return true;
}

void mainLoop::drain() {
  for (;;) {
    std::pair<uint64_t, std::function<void()>> next;
    bool more;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (queue.empty()) return;
      next = std::move(queue.front());
      queue.pop_front();
      more = !queue.empty();
    }
    // Asking for the next Dispatch before running keeps the queue moving
    // even when fn waits in a nested Step or never returns to this drain.
    if (more) backend()->Signal();
    next.second();
    markRan(ran_, next.first);
  }
}

void mainLoop::shutdown() {
  for (;;) {
    std::pair<uint64_t, std::function<void()>> next;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (queue.empty()) {
        closed = true;
        ran_.store(posted_, std::memory_order_release);
        return;
      }
      next = std::move(queue.front());
      queue.pop_front();
    }
    next.second();
    markRan(ran_, next.first);
  }
}

bool mainLoop::isClosed() {
  std::lock_guard<std::mutex> lock(mu);
  return closed;
}

void mainLoop::reset() {
  std::deque<std::pair<uint64_t, std::function<void()>>> dropped;
  std::lock_guard<std::mutex> lock(mu);
  dropped.swap(queue);
  // What was dropped will never run: nobody waits for it.
  ran_.store(posted_, std::memory_order_release);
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
  const uint64_t before = mainLoop::lastPostedHere();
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
  std::exception_ptr failure = done->take();
  // Done by now: not work still to come for this task.
  mainLoop::restorePostedHere(before);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kivo
