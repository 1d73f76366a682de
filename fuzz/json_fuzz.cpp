// The page JSON rules: parsing never crashes, and whatever parses is written
// back as text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kivo/base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = kivo::ParseJSON(text);
  if (!v.ok()) return 0;
  auto out = kivo::DumpJSON(*v);
  // Parsed strings are valid UTF-8 and parsed numbers finite, so writing
  // must succeed and reproduce the value.
  if (!out.ok()) abort();
  auto back = kivo::ParseJSON(*out);
  if (!back.ok() || *back != *v) abort();
  return 0;
}
