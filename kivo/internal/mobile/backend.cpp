#include "kivo/internal/mobile/backend.h"

#include "kivo/internal/mobile/waiting.h"

namespace kivo::mobile {

std::atomic<Backend*> Backend::current{nullptr};

namespace {
// Events that arrived before any backend existed, and the moment a backend
// becomes current: both under one mutex, so no event slips between the two.
std::mutex early;
std::deque<event>& earlyEvents() {
  static auto* list = new std::deque<event>();
  return *list;
}
}  // namespace

Backend::Backend() {
  if (host* h = theHost()) t = std::make_unique<transport>(h);
}

Backend::~Backend() {
  // A backend that goes away stops being the one events go to.
  std::lock_guard<std::mutex> lock(early);
  Backend* self = this;
  current.compare_exchange_strong(self, nullptr);
}

std::shared_ptr<Backend> Backend::New() {
  std::shared_ptr<Backend> b(new Backend());
  std::lock_guard<std::mutex> lock(early);
  b->events = std::move(earlyEvents());
  earlyEvents().clear();
  current.store(b.get(), std::memory_order_release);
  return b;
}

size_t earlyCount() {
  std::lock_guard<std::mutex> lock(early);
  return earlyEvents().size();
}

Reply deliver(wire::ByteView msg, bool onMain) {
  if (msg.empty()) return std::nullopt;
  wire::Reader r(msg);
  const bool waits = EventWaits(r.Uvarint());
  wire::ByteVec copy(msg.begin(), msg.end());

  Backend* b = Backend::Current();
  if (b == nullptr) {
    std::lock_guard<std::mutex> lock(early);
    b = Backend::Current();
    if (b == nullptr) {
      // Nobody could answer a waiting event yet: the host applies its default.
      if (!waits) earlyEvents().push_back({std::move(copy), nullptr});
      return std::nullopt;
    }
  }

  if (!waits) {
    {
      std::lock_guard<std::mutex> lock(b->mu);
      b->events.push_back({std::move(copy), nullptr});
    }
    b->notify.try_put(true);
    return std::nullopt;
  }

  auto done = std::make_shared<ReplySlot>();
  {
    std::lock_guard<std::mutex> lock(b->mu);
    if (b->stopped) return std::nullopt;
    b->events.push_back({std::move(copy), done});
  }
  b->notify.try_put(true);
  if (onMain && b->t) return b->t->wait(*done);
  return done->take();
}

void drain() {
  Backend* b = Backend::Current();
  if (b != nullptr && b->t) b->t->drain();
}

}  // namespace kivo::mobile
