// The core's strict Reader over arbitrary bytes. The first byte of every pair
// chooses a field type, so that any sequence of reads is reached; the
// reader's rules are checked on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kivo/internal/mobile/wire/codec.h"

using kivo::mobile::wire::ErrShort;
using kivo::mobile::wire::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first half of the input steers, the second half is the message.
  size_t split = size / 2;
  const uint8_t* steer = data;
  Reader r({data + split, size - split});
  for (size_t i = 0; i < split; i++) {
    size_t before = r.Buf.size();
    bool failedBefore = !r.Err.ok();
    switch (steer[i] % 9) {
      case 0:
        r.Uvarint();
        break;
      case 1:
        r.Int();
        break;
      case 2:
        r.Bool();
        break;
      case 3:
        r.Float();
        break;
      case 4:
        r.String();
        break;
      case 5:
        r.Bytes();
        break;
      case 6: {
        auto ss = r.Strings();
        if (failedBefore && !ss.empty()) abort();  // after a failure every read is zero
        if (ss.capacity() > before) abort();       // n strings need n bytes
        break;
      }
      case 7:
        if (r.Floats().capacity() > before / 8) abort();
        break;
      case 8:
        r.raw();
        break;
    }
    if (r.Buf.size() > before) abort();                 // reading never grows the rest
    if (failedBefore && !(r.Err == ErrShort)) abort();  // the first error stays
    if (!r.Err.ok() && !r.Buf.empty()) abort();         // a failure drops the rest
  }
  return 0;
}
