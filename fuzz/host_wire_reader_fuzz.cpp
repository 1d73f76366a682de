// The host's lenient WireReader over arbitrary bytes: it must never read out
// of bounds, never move backwards, and always yield valid UTF-8 strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KivoHost/Wire/WireCodec.h"

namespace {
bool validUTF8(const std::string& s) {
  std::string again = KivoHost::RepairUTF8({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  return again == s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = size / 2;
  KivoHost::WireReader r({data + split, size - split});
  for (size_t i = 0; i < split; i++) {
    size_t before = r.at;
    switch (data[i] % 8) {
      case 0:
        r.uvarint();
        break;
      case 1:
        r.int64();
        break;
      case 2:
        r.boolean();
        break;
      case 3:
        r.float64();
        break;
      case 4:
        r.bytes();
        break;
      case 5:
        if (!validUTF8(r.string())) abort();
        break;
      case 6: {
        size_t left = r.remaining();
        auto ss = r.strings();
        if (ss.capacity() > left) abort();  // n strings need n bytes
        for (const auto& s : ss)
          if (!validUTF8(s)) abort();
        break;
      }
      case 7: {
        size_t left = r.remaining();
        if (r.floats().capacity() > left / 8) abort();
        break;
      }
    }
    if (r.at < before || r.at > r.buf.size()) abort();
  }
  return 0;
}
