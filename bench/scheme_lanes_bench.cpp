// 1,000 requests of one window handed to the core at once on the main
// thread (served on the task pool, a few at a time, the rest waiting their
// turn), beside the same 1,000 served one after another on one thread. Each
// handler writes 4 KiB; a step ends when every responder has finished.
//
// Counters besides the paired times: the process's threads before the
// first step ("threads_before") and the most seen while requests were in
// flight ("threads_peak"), sampled from inside the handlers; with one task
// per request the peak would be near a thousand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "kivo/scheme/scheme_testing.h"

namespace kivo {
namespace {

constexpr int kRequests = 1000;

size_t processThreads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n++;
  return n;
}

std::vector<std::shared_ptr<platform::SchemeRequest>> makeRequests(
    std::vector<std::shared_ptr<schemetest::Responder>>& out) {
  std::vector<std::shared_ptr<platform::SchemeRequest>> reqs;
  out.clear();
  for (int i = 0; i < kRequests; i++) {
    auto req = std::make_shared<platform::SchemeRequest>();
    req->Context = Context::Background();
    req->Method = "GET";
    req->URL = "kivo://localhost/r" + std::to_string(i);
    auto r = std::make_shared<schemetest::Responder>();
    r->keep = false;
    req->Responder = r;
    out.push_back(r);
    reqs.push_back(req);
  }
  return reqs;
}

bool allFinished(std::vector<std::shared_ptr<schemetest::Responder>>& rs) {
  bool ok = true;
  for (auto& r : rs) ok = r->wait().calls.back() == "Finish" && ok;
  return ok;
}

void BM_ThousandConcurrentRequests(benchmark::State& state) {
  schemetest::Running app;
  auto window = std::make_shared<schemetest::Window>();
  const std::string body(4096, 'b');
  std::atomic<int> served{0};
  std::atomic<size_t> peak{0};
  http::Handler handler = [&](http::ResponseWriter& w, const http::Request&) {
    if (served.fetch_add(1) % 50 == 0) {
      size_t now = processThreads();
      size_t was = peak.load();
      while (now > was && !peak.compare_exchange_weak(was, now)) {
      }
    }
    (void)w.Write(body);
  };
  registerSchemeHandler("kivo", handler);
  const size_t before = processThreads();
  bool wrong = false;
  std::vector<std::shared_ptr<schemetest::Responder>> responders;
  bench::Alternate(
      state,
      [&] {
        auto reqs = makeRequests(responders);
        app.onMainThread([&] {
          for (auto& r : reqs) serveSchemeRequest(window, r);
        });
        if (!allFinished(responders)) wrong = true;
      },
      [&] {
        auto reqs = makeRequests(responders);
        for (auto& r : reqs) serveScheme(window, handler, r);
        if (!allFinished(responders)) wrong = true;
      });
  protocolState().reset();
  if (wrong) state.SkipWithError("a request did not finish");
  state.counters["threads_before"] = static_cast<double>(before);
  state.counters["threads_peak"] = static_cast<double>(peak.load());
  state.counters["requests"] = kRequests;
}
KIVO_PAIRED_BENCHMARK(BM_ThousandConcurrentRequests)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
