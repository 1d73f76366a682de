// Event intake of the mobile backend: a waiting event's round trip from the
// host's main thread to the core's loop and back, beside a condition-variable
// ping-pong; and 100,000 events that do not wait, beside a mutex-guarded
// queue drained by a consumer thread.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/platform/counting_handler.h"

namespace {

namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;
namespace platform = kivo::platform;

// Answers Theme and AppInfo with empty replies and performs every drain at
// once on the posting thread.
class InlineHost : public mobile::host {
 public:
  mobile::Reply call(wire::ByteView) override { return wire::ByteVec{}; }
  void post() override { mobile::Backend::Current()->t->drain(); }
  mobile::Reply callHere(wire::ByteView m) override { return call(m); }
};

using Quiet = platform::testing::CountingAppHandler;

// One backend for the process, its loop on a core thread.
mobile::Backend& backend() {
  static mobile::Backend* b = [] {
    static InlineHost h;
    mobile::setTheHost(&h);
    auto* keep = new std::shared_ptr<mobile::Backend>(mobile::Backend::New());
    std::thread([b = keep->get()] {
      b->Init(std::make_shared<Quiet>(), {});
      b->Run();
    }).detach();
    return keep->get();
  }();
  return *b;
}

const wire::ByteVec backPressed = {23, 10};  // an unknown window: default reply
const wire::ByteVec loadFinished = {30, 10};

void BM_WaitingEventRoundTrip(benchmark::State& state) {
  backend();
  for (auto _ : state) {
    mobile::Reply r = mobile::deliver(backPressed, true);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_WaitingEventRoundTrip)->UseRealTime();

void BM_BaselineCondvarPingPong(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  int turn = 0;  // 1: request out, 2: answered, -1: stop
  std::thread peer([&] {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return turn == 1 || turn == -1; });
      if (turn == -1) return;
      turn = 2;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mu);
    turn = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return turn == 2; });
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    turn = -1;
  }
  cv.notify_all();
  peer.join();
}
BENCHMARK(BM_BaselineCondvarPingPong)->UseRealTime();

constexpr int kEvents = 100000;

void BM_Deliver100kNonWaiting(benchmark::State& state) {
  backend();
  for (auto _ : state) {
    for (int i = 0; i < kEvents; i++) mobile::deliver(loadFinished, false);
    mobile::deliver(backPressed, true);  // handled in order: all are done now
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Deliver100kNonWaiting)->UseRealTime();

void BM_BaselineMutexQueue100k(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv, doneCv;
  std::deque<std::vector<uint8_t>> q;
  long handled = 0, target = 0;
  bool stop = false;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return stop || !q.empty(); });
      if (stop) return;
      while (!q.empty()) {
        auto m = std::move(q.front());
        q.pop_front();
        lock.unlock();
        benchmark::DoNotOptimize(m.data());
        lock.lock();
        if (++handled == target) doneCv.notify_all();
      }
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mu);
      target += kEvents;
    }
    for (int i = 0; i < kEvents; i++) {
      std::vector<uint8_t> copy(loadFinished.begin(), loadFinished.end());
      {
        std::lock_guard<std::mutex> lock(mu);
        q.push_back(std::move(copy));
      }
      cv.notify_one();
    }
    std::unique_lock<std::mutex> lock(mu);
    doneCv.wait(lock, [&] { return handled == target; });
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  cv.notify_all();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BaselineMutexQueue100k)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
