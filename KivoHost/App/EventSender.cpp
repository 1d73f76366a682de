#include "KivoHost/App/EventSender.h"

#include <mutex>

namespace KivoHost {

namespace {
// Events come from the main thread and from system queues (the network
// monitor), so the sender is read under a lock and called outside it.
std::mutex mu;
EventSender& current() {
  static EventSender s;
  return s;
}
}  // namespace

std::optional<Bytes> sendEvent(std::span<const uint8_t> message) {
  EventSender s;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = current();
  }
  if (!s) return std::nullopt;
  return s(message);
}

EventSender setEventSender(EventSender sender) {
  std::lock_guard<std::mutex> lock(mu);
  EventSender old = std::move(current());
  current() = std::move(sender);
  return old;
}

}  // namespace KivoHost
