#include "KivoHost/App/EventSender.h"

#include <mutex>

namespace KivoHost {

namespace {
// Events come from the main thread and from system queues (the network
// monitor, plug-in threads), so the sender is read under a lock and called
// outside it. Those threads may send until the process ends: never destroyed.
std::mutex& mu = *new std::mutex();
EventSender& current() {
  static auto* s = new EventSender();
  return *s;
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
