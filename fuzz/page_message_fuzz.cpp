// Page messages as a page could post them: the window's secret (or not)
// followed by any text. The first byte picks the path: the main thread's
// handling of an untrusted page, of a trusted one (document messages,
// cancels, channel messages, decoded by the window's own decodeDocMessage),
// or a bound call run to its reply. document_message_fuzz drives the same
// decoder through a window's platform callbacks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "kivo/bind.h"
#include "kivo/bind/pagebridge.h"

namespace fuzzsvc {

struct Item {
  std::string name;
  std::vector<int32_t> counts;
  std::optional<double> weight;
  std::map<std::string, bool> flags;
};
KIVO_RECORD(Item, KIVO_FIELD(name, "name"), KIVO_FIELD(counts, "counts,omitempty"),
            KIVO_FIELD(weight, "weight"), KIVO_FIELD(flags, "flags"));

struct Svc {
  int64_t Add(int32_t a, uint8_t b) { return int64_t(a) + b; }
  kivo::JSON Echo(kivo::JSON v) { return v; }
  Item Rec(const kivo::CallContext&, Item it) { return it; }
  double Sum(kivo::Variadic<double> v) {
    double s = 0;
    for (double d : v) s += d;
    return s;
  }
  kivo::Error Stream(kivo::Channel<std::string> ch, int n) {
    for (int i = 0; i < n % 4; i++) {
      if (kivo::Error e = ch.Send("v" + std::to_string(i))) return e;
    }
    return {};
  }
};
KIVO_SERVICE(Svc, KIVO_METHOD(Add), KIVO_METHOD(Echo), KIVO_METHOD(Rec), KIVO_METHOD(Sum),
             KIVO_METHOD(Stream));

}  // namespace fuzzsvc

namespace {

const std::string kSecret = "FUZZSECRETFUZZSECRETFUZZSE";

class page : public kivo::bridgePage {
 public:
  int windowID() override { return 1; }
  const std::string& secret() override { return kSecret; }
  bool untrusted() override { return untrusted_; }
  bool trusted() override { return true; }
  bool isOpen() override { return true; }
  void evalScript(const std::string& script) override {
    if (script.rfind("__kivo.receive([", 0) != 0) abort();
  }
  void post(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  bool untrusted_ = false;
  std::deque<std::function<void()>> queue;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = [] {
    kivo::Bind(std::make_shared<fuzzsvc::Svc>());
    return true;
  }();
  (void)bound;
  if (size == 0) return 0;
  auto p = std::make_shared<page>();
  auto bridge = std::make_shared<kivo::pageBridge>(p);
  bridge->resetPage(kivo::Context::Background());
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      p->untrusted_ = true;
      bridge->handleMessage(kSecret + std::string(text));
      break;
    case 1:
      // Calls would start tasks; the call path is case 2.
      if (text.substr(0, 12) != R"({"t":"call",)")
        bridge->handleMessage(kSecret + std::string(text));
      break;
    case 2:
      bridge->runCallHere(text);
      break;
    default:
      bridge->handleMessage(text);  // without the secret first: ignored
      break;
  }
  while (!p->queue.empty()) {
    auto fn = std::move(p->queue.front());
    p->queue.pop_front();
    fn();
  }
  if (bridge->callsInFlight() != 0) abort();
  return 0;
}
