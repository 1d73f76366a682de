// The saved page-state decoder over arbitrary bytes: it never reads past
// the input, and what it accepts encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kivo/window/page_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> in(data, data + size);
  auto s = kivo::decodeSessionState(in);
  if (!s) return 0;
  if (kivo::encodeSessionState(*s) != in) std::abort();
  return 0;
}
