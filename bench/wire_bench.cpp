// Encoding a window creation with the core's record and decoding it with the
// host's, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "KivoHost/Wire/Calls.h"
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

void BM_EncodeCreateWindow(benchmark::State& state) {
  const wire::CreateWindow c = Sample();
  for (auto _ : state) {
    wire::Writer w;  // one Writer per call, as the transport does
    c.Encode(w);
    benchmark::DoNotOptimize(w.Buf.data());
  }
}
BENCHMARK(BM_EncodeCreateWindow);

void BM_DecodeCreateWindow(benchmark::State& state) {
  wire::Writer w;
  Sample().Encode(w);
  for (auto _ : state) {
    KivoHost::WireReader r(w.Buf);
    r.uvarint();  // the opcode, as the dispatch reads it
    auto call = KivoHost::CreateWindowCall::decode(r);
    benchmark::DoNotOptimize(call.scripts.data());
  }
}
BENCHMARK(BM_DecodeCreateWindow);

// The floor: copying the same bytes into a fresh buffer.
void BM_BaselineMemcpy(benchmark::State& state) {
  wire::Writer w;
  Sample().Encode(w);
  const std::vector<uint8_t>& src = w.Buf;
  for (auto _ : state) {
    std::vector<uint8_t> dst(src.size());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["bytes"] = static_cast<double>(src.size());
}
BENCHMARK(BM_BaselineMemcpy);

// The same copy into a buffer that already exists.
void BM_BaselineMemcpyInPlace(benchmark::State& state) {
  wire::Writer w;
  Sample().Encode(w);
  std::vector<uint8_t> dst(w.Buf.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), w.Buf.data(), w.Buf.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BaselineMemcpyInPlace);

}  // namespace

BENCHMARK_MAIN();
