// The costs every notification and every hop to the main thread pay: firing
// a listener list, beside calling the same functions from a plain vector;
// and onMain from another task over a running main loop, beside a
// condition-variable round trip to a peer thread.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench/paired.h"
#include "kivo/app.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

void BM_FireListeners(benchmark::State& state) {
  listeners<void(QuitEvent&)> list;
  std::vector<std::function<void(QuitEvent&)>> plain;
  int calls = 0;
  for (int i = 0; i < state.range(0); ++i) {
    list.add([&](QuitEvent&) { calls++; });
    plain.push_back([&](QuitEvent&) { calls++; });
  }
  bench::Alternate(
      state,
      [&] {
        QuitEvent ev;
        fire1(list, ev);
        benchmark::DoNotOptimize(ev);
      },
      [&] {
        QuitEvent ev;
        for (auto& fn : plain) fn(ev);
        benchmark::DoNotOptimize(ev);
      },
      64);
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations() * 64 * state.range(0));
}
KIVO_PAIRED_BENCHMARK(BM_FireListeners)->Arg(1)->Arg(8)->Arg(64);

// One round trip: post, Signal, Dispatch on the main thread, completion.
void BM_OnMainRoundTrip(benchmark::State& state) {
  auto b = apptest::FreshApp();
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  apptest::AppThread run;
  started.take();
  int n = 0;
  {
    bench::CondvarPingPong peer;
    bench::Alternate(
        state, [&] { onMain([&] { n++; }); }, [&] { peer.roundTrip(); });
  }
  App.Quit();
  if (Error err = run.wait()) state.SkipWithError(err.text().c_str());
  state.SetItemsProcessed(n);
}
KIVO_PAIRED_BENCHMARK(BM_OnMainRoundTrip);

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
