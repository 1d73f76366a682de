// A project figure beside its baseline, measured in the same loop.
//
// This machine switches between two wake-up speeds while a program runs (a
// condition-variable round trip takes about 13 us or about 80 us), so a
// project figure and a baseline measured one after the other can disagree
// by 2x. Alternate runs one project step and one baseline step in every
// iteration, times each on its own, and reports:
//   - the benchmark's time: the project step (manual timing);
//   - "project_ns", "baseline_ns": the mean of one operation of each;
//   - "ratio": project time over baseline time, the figure to compare.
// Register with KIVO_PAIRED_BENCHMARK so the manual time is the one shown.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#define KIVO_PAIRED_BENCHMARK(fn) BENCHMARK(fn)->UseManualTime()

namespace kivo::bench {

// `batch` runs each operation that many times in a row per step, for
// operations short enough that reading the clock would dominate them. The
// order alternates too (project first, then baseline first), so neither
// side always runs on the caches the other warmed.
template <class Project, class Baseline>
void Alternate(benchmark::State& state, Project&& project, Baseline&& baseline, int batch = 1) {
  using clock = std::chrono::steady_clock;
  clock::duration projectTotal{0}, baselineTotal{0};
  bool projectFirst = true;
  auto timed = [batch](auto& op) {
    auto t0 = clock::now();
    for (int i = 0; i < batch; i++) op();
    return clock::now() - t0;
  };
  for (auto _ : state) {
    clock::duration p, b;
    if (projectFirst) {
      p = timed(project);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      p = timed(project);
    }
    projectFirst = !projectFirst;
    projectTotal += p;
    baselineTotal += b;
    state.SetIterationTime(std::chrono::duration<double>(p).count());
  }
  double ops = static_cast<double>(state.iterations()) * batch;
  if (ops == 0) return;
  double pNs = std::chrono::duration<double, std::nano>(projectTotal).count();
  double bNs = std::chrono::duration<double, std::nano>(baselineTotal).count();
  state.counters["project_ns"] = pNs / ops;
  state.counters["baseline_ns"] = bNs / ops;
  state.counters["ratio"] = bNs > 0 ? pNs / bNs : 0;
}

// The baseline of every hop to another thread and back: one request to a
// peer thread over a mutex and a condition variable, and its answer.
class CondvarPingPong {
 public:
  CondvarPingPong()
      : peer_([this] {
          std::unique_lock<std::mutex> lock(mu_);
          for (;;) {
            cv_.wait(lock, [&] { return turn_ == 1 || turn_ == -1; });
            if (turn_ == -1) return;
            turn_ = 2;
            cv_.notify_all();
          }
        }) {}
  CondvarPingPong(const CondvarPingPong&) = delete;
  CondvarPingPong& operator=(const CondvarPingPong&) = delete;
  ~CondvarPingPong() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      turn_ = -1;
    }
    cv_.notify_all();
    peer_.join();
  }

  void roundTrip() {
    std::unique_lock<std::mutex> lock(mu_);
    turn_ = 1;
    cv_.notify_all();
    cv_.wait(lock, [&] { return turn_ == 2; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int turn_ = 0;  // 1: request out, 2: answered, -1: stop
  std::thread peer_;
};

}  // namespace kivo::bench
