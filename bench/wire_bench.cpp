// Encoding and decoding a message the size of a window creation, beside a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/internal/mobile/wire/codec.h"

namespace {

using kivo::mobile::wire::Reader;
using kivo::mobile::wire::Writer;

const std::vector<std::string> kSchemes = {"kivo", "https", "blob"};
const std::vector<std::string> kScripts = {
    "window.__KIVO_CONFIG__ = {\"platform\":\"ios\",\"version\":\"1.4.2\"};",
    "(function(){ /* bridge */ window.kivo = window.kivo || {}; })();"};

// Seventeen fields in the shape of a window creation: numbers, flags, a
// colour, the address, the title and two lists of strings.
void encode(Writer& w) {
  w.Op(7);
  w.Int(3);                                        // ID
  w.String("https://app.example.com/start?x=1");   // URL
  w.String("Vantoro");                             // Title
  w.Bool(true);                                    // HasBackground
  w.Int(0x000000FF);                               // Background
  w.Bool(false);                                   // Transparent
  w.Int(1);                                        // Style
  w.Strings(kSchemes);                             // Schemes
  w.Strings(kScripts);                             // Scripts
  w.String("Mozilla/5.0 (iPhone) Vantoro/1.4.2");  // UserAgent
  w.Bool(true);                                    // Inspectable
  w.Int(0);                                        // Parent
  w.Float(1.0);                                    // Zoom
  w.Bool(false);                                   // Hidden
  w.String("");                                    // Stack
  w.Int(42);                                       // Tab
  w.Bool(true);                                    // BackGesture
}

struct Decoded {
  int64_t id, background, style, parent, tab;
  std::string url, title, ua, stack;
  bool hasBackground, transparent, inspectable, hidden, back;
  std::vector<std::string> schemes, scripts;
  double zoom;
};

void decode(Reader& r, Decoded& d) {
  r.Uvarint();
  d.id = r.Int();
  d.url = r.String();
  d.title = r.String();
  d.hasBackground = r.Bool();
  d.background = r.Int();
  d.transparent = r.Bool();
  d.style = r.Int();
  d.schemes = r.Strings();
  d.scripts = r.Strings();
  d.ua = r.String();
  d.inspectable = r.Bool();
  d.parent = r.Int();
  d.zoom = r.Float();
  d.hidden = r.Bool();
  d.stack = r.String();
  d.tab = r.Int();
  d.back = r.Bool();
}

void BM_EncodeCreateWindow(benchmark::State& state) {
  for (auto _ : state) {
    Writer w;  // one Writer per call, as the transport does
    encode(w);
    benchmark::DoNotOptimize(w.Buf.data());
  }
}
BENCHMARK(BM_EncodeCreateWindow);

void BM_DecodeCreateWindow(benchmark::State& state) {
  Writer w;
  encode(w);
  for (auto _ : state) {
    Reader r(w.Buf);
    Decoded d;
    decode(r, d);
    benchmark::DoNotOptimize(d);
    if (!r.Err.ok()) state.SkipWithError("decode failed");
  }
}
BENCHMARK(BM_DecodeCreateWindow);

void BM_BaselineMemcpy(benchmark::State& state) {
  Writer w;
  encode(w);
  std::vector<uint8_t> dst(w.Buf.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), w.Buf.data(), w.Buf.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(w.Buf.size());
}
BENCHMARK(BM_BaselineMemcpy);

}  // namespace

BENCHMARK_MAIN();
