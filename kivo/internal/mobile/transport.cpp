#include "kivo/internal/mobile/transport.h"

#include <cstdio>
#include <exception>

namespace kivo::mobile {

namespace {
// The transport whose drain runs on this thread, if any (drains nest when a
// drained request makes a waiting call).
thread_local const transport* draining = nullptr;

// Restores the outer drain however this one ends.
struct drainScope {
  explicit drainScope(const transport* t) : outer(draining) { draining = t; }
  ~drainScope() { draining = outer; }
  const transport* const outer;
};
}  // namespace

void logThrown(const char* where, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    std::fprintf(stderr, "kivo: %s threw an exception: %s\n", where, x.what());
  } catch (...) {
    std::fprintf(stderr, "kivo: %s threw an exception\n", where);
  }
}

Reply transport::send(wire::ByteVec msg, std::function<void()> fn,
                      std::shared_ptr<ReplySlot> reply) {
  bool post = false;
  const bool mainWaits = reply && callerIsMain && callerIsMain();
  {
    std::lock_guard<std::mutex> lock(mu);
    pending.push_back({std::move(msg), std::move(fn), reply, mainWaits});
    if (waiting > 0) {
      kick.try_put(true);  // one token is enough
    } else if (!posted) {
      posted = true;
      post = true;
    }
  }
  if (post && draining != this) h->post();
  if (!reply) return std::nullopt;
  if (draining == this) {
    // Our own drain is running further up this stack: run the queue here,
    // as far as this request, and leave the rest to that drain.
    while (true) {
      if (auto r = reply->try_take()) return std::move(*r);
      drainAwaited();
    }
  }
  return reply->take();
}

void transport::drain() {
  drainScope scope(this);
  for (;;) {
    request r;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (pending.empty()) {
        posted = false;
        break;
      }
      r = std::move(pending.front());
      pending.pop_front();
    }
    perform(r);
  }
}

bool transport::insideMainTaskCall() const { return draining == this && mainCalls > 0; }

void transport::perform(request& r) {
  drainScope scope(this);
  struct mainCall {
    int& n;
    const bool on;
    mainCall(int& n, bool on) : n(n), on(on) { n += on; }
    ~mainCall() { n -= on; }
  } marked(mainCalls, r.mainWaits);
  // A request that throws is one failed request, not a failed drain: the
  // rest of the queue still runs, the drain still ends with the queue
  // empty (so the next burst posts again), and a waiter gets no reply
  // rather than waiting for ever.
  Reply out;
  try {
    if (r.fn) {
      r.fn();
    } else {
      out = h->call(r.msg);
    }
  } catch (...) {
    logThrown(r.fn ? "a function run on the host's main thread" : "a host call",
              std::current_exception());
    out.reset();
  }
  if (r.reply) r.reply->put(std::move(out));
}

void transport::drainAwaited() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu);
      bool awaited = false;
      for (const auto& r : pending) awaited = awaited || r.reply != nullptr;
      if (!awaited) return;
    }
    // The front request, performed by a drain of its own so that nothing
    // about order, throwing or reply hand-over differs from the plain drain.
    performFront();
  }
}

void transport::performFront() {
  request r;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (pending.empty()) return;
    r = std::move(pending.front());
    pending.pop_front();
  }
  perform(r);
}

void transport::enterWait() {
  std::lock_guard<std::mutex> lock(mu);
  ++waiting;
}

Reply transport::wait(ReplySlot& done) {
  // However the wait ends, it is left, so that later calls are posted.
  struct leave {
    transport* t;
    ~leave() { t->leaveWait(); }
  } guard{this};
  // Sent from inside a host call: the host is in the middle of that call,
  // and the calls queued behind it belong to the drain that performs it.
  // Performing them here would run them inside the call in progress (a
  // surface asking for its text would see its state replaced while it
  // asks). Only what a core task blocks on is performed here, with what is
  // queued ahead of it; the rest waits for the call to return.
  const bool insideCall = draining == this;
  Reply reply;
  for (;;) {
    if (insideCall) {
      drainAwaited();
    } else {
      drain();
    }
    auto [r, woken] = TakeEither(done, kick);
    if (r) {
      reply = std::move(*r);
      break;
    }
  }
  if (!insideCall) drain();
  return reply;
}

void transport::leaveWait() {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    --waiting;
    // Inside a drain the rest of the queue is that drain's.
    if (waiting == 0 && !pending.empty() && !posted && draining != this) {
      posted = true;
      post = true;
    }
  }
  if (post) h->post();
}

}  // namespace kivo::mobile
