// Handing a task to the pool and waiting for it to run, beside starting a
// std::thread for the same function and joining it: the cost each page call
// and scheme request would pay per task.
#include <benchmark/benchmark.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "kivo/base/slot.h"
#include "kivo/base/task.h"

namespace {

void BM_GoHandOffVsThreadStart(benchmark::State& state) {
  kivo::TaskPool pool(std::chrono::seconds(10));
  // Shared with the tasks: the last put may still be waking this thread.
  auto done = std::make_shared<kivo::Slot<int>>();
  int n = 0;
  kivo::bench::Alternate(
      state,
      [&] {
        pool.Go([&n, done] { done->put(++n); });
        benchmark::DoNotOptimize(done->take());
      },
      [&] {
        std::thread t([&n, done] { done->put(++n); });
        benchmark::DoNotOptimize(done->take());
        t.join();
      });
  // A hand-off can come before the last task's thread is idle again: the
  // threads the pool needed for all of them.
  state.counters["pool_threads"] = static_cast<double>(pool.threads());
}
KIVO_PAIRED_BENCHMARK(BM_GoHandOffVsThreadStart);

// A burst, as a page looping calls makes: 64 tasks handed over at once and
// waited for together, beside 64 thread starts and joins.
void BM_GoBurstVsThreadStarts(benchmark::State& state) {
  constexpr int kBurst = 64;
  kivo::TaskPool pool(std::chrono::seconds(10));
  std::atomic<int> ran{0};
  kivo::bench::Alternate(
      state,
      [&] {
        std::latch done(kBurst);
        for (int i = 0; i < kBurst; i++) {
          pool.Go([&] {
            ran++;
            done.count_down();
          });
        }
        done.wait();
      },
      [&] {
        std::vector<std::thread> threads;
        threads.reserve(kBurst);
        for (int i = 0; i < kBurst; i++) threads.emplace_back([&] { ran++; });
        for (auto& t : threads) t.join();
      });
  state.counters["pool_threads"] = static_cast<double>(pool.threads());
  benchmark::DoNotOptimize(ran.load());
}
KIVO_PAIRED_BENCHMARK(BM_GoBurstVsThreadStarts);

}  // namespace

BENCHMARK_MAIN();
