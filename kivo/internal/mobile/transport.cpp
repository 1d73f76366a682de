#include "kivo/internal/mobile/transport.h"

#include <cstdio>
#include <cstring>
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

bool transport::queueLocked(request&& r) {
  r.mainWaits = r.reply && callerIsMain && callerIsMain();
  pending.push_back(std::move(r));
  if (waiting > 0) {
    kick.try_put(true);  // one token is enough
  } else if (!posted) {
    posted = true;
    return true;
  }
  return false;
}

Reply transport::afterQueued(bool post, const std::shared_ptr<ReplySlot>& reply) {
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

Reply transport::send(wire::ByteVec msg, std::function<void()> fn,
                      std::shared_ptr<ReplySlot> reply) {
  bool post;
  {
    std::lock_guard<std::mutex> lock(mu);
    post = queueLocked(fn ? request::function(std::move(fn), reply)
                          : request::call(std::move(msg), reply));
  }
  return afterQueued(post, reply);
}

Reply transport::sendPacked(wire::ByteView msg, std::shared_ptr<ReplySlot> reply) {
  bool post;
  {
    std::lock_guard<std::mutex> lock(mu);
    request r;
    r.reply = reply;
    r.at = static_cast<uint32_t>(arena.size());
    r.size = static_cast<uint32_t>(msg.size());
    arena.insert(arena.end(), msg.begin(), msg.end());
    post = queueLocked(std::move(r));
  }
  return afterQueued(post, reply);
}

bool transport::takeNext(request& r, PackedCopy& copy, wire::ByteView& bytes, bool* queueEmpty) {
  if (takenAt_ == taken_.size()) {
    // The batch is done: its room is kept for the next one, unless a burst
    // left it large.
    constexpr size_t kKeepBytes = 1 << 20, kKeepRequests = (1 << 20) / sizeof(request);
    if (takenArena_.capacity() > kKeepBytes) wire::ByteVec().swap(takenArena_);
    if (taken_.capacity() > kKeepRequests) std::vector<request>().swap(taken_);
    taken_.clear();
    takenArena_.clear();
    takenAt_ = 0;
    std::lock_guard<std::mutex> lock(mu);
    if (pending.empty()) {
      if (queueEmpty) {
        *queueEmpty = true;
        posted = false;
      }
      return false;
    }
    taken_.swap(pending);
    takenArena_.swap(arena);
  }
  r = std::move(taken_[takenAt_++]);
  if (!r.own) {
    // Copied out: a drain nested inside this request's call may start the
    // next batch in this arena while the call still reads its bytes.
    std::memcpy(copy.data(), takenArena_.data() + r.at, r.size);
    bytes = wire::ByteView(copy.data(), r.size);
  } else {
    bytes = wire::ByteView(r.own->msg);
  }
  return true;
}

bool transport::awaitedAhead() {
  for (size_t i = takenAt_; i < taken_.size(); i++)
    if (taken_[i].reply) return true;
  std::lock_guard<std::mutex> lock(mu);
  for (const auto& r : pending)
    if (r.reply) return true;
  return false;
}

void transport::drain() {
  drainScope scope(this);
  for (;;) {
    request r;
    PackedCopy copy;
    wire::ByteView bytes;
    bool empty = false;
    if (!takeNext(r, copy, bytes, &empty)) break;
    perform(r, bytes);
  }
}

bool transport::insideMainTaskCall() const { return draining == this && mainCalls > 0; }

void transport::perform(request& r, wire::ByteView bytes) {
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
    if (r.own && r.own->fn) {
      r.own->fn();
    } else {
      out = h->call(bytes);
    }
  } catch (...) {
    logThrown(r.own && r.own->fn ? "a function run on the host's main thread" : "a host call",
              std::current_exception());
    out.reset();
  }
  if (r.reply) r.reply->put(std::move(out));
}

void transport::drainAwaited() {
  // The front request, performed by a drain of its own so that nothing
  // about order, throwing or reply hand-over differs from the plain drain.
  while (awaitedAhead()) performFront();
}

void transport::performFront() {
  request r;
  PackedCopy copy;
  wire::ByteView bytes;
  if (takeNext(r, copy, bytes)) perform(r, bytes);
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
