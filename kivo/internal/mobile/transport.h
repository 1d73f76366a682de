// The call queue between core tasks and the host's main thread.
//
// Core tasks queue encoded calls from any thread; the host is posted once per
// burst and performs the whole queue in one drain on its main thread. A call
// that wants a reply blocks its task until the drain has performed it. While
// the host's main thread waits for the reply of an event (wait), calls queued
// by the core are performed by that waiting thread instead of a post, which
// is what lets an event handler call the host while the host waits for it.
#pragma once

#include <array>
#include <concepts>
#include <vector>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "kivo/base/slot.h"
#include "kivo/internal/mobile/host.h"
#include "kivo/internal/mobile/wire/codec.h"

namespace kivo::mobile {

using ReplySlot = Slot<Reply>;

// Writes "kivo: <where> threw an exception: <what>" to standard error (and
// so to the host's log). Nothing thrown by product or host code may cross
// the C boundary; where it is stopped, it is logged here.
void logThrown(const char* where, std::exception_ptr e);

// A call record: writes its opcode and fields, and says whether the caller
// waits for the host's reply.
template <class M>
concept message = requires(const M& m, wire::Writer& w) {
  m.Encode(w);
  { m.Wait() } -> std::convertible_to<bool>;
};

template <class R>
concept replyRecord = requires(R& r, wire::Reader& rd) {
  r.Decode(rd);
};

// One queued item: a call, or a function to run on the main thread. A call's
// bytes are its own (msg), or, for a small call, a stretch of the transport's
// arena (packed), so that queueing it allocates nothing.
struct request {
  // What a request that is not a packed call holds.
  struct owned {
    wire::ByteVec msg;
    std::function<void()> fn;
  };
  static request call(wire::ByteVec msg, std::shared_ptr<ReplySlot> reply) {
    return {std::move(reply), std::make_unique<owned>(owned{std::move(msg), nullptr})};
  }
  static request function(std::function<void()> fn, std::shared_ptr<ReplySlot> reply) {
    return {std::move(reply), std::make_unique<owned>(owned{{}, std::move(fn)})};
  }

  std::shared_ptr<ReplySlot> reply;  // null when nobody waits
  std::unique_ptr<owned> own;        // null for a packed call
  uint32_t at = 0, size = 0;         // a packed call's bytes in the arena
  bool mainWaits = false;            // the core's main task waits for the reply
};

class transport {
 public:
  explicit transport(host* h) : h(h) {}
  transport(const transport&) = delete;
  transport& operator=(const transport&) = delete;

  // Encodes `m` into one buffer and queues it; for a waiting record, blocks
  // until the host has answered and decodes the answer into `out`. An absent
  // reply decodes nothing: `out` keeps its values, which for the fresh
  // record every caller passes are the zero values.
  template <message M>
  void call(const M& m) {
    (void)encodeAndSend(m);
  }
  template <message M, replyRecord R>
  void call(const M& m, R& out) {
    Reply r = encodeAndSend(m);
    if (r) {
      wire::Reader rd(*r);
      out.Decode(rd);
    }
  }

  // Calls up to this size are copied into the arena; larger ones (a scheme
  // response's chunk) keep their own buffer, which is moved, never copied.
  static constexpr size_t kPackLimit = 4096;

  // Queues a call (msg) or a function (fn); with a reply slot, blocks until
  // it has been performed and returns the host's reply (none for a function).
  //
  // On the host's main thread inside a drain (a function request, or a host
  // call, that itself makes a waiting call), blocking would wait on the very
  // drain that is running. Such a request is queued like any other and the
  // queue is drained right there, nested, until it has been performed: the
  // order of calls stays the queue order and nothing dead-locks.
  Reply send(wire::ByteVec msg, std::function<void()> fn, std::shared_ptr<ReplySlot> reply);
  // The same for a call of at most kPackLimit bytes, copied into the arena.
  Reply sendPacked(wire::ByteView msg, std::shared_ptr<ReplySlot> reply);

  // Performs queued requests on the calling thread (the host's main thread)
  // until the queue is empty. A request that throws is logged and answered
  // with no reply; the drain goes on with the next.
  void drain();

  // Marks a main-thread wait as begun. The event intake calls it before it
  // queues the event, so a call that the event's handler makes at once kicks
  // the wait instead of posting a drain that the wait would do anyway.
  void enterWait();

  // The host's main thread waiting for an event's reply on `done`, after
  // enterWait: keeps performing calls queued meanwhile, then returns the
  // reply and leaves the wait. A wait inside a host call (the event was
  // sent from a call handler) performs only the requests a task blocks
  // on, and those ahead of them; the others stay for the drain performing
  // that call, so no queued call runs inside it.
  Reply wait(ReplySlot& done);

  // Whether the sending task is the core's main task (set by the backend
  // before the transport is used; unset: no task is).
  std::function<bool()> callerIsMain;

  // On the host's main thread inside a call that the core's main task is
  // blocked on: an event sent from here that waited for the core would
  // wait for ever, as the core's main task takes events only once this
  // call has returned.
  bool insideMainTaskCall() const;

  host* const h;
  std::mutex mu;
  std::vector<request> pending;  // guarded by mu
  wire::ByteVec arena;           // guarded by mu: the packed calls' bytes
  bool posted = false;          // guarded by mu: a post is out, its drain not yet empty
  int waiting = 0;              // guarded by mu: main-thread waits in progress
  int mainCalls = 0;            // host's main thread only: main-task calls being performed
  WakeSlot kick;                // wakes those waits when a call is queued

  // The way out of a wait: a call that was queued after the wait's last
  // drain must not be left without a post.
  void leaveWait();

 private:
  template <message M>
  Reply encodeAndSend(const M& m) {
    // Encoded into this thread's own buffer: a small call is copied out of
    // it into the arena before anything else can run on this thread.
    thread_local wire::Writer w;
    w.Reset();
    m.Encode(w);
    std::shared_ptr<ReplySlot> slot;
    if (m.Wait()) slot = std::make_shared<ReplySlot>();
    if (w.Buf.size() <= kPackLimit) return sendPacked(w.Buf, std::move(slot));
    wire::ByteVec own = std::move(w.Buf);
    w.Buf = wire::ByteVec();
    w.Buf.reserve(wire::Writer::kInitialCapacity);
    return send(std::move(own), nullptr, std::move(slot));
  }
  // Queues `r` (under mu) and says whether the host must be posted.
  bool queueLocked(request&& r);
  Reply afterQueued(bool post, const std::shared_ptr<ReplySlot>& reply);
  // Takes the next request in queue order into `r`; false when none is
  // queued. Requests are taken from the queue a whole batch at a time (one
  // lock for the lot), into `taken_`, with the arena their bytes are in;
  // every taker, a nested drain's too, takes from that batch first, so the
  // order is the queue's. Only the host's main thread takes.
  using PackedCopy = std::array<uint8_t, kPackLimit>;
  bool takeNext(request& r, PackedCopy& copy, wire::ByteView& bytes, bool* queueEmpty = nullptr);
  // Whether a request of the batch or of the queue has a waiter.
  bool awaitedAhead();

  std::vector<request> taken_;  // the batch being performed (main thread only)
  size_t takenAt_ = 0;          // its next request
  wire::ByteVec takenArena_;    // the batch's packed bytes

  // Performs queued requests in order while any of them has a waiter: as
  // far as the last one a task blocks on, and no further.
  void drainAwaited();
  void performFront();
  void perform(request& r, wire::ByteView bytes);
};

}  // namespace kivo::mobile
