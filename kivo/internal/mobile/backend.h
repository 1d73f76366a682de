// The mobile backend: the phone's side of the platform interface, built on
// the call queue to the host (transport) and the host's events.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "kivo/base/slot.h"
#include "kivo/internal/mobile/transport.h"

namespace kivo::mobile {

// One incoming event: the core's own copy of the bytes and, for an event the
// host waits on, the slot its reply goes to.
struct event {
  wire::ByteVec msg;
  std::shared_ptr<ReplySlot> done;
};

class Backend {
 public:
  // Creates the backend, takes over the events that arrived before it and
  // publishes it as current. The transport exists only when the core has a
  // host.
  static std::shared_ptr<Backend> New();

  // The one backend, or null before New.
  static Backend* Current() { return current.load(std::memory_order_acquire); }

  virtual ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::unique_ptr<transport> t;  // null without a host

  WakeSlot notify;  // wakes the main loop; tokens coalesce

  std::mutex mu;             // guards events and stopped
  std::deque<event> events;  // first in, first out
  bool stopped = false;

 protected:
  Backend();

 private:
  static std::atomic<Backend*> current;
};

// Behind kivo_event: queues one event for the backend's main loop and, for
// an event that waits, returns its reply (none when nobody can answer).
Reply deliver(wire::ByteView msg, bool onMain);

// Behind kivo_drain: drains the current backend's transport, if any.
void drain();

// Number of events held for a backend that does not exist yet.
size_t earlyCount();

}  // namespace kivo::mobile
