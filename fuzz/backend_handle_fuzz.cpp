// The mobile backend's event dispatch over arbitrary messages: any opcode,
// any truncation, for known and unknown windows and pending requests. A
// waiting event always gets a reply, a non-waiting one never does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/waiting.h"

namespace {

namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;
namespace platform = kivo::platform;

class Quiet : public platform::AppHandler {
 public:
  void Activated(bool) override {}
  void DidBecomeActive() override {}
  void DidResignActive() override {}
  void Dispatch() override {}
  void DisplaysChanged() override {}
  void HotkeyBound(int, const std::string&) override {}
  void HotkeyPressed(int) override {}
  void LocaleChanged() override {}
  void MediaCommand(platform::MediaCommand, platform::Duration) override {}
  void MemoryWarning() override {}
  void MenuItemClicked(int) override {}
  void NetworkChanged(const platform::NetworkStatus&) override {}
  void NotificationClicked(const std::string&) override {}
  void OpenFiles(const std::vector<std::string>&) override {}
  void OpenURLs(const std::vector<std::string>&) override {}
  void PowerEvent(const std::string&) override {}
  bool QuitRequested() override { return true; }
  void Ready() override {}
  void Terminating() override {}
  void ThemeChanged() override {}
};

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
  static mobile::Backend* b = [] {
    (*keep)->h = std::make_shared<Quiet>();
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
  mobile::Reply r = b->handle({data, size});
  wire::Reader op({data, size});
  if (mobile::EventWaits(op.Uvarint()) != r.has_value()) abort();
  // Keep the request table from growing without bound across inputs.
  if (b->reqs.size() > 64) b->reqs.clear();
  return 0;
}
