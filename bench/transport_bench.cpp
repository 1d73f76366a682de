// A burst of calls that do not wait, queued by a core task and performed by
// one drain, beside a mutex-guarded vector append and pop of the same count.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "kivo/internal/mobile/transport.h"

namespace {

using kivo::mobile::Reply;
using kivo::mobile::transport;
namespace wire = kivo::mobile::wire;

class NullHost : public kivo::mobile::host {
 public:
  Reply call(wire::ByteView msg) override {
    bytes += msg.size();
    return std::nullopt;
  }
  void post() override { ++posts; }
  Reply callHere(wire::ByteView msg) override { return call(msg); }
  size_t bytes = 0;
  int posts = 0;
};

struct SetTitle {
  int64_t ID;
  const char* Title;
  void Encode(wire::Writer& w) const {
    w.Op(11);
    w.Int(ID);
    w.String(Title);
  }
  bool Wait() const { return false; }
};

constexpr int kBurst = 10000;

void BM_BurstSendAndDrain(benchmark::State& state) {
  NullHost h;
  transport t(&h);
  for (auto _ : state) {
    for (int i = 0; i < kBurst; i++) t.call(SetTitle{i, "A window title"});
    t.drain();
  }
  if (h.posts != static_cast<int>(state.iterations()))
    state.SkipWithError("not one post per burst");
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_BurstSendAndDrain);

void BM_BaselineMutexVector(benchmark::State& state) {
  std::mutex mu;
  std::vector<std::vector<uint8_t>> q;
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; i++) {
      wire::Writer w;
      SetTitle{i, "A window title"}.Encode(w);
      std::lock_guard<std::mutex> lock(mu);
      q.push_back(std::move(w.Buf));
    }
    for (;;) {
      std::vector<uint8_t> m;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (q.empty()) break;
        m = std::move(q.back());
        q.pop_back();
      }
      bytes += m.size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_BaselineMutexVector);

}  // namespace

BENCHMARK_MAIN();
