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
  // Every entry but the last takes its smallest encoding at least, so a list
  // holds a few bytes of memory per input byte plus one entry.
  auto bounded = [size](const auto& list, size_t smallest) {
    size_t most = size == 0 ? 0 : size / smallest + 1;
    if (list.size() > most || list.capacity() > most) abort();
  };
  bounded(h::decodePlaces(in), 66);
  bounded(h::decodeAccessibilityNodes(in), 41);
  bounded(h::decodeMenu(in), 4);
  for (const auto& v : h::decodePlaces(in)) {
    if (v.covers.capacity() > size / 32 + 1) abort();
  }
  return 0;
}
