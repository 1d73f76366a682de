// A 64 MiB embedded file served through the whole core side of the private
// scheme (the request handed over on the main thread, the serving task, the
// file server, the writer's 256 KiB chunks posted to the main thread, a
// responder that counts what it gets), beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/paired.h"
#include "kivo/app.h"
#include "kivo/embedded/scheme_bench_files.h"
#include "kivo/frontend.h"
#include "kivo/scheme/scheme_testing.h"

namespace kivo {
namespace {

void BM_ServeEmbedded64MiB(benchmark::State& state) {
  schemetest::Running app;
  SetFrontend(embedded::scheme_bench_files());
  auto window = std::make_shared<schemetest::Window>();
  Result<std::shared_ptr<const File>> blob = embedded::scheme_bench_files()->Open("blob.bin");
  if (!blob.ok()) {
    state.SkipWithError(blob.error().text().c_str());
    return;
  }
  std::span<const uint8_t> bytes = (*blob)->Contents();
  std::vector<uint8_t> copy(bytes.size());
  size_t served = 0;
  bool wrong = false;
  bench::Alternate(
      state,
      [&] {
        auto responder = std::make_shared<schemetest::Responder>();
        responder->keep = false;
        schemetest::Answer a = app.serve(window, "GET", "kivo://localhost/blob.bin", {}, responder);
        // 256 chunks of 256 KiB between the head and the end.
        if (a.status != 200 || a.calls.size() != 258 || a.calls.back() != "Finish") wrong = true;
        served += bytes.size();
      },
      [&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
  if (wrong) state.SkipWithError("the response was not 200 with 256 chunks");
  state.SetBytesProcessed(static_cast<int64_t>(served));
  double mb = static_cast<double>(bytes.size()) / 1e6;
  state.counters["project_MBps"] = mb / (state.counters["project_ns"] / 1e9);
  state.counters["baseline_MBps"] = mb / (state.counters["baseline_ns"] / 1e9);
}
KIVO_PAIRED_BENCHMARK(BM_ServeEmbedded64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
