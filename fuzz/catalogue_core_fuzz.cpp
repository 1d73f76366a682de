// Every record the core decodes, from the same untrusted bytes: the reply of
// each call and the fields of each event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kivo/internal/mobile/wire/catalogue.h"

namespace w = kivo::mobile::wire;

namespace {

// A decode must stay inside the message and leave the reader either clean
// or failed with nothing left to read.
void Check(const w::Reader& r, const uint8_t* data, size_t size) {
  if (r.Buf.size() > size) abort();
  if (!r.Buf.empty() && (r.Buf.data() < data || r.Buf.data() + r.Buf.size() > data + size)) abort();
  if (!r.Err.ok() && !(r.Err == w::ErrShort && r.Buf.empty())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  w::ByteView in(data, size);
  for (uint64_t op = 1; op <= 85; ++op) {
    w::WithCallReply(op, [&](auto& m) {
      w::Reader r(in);
      m.Decode(r);
      Check(r, data, size);
    });
  }
  for (uint64_t op = 1; op <= 62; ++op) {
    w::WithEvent(op, [&](auto& m) {
      w::Reader r(in);
      m.Decode(r);
      Check(r, data, size);
    });
  }
  return 0;
}
