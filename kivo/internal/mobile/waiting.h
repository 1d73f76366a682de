// Which events make the host wait for the core's reply.
//
// Both the event intake (which blocks the sender until the reply exists) and
// the dispatch table (which writes the reply) must agree on this, so it lives
// here once.
#pragma once

#include <cstdint>

namespace kivo::mobile {

constexpr bool EventWaits(uint64_t op) {
  switch (op) {
    case 3:
    case 9:
    case 23:
    case 25:
    case 26:
    case 35:
    case 46:
    case 61:
    case 62:
      return true;
    default:
      return op >= 49 && op <= 59;
  }
}

}  // namespace kivo::mobile
