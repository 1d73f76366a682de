// The mobile backend's event dispatch over arbitrary messages: any opcode,
// any truncation, for known and unknown windows and pending requests. A
// waiting event always gets a reply, a non-waiting one never does, and an
// opcode outside the catalogue reaches nobody.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/platform/counting_handler.h"

namespace {

namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;
namespace platform = kivo::platform;

using Quiet = kivo::platform::testing::CountingAppHandler;

// Window 1 reads every field it is given and answers one byte.
class Reading : public mobile::eventTarget {
 public:
  bool handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) override {
    r.Int();
    r.String();
    if (op % 2) reply.Bool(true);
    return op % 3 != 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No host: the dispatch runs without a transport, so no call is made.
  static auto* keep = new std::shared_ptr<mobile::Backend>(mobile::Backend::New());
  static auto* quiet = new std::shared_ptr<Quiet>(std::make_shared<Quiet>());
  static mobile::Backend* b = [] {
    (*keep)->h = *quiet;
    (*keep)->windows[1] = std::make_shared<Reading>();
    (*keep)->tabs[1] = std::make_shared<Reading>();
    return keep->get();
  }();
  for (int i = 0; i < 2; i++) {
    b->addRequest([](wire::Reader& r) {
      wire::PluginResultEvent ev;
      ev.Decode(r);
    });
  }
  b->schemes[1] = {[] {}};
  b->OnPluginEvent([](const std::string&, const std::string&, wire::ByteView) {});
  if (size == 0) return 0;
  const int before = (*quiet)->calls.load();
  mobile::Reply r = b->handle({data, size});
  wire::Reader op({data, size});
  const uint64_t o = op.Uvarint();
  if (mobile::EventWaits(o) != r.has_value()) abort();
  // An opcode outside the catalogue is ignored, whatever its low byte says.
  if ((o == 0 || o > 62) && (*quiet)->calls.load() != before) abort();
  // Keep the request table from growing without bound across inputs.
  if (b->reqs.size() > 64) b->reqs.clear();
  return 0;
}
