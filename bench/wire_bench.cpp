// Encoding a window creation with the core's record and decoding it with the
// host's, each beside a plain copy of the same bytes into a fresh buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "KivoHost/Wire/Calls.h"
#include "bench/paired.h"
#include "kivo/internal/mobile/wire/catalogue.h"

namespace {

namespace wire = kivo::mobile::wire;

wire::CreateWindow Sample() {
  wire::CreateWindow c;
  c.ID = 3;
  c.Background = 0x000000FF;
  c.HasBackground = true;
  c.Schemes = {"kivo", "https", "blob"};
  c.Scripts = {"window.__KIVO_CONFIG__ = {\"platform\":\"ios\",\"version\":\"1.4.2\"};",
               "(function(){ /* bridge */ window.kivo = window.kivo || {}; })();"};
  c.ScriptFlags = {"start", "end"};
  c.UserAgent = "";
  c.UserAgentSuffix = "Vantoro/1.4.2";
  c.Inspectable = true;
  c.Autoplay = true;
  c.SwipeNavigation = true;
  c.ViewType = "";
  c.ViewArgs = "";
  return c;
}

// The floor of both: copying the same bytes into a fresh buffer.
void copyFresh(const std::vector<uint8_t>& src) {
  std::vector<uint8_t> dst(src.size());
  std::memcpy(dst.data(), src.data(), src.size());
  benchmark::DoNotOptimize(dst.data());
}

constexpr int kBatch = 16;

void BM_EncodeCreateWindow(benchmark::State& state) {
  const wire::CreateWindow c = Sample();
  wire::Writer sample;
  c.Encode(sample);
  kivo::bench::Alternate(
      state,
      [&] {
        wire::Writer w;  // one Writer per call, as the transport does
        c.Encode(w);
        benchmark::DoNotOptimize(w.Buf.data());
      },
      [&] { copyFresh(sample.Buf); }, kBatch);
  state.counters["bytes"] = static_cast<double>(sample.Buf.size());
}
KIVO_PAIRED_BENCHMARK(BM_EncodeCreateWindow);

void BM_DecodeCreateWindow(benchmark::State& state) {
  wire::Writer w;
  Sample().Encode(w);
  kivo::bench::Alternate(
      state,
      [&] {
        KivoHost::WireReader r(w.Buf);
        r.uvarint();  // the opcode, as the dispatch reads it
        auto call = KivoHost::CreateWindowCall::decode(r);
        benchmark::DoNotOptimize(call.scripts.data());
      },
      [&] { copyFresh(w.Buf); }, kBatch);
}
KIVO_PAIRED_BENCHMARK(BM_DecodeCreateWindow);

}  // namespace

BENCHMARK_MAIN();
