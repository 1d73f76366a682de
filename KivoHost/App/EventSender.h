// Where the host's events go. The launch points it at the core (ask of
// CoreLink); tests put a recorder here to read the bytes without a core.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost {

using EventSender = std::function<std::optional<Bytes>(std::span<const uint8_t>)>;

// Sends one encoded event; returns the core's reply, none when it gave none
// (also when no sender is set yet: there is no core to answer).
std::optional<Bytes> sendEvent(std::span<const uint8_t> message);

// Replaces the sender and returns the previous one.
EventSender setEventSender(EventSender sender);

}  // namespace KivoHost
