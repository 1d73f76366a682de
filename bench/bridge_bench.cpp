// One bound call through the bridge: the page's message decoded, the
// method found and run, its reply encoded and flushed as the receive
// script. The baseline, timed in the same loop (bench/paired.h), is the
// same method called directly plus one nlohmann parse and dump of the same
// message. And the decoding of one document message.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/paired.h"
#include "kivo/bind.h"
#include "kivo/bind/pagebridge.h"
#include "kivo/internal/bridge/doc_message.h"

namespace benchsvc {

struct Track {
  std::string title;
  std::string artist;
  int64_t ms = 0;
  std::vector<std::string> tags;
};
KIVO_RECORD(Track, KIVO_FIELD(title, "title"), KIVO_FIELD(artist, "artist,omitempty"),
            KIVO_FIELD(ms, "ms"), KIVO_FIELD(tags, "tags"));

struct Player {
  int64_t queued = 0;
  int64_t Enqueue(const kivo::CallContext&, Track t, bool front) {
    queued += static_cast<int64_t>(t.tags.size()) + (front ? 1 : 0);
    return queued;
  }
  bool SetFullscreen(const kivo::CallContext&, bool on) { return on; }
};
KIVO_SERVICE(Player, KIVO_METHOD(Enqueue, "track, front"), KIVO_METHOD(SetFullscreen, "on"));

}  // namespace benchsvc

namespace {

const std::string kSecret = "BENCHSECRETBENCHSECRETBENC";

class page : public kivo::bridgePage {
 public:
  int windowID() override { return 1; }
  const std::string& secret() override { return kSecret; }
  bool untrusted() override { return false; }
  bool trusted() override { return true; }
  bool isOpen() override { return true; }
  void evalScript(const std::string& script) override { bytes += script.size(); }
  void post(std::function<void()> fn) override { pending = std::move(fn); }
  std::function<void()> pending;
  size_t bytes = 0;
};

const char kEnqueue[] =
    R"({"t":"call","id":42,"k":"k1x9f0lq2m","m":"Player.Enqueue","a":[{"title":"Song of the )"
    R"(Day","artist":"The Band","ms":215000,"tags":["rock","live","1979"]},true]})";
const char kFullscreen[] =
    R"({"t":"call","id":7,"k":"k1x9f0lq2m","m":"Player.SetFullscreen","a":[true]})";

void run(benchmark::State& state, const char* json, bool enqueue) {
  static auto player = [] {
    auto p = std::make_shared<benchsvc::Player>();
    kivo::Bind(p);
    return p;
  }();
  auto pg = std::make_shared<page>();
  auto bridge = std::make_shared<kivo::pageBridge>(pg);
  bridge->resetPage(kivo::Context::Background());
  const std::string text = json;
  kivo::CallContext ctx;
  benchsvc::Track track{"Song of the Day", "The Band", 215000, {"rock", "live", "1979"}};

  kivo::bench::Alternate(
      state,
      [&] {
        bridge->runCallHere(text);
        auto flush = std::move(pg->pending);
        flush();
      },
      [&] {
        auto j = nlohmann::json::parse(text);
        int64_t r = enqueue ? player->Enqueue(ctx, track, true) : player->SetFullscreen(ctx, true);
        benchmark::DoNotOptimize(r);
        std::string out = j.dump();
        benchmark::DoNotOptimize(out.data());
      },
      64);
  if (pg->bytes == 0) state.SkipWithError("no reply was flushed");
}

void BM_BoundCallEnqueue(benchmark::State& state) { run(state, kEnqueue, true); }
void BM_BoundCallSetFullscreen(benchmark::State& state) { run(state, kFullscreen, false); }
KIVO_PAIRED_BENCHMARK(BM_BoundCallEnqueue);
KIVO_PAIRED_BENCHMARK(BM_BoundCallSetFullscreen);

// A document message as a right-click on a link posts it, decoded by the
// decoder a window's messages go through (the core's JSON rules, then each
// known key checked). Baseline: one nlohmann parse of the same text into a
// value, with no rule checked and no key read.
void BM_DocumentMessageDecode(benchmark::State& state) {
  const std::string text =
      R"({"t":"context-menu","x":412.5,"y":88,"s":"the selected words","l":"https://)"
      R"(example.test/track/42?from=list","lt":"Song of the Day","e":false})";
  size_t good = 0;
  kivo::bench::Alternate(
      state,
      [&] {
        auto m = kivo::decodeDocMessage(text);
        good += m.has_value();
        benchmark::DoNotOptimize(m);
      },
      [&] {
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
      },
      64);
  if (good == 0) state.SkipWithError("the message was refused");
}
KIVO_PAIRED_BENCHMARK(BM_DocumentMessageDecode);

}  // namespace

BENCHMARK_MAIN();
