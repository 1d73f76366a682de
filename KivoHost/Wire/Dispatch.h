// Turns one encoded call into a call of a HostCalls requirement and its
// result into an encoded reply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "KivoHost/Wire/HostCalls.h"
#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost {

// The reply bytes, or none when the call has no reply or is not a call
// (no storage, an unfinished opcode, an opcode outside 1 to 86). SetStack
// and AudioClose answer an empty reply. Main thread only.
std::optional<Bytes> dispatchCall(HostCalls& host, std::span<const uint8_t> message);

// The call `op` with its fields in `fields` (past the opcode): decodes the
// record, performs the requirement and encodes its reply. Generated from the
// catalogue's table (CallTable.cpp).
std::optional<Bytes> performCall(HostCalls& host, uint64_t op, WireReader& fields);

}  // namespace KivoHost
