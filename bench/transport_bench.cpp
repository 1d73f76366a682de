// A burst of calls that do not wait, queued by a core task and performed by
// one kivo_drain through the host's C table, as the host does; beside a
// mutex-guarded vector append and pop of the same encoded records.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "bench/paired.h"
#include "kivo/boundary.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/host.h"
#include "kivo/internal/mobile/wire/catalogue.h"

namespace {

namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;

// What the host's table saw.
size_t hostBytes = 0;
long hostPosts = 0;

void tableCall(const unsigned char*, long len, unsigned char** out, unsigned long* outLen) {
  hostBytes += static_cast<size_t>(len);
  *out = nullptr;  // no reply: SetTitle does not wait
  *outLen = 0;
}
void tablePost() { ++hostPosts; }
void tableLog(int, const unsigned char*, long) {}

// The core behind the C table, without kivo_start's output relay (which
// would swallow the benchmark's own report).
mobile::Backend& core() {
  static mobile::Backend* b = [] {
    static const kivo_host_table table{tableCall, tablePost, tableLog};
    static mobile::cHost host;
    kivo_set_host(&table);
    mobile::setTheHost(&host);
    return (new std::shared_ptr<mobile::Backend>(mobile::Backend::New()))->get();
  }();
  return *b;
}

constexpr int kBurst = 10000;

wire::SetTitle title(int i) {
  wire::SetTitle m;
  m.ID = i;
  m.Title = "A window title";
  return m;
}

void BM_BurstSendAndDrain(benchmark::State& state) {
  mobile::transport& t = *core().t;
  long postsBefore = hostPosts;
  size_t bytesBefore = hostBytes;
  std::mutex mu;
  std::vector<std::vector<uint8_t>> q;
  size_t bytes = 0;
  kivo::bench::Alternate(
      state,
      [&] {
        for (int i = 0; i < kBurst; i++) t.call(title(i));
        kivo_drain();
      },
      [&] {
        for (int i = 0; i < kBurst; i++) {
          wire::Writer w;
          title(i).Encode(w);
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
      });
  benchmark::DoNotOptimize(bytes);
  if (hostPosts - postsBefore != static_cast<long>(state.iterations()))
    state.SkipWithError("not one post per burst");
  if (hostBytes - bytesBefore != bytes) state.SkipWithError("the host did not get every call");
  state.SetItemsProcessed(state.iterations() * kBurst);
}
KIVO_PAIRED_BENCHMARK(BM_BurstSendAndDrain);

}  // namespace

BENCHMARK_MAIN();
