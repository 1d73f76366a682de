// Any bytes as a call and as an event: the trace line is made without
// reading past the message, whatever its fields claim.
#include <cstddef>
#include <cstdint>
#include <span>

#include "KivoHost/App/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> msg(data, size);
  (void)KivoHost::describeCall(msg);
  (void)KivoHost::describeEvent(msg);
  (void)KivoHost::callNameOf(msg);
  (void)KivoHost::eventNameOf(msg);
  return 0;
}
