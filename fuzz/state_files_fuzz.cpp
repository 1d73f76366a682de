// Any bytes as a window-state or recent-documents file: decoding never
// fails hard, and what decodes survives being written and read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kivo/state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto d = kivo::decodeWindowStates(text);
  auto again = kivo::decodeWindowStates(kivo::encodeWindowStates(d.states));
  if (!again.complete || again.states != d.states) std::abort();
  // Every prefix keeps a subset of the whole file's entries.
  auto half = kivo::decodeWindowStates(text.substr(0, size / 2));
  for (const auto& [k, v] : half.states) {
    auto it = d.states.find(k);
    if (it == d.states.end() || it->second != v) std::abort();
  }
  (void)kivo::decodeRecentDocuments(text);
  return 0;
}
