// Event intake of the mobile backend: a waiting event's round trip from the
// host's main thread to the core's loop and back, beside a condition-variable
// round trip; and 100,000 events that do not wait, beside a mutex-guarded
// queue drained by a consumer thread.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/paired.h"
#include "kivo/base/fatal.h"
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
      if (kivo::Error err = b->Init(std::make_shared<Quiet>(), {})) kivo::Fatal(err.text());
      if (kivo::Error err = b->Run()) kivo::Fatal(err.text());
    }).detach();
    return keep->get();
  }();
  return *b;
}

const wire::ByteVec backPressed = {23, 10};  // an unknown window: default reply
const wire::ByteVec loadFinished = {30, 10};

void BM_WaitingEventRoundTrip(benchmark::State& state) {
  backend();
  kivo::bench::CondvarPingPong peer;
  kivo::bench::Alternate(
      state,
      [] {
        mobile::Reply r = mobile::deliver(backPressed, true);
        benchmark::DoNotOptimize(r);
      },
      [&] { peer.roundTrip(); });
}
KIVO_PAIRED_BENCHMARK(BM_WaitingEventRoundTrip);

constexpr int kEvents = 100000;

// A consumer thread draining a mutex-guarded queue, told when a whole burst
// has been handled.
class MutexQueue {
 public:
  MutexQueue()
      : consumer_([this] {
          std::unique_lock<std::mutex> lock(mu_);
          for (;;) {
            cv_.wait(lock, [&] { return stop_ || !q_.empty(); });
            if (stop_) return;
            while (!q_.empty()) {
              auto m = std::move(q_.front());
              q_.pop_front();
              lock.unlock();
              benchmark::DoNotOptimize(m.data());
              lock.lock();
              if (++handled_ == target_) doneCv_.notify_all();
            }
          }
        }) {}
  ~MutexQueue() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    consumer_.join();
  }

  void burst(int n, const wire::ByteVec& msg) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      target_ += n;
    }
    for (int i = 0; i < n; i++) {
      std::vector<uint8_t> copy(msg.begin(), msg.end());
      {
        std::lock_guard<std::mutex> lock(mu_);
        q_.push_back(std::move(copy));
      }
      cv_.notify_one();
    }
    std::unique_lock<std::mutex> lock(mu_);
    doneCv_.wait(lock, [&] { return handled_ == target_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_, doneCv_;
  std::deque<std::vector<uint8_t>> q_;
  long handled_ = 0, target_ = 0;
  bool stop_ = false;
  std::thread consumer_;
};

void BM_Deliver100kNonWaiting(benchmark::State& state) {
  backend();
  MutexQueue baseline;
  kivo::bench::Alternate(
      state,
      [] {
        for (int i = 0; i < kEvents; i++) mobile::deliver(loadFinished, false);
        mobile::deliver(backPressed, true);  // handled in order: all are done now
      },
      [&] { baseline.burst(kEvents, loadFinished); });
  state.SetItemsProcessed(state.iterations() * kEvents);
}
KIVO_PAIRED_BENCHMARK(BM_Deliver100kNonWaiting);

}  // namespace

BENCHMARK_MAIN();
