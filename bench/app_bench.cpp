// The costs every notification and every hop to the main thread pay:
// firing a listener list, and onMain from another task over a running
// main loop.
#include <benchmark/benchmark.h>

#include "kivo/app.h"
#include "kivo/mainloop.h"
#include "kivo/test_backend.h"

namespace kivo {
namespace {

void BM_FireListeners(benchmark::State& state) {
  listeners<void(QuitEvent&)> list;
  int calls = 0;
  for (int i = 0; i < state.range(0); ++i) list.add([&](QuitEvent&) { calls++; });
  for (auto _ : state) {
    QuitEvent ev;
    fire1(list, ev);
    benchmark::DoNotOptimize(ev);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FireListeners)->Arg(1)->Arg(8)->Arg(64);

// One round trip: post, Signal, Dispatch on the main thread, completion.
void BM_OnMainRoundTrip(benchmark::State& state) {
  auto b = apptest::FreshApp();
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  apptest::AppThread run;
  started.take();
  int n = 0;
  for (auto _ : state) onMain([&] { n++; });
  App.Quit();
  run.wait();
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_OnMainRoundTrip)->UseRealTime();

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
