// Every record the host decodes, from the same untrusted bytes: the fields
// of each call, the reply of each waiting event, and the view, accessibility
// and menu encodings carried in bytes fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/NestedWire.h"
#include "KivoHost/Wire/Replies.h"

namespace h = KivoHost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  for (uint64_t op = 1; op <= 85; ++op) {
    h::WireReader r(in);
    h::decodeCall(op, r, [](const auto&) {});
    if (r.at > size) abort();  // the lenient reader never passes the end
  }
  std::optional<h::Bytes> reply(h::Bytes(in.begin(), in.end()));
  for (uint64_t op = 1; op <= 62; ++op) {
    h::decodeEventReply(op, reply, [](const auto& rec) {
      if (!rec) abort();  // present bytes are always an answer
    });
  }
  // Each entry takes at least one byte, so no decoder can return more
  // entries than there are bytes.
  if (h::decodePlaces(in).size() > size) abort();
  if (h::decodeAccessibilityNodes(in).size() > size) abort();
  if (h::decodeMenu(in).size() > size) abort();
  return 0;
}
