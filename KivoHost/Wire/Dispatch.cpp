#include "KivoHost/Wire/Dispatch.h"

namespace KivoHost {

std::optional<Bytes> dispatchCall(HostCalls& host, std::span<const uint8_t> message) {
  if (message.data() == nullptr) return std::nullopt;
  // The opcode is a uvarint read straight from the bytes; groups beyond 64
  // bits are dropped and an unfinished opcode is no call at all.
  uint64_t op = 0;
  unsigned shift = 0;
  size_t at = 0;
  bool complete = false;
  while (at < message.size()) {
    uint8_t b = message[at++];
    if (shift < 64) op |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) {
      complete = true;
      break;
    }
  }
  if (!complete) return std::nullopt;
  WireReader r(message.subspan(at));
  return performCall(host, op, r);
}

}  // namespace KivoHost
