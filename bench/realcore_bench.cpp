// The real core and the real host over the real engine, in one process as
// the product runs them (the host's AppDelegate starts the core, whose
// product main binds an object and opens a window on kivo://localhost/).
//
// - A bound call round trip: the page's kivo.call("Bench.Echo") through the
//   "kivo" handler, the host, the boundary, the core's bridge, the bound
//   method on a task, the reply's Eval and back into the page's promise;
//   beside a raw engine echo (a plain script message handler answering with
//   evaluate_javascript). One step is 100 calls one after the other.
// - A burst of 10,000 bound calls made at once beside 10,000 raw echoes.
// - 64 MiB fetched by the page from the core's frontend server (the file
//   server, the core's scheme serving, SchemeData chunks, the host's scheme
//   handler) beside the same bytes from an in-memory stream registered with
//   the engine directly; loopback HTTP's figure is printed as the reference.
// Needs a display (xvfb-run -a build/bench/realcore_bench).
#include <gio/gio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "bench/paired.h"
#include "bench/peer_bridges.h"
#include "bench/raw_engine.h"
#include "kivo/frontend.h"
#include "kivo/kivo.h"

namespace bench_service {

// The bound object: answers with what it was given.
struct Bench {
  std::string Echo(std::string s) { return s; }
};
KIVO_SERVICE(Bench, KIVO_METHOD(Echo, "s"));

}  // namespace bench_service

namespace {

using namespace KivoHost;

constexpr size_t kSize = kivo::bench::kPayloadSize;

// The page's side of both echoes: `one()` is one round trip, whatever
// carries it. A burst makes n calls at once and resolves with the number
// that failed and the number `one` had to make again, as "failed retried".
constexpr const char* kEcho =
    "window.retried = 0;"
    "window.loop = async (n) => { for (let i = 0; i < n; i++) await one(); };"
    "window.burst = (n) => { const all = []; window.retried = 0;"
    "  for (let i = 0; i < n; i++) all.push(one());"
    "  return Promise.allSettled(all).then(rs => rs.filter(r => r.status !== 'fulfilled'"
    "    || r.value !== 'e').length + ' ' + window.retried); };";

// The core's page: bound calls through the bridge, and fetches.
std::string corePage() {
  return std::string(
             "<!doctype html><script>"
             // A call past the core's limit of calls in flight is refused
             // with "too many calls in flight"; the page makes it again, as
             // the error asks, so every call of a burst is a bound call.
             "window.one = () => window.kivo.call('Bench.Echo', 'e').catch(e => {"
             "  if (!String(e && e.message).includes('too many calls in flight')) throw e;"
             "  window.retried++; return one(); });") +
         kEcho +
         "window.get = (u) => fetch(u, {cache: 'no-store'}).then(r => r.arrayBuffer())"
         ".then(b => b.byteLength);</script>";
}

// The payload as the frontend's file (the file system keeps its own copy).
std::string payloadText() {
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(kivo::bench::Payload(), &size));
  return std::string(data, size);
}

void ProductMain() {
  kivo::SetFrontend(kivo::MemoryFS({{"index.html", corePage()}, {"big.bin", payloadText()}}));
  kivo::Bind(std::make_shared<bench_service::Bench>());
  kivo::App.WhenReady([] {
    kivo::WindowOptions o;
    o.URL = "kivo://localhost/";
    (void)kivo::NewWindow(o);
  });
  kivo::Error err = kivo::App.Run();
  if (err) std::fprintf(stderr, "realcore_bench: %s\n", err.text().c_str());
}

// Writes straight to a descriptor. The core points descriptors 1 and 2 at
// its log relay once it starts, and the relay could still hold the last
// lines when the program ends: the report and the errors go to copies of
// the descriptors taken before.
class DescriptorBuf : public std::streambuf {
 public:
  explicit DescriptorBuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize done = 0; done < n;) {
      ssize_t w = write(fd_, s + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return done;
      done += w;
    }
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  int fd_;
};

int savedOut = -1, savedErr = -1;

[[noreturn]] void die(const std::string& why) {
  std::string line = "realcore_bench: " + why + "\n";
  if (write(savedErr >= 0 ? savedErr : 2, line.data(), line.size()) < 0) {
  }
  _exit(1);
}

struct Rig {
  Rig() : app(options()) {
    if (!WebKitGTKApplication::available()) die("no display: run under xvfb-run -a");
    // The raw side of the fetch: the same bytes from memory, served by the
    // engine itself.
    kivo::bench::RegisterRawScheme(WebKitGTKWebView::context());
    // The peer designs' pages: message + script reply, fetch to a custom
    // scheme (its "ipc" scheme registered here, before any page loads).
    messageView = kivo::bench::MessageBridgeView(WebKitGTKWebView::context(), kEcho);
    schemeView = kivo::bench::SchemeBridgeView(WebKitGTKWebView::context(), kEcho);

    // The product's way in: the delegate starts the core at launch, the
    // core opens its window once the scene is active.
    kivo::SetProductMain(ProductMain);
    // KIVO_TRACE=1 prints every call and event at the boundary, as the
    // product's entry does.
    if (const char* t = std::getenv("KIVO_TRACE"); t && *t && std::string(t) != "0") {
      CoreLink::setTrace([](const std::string& line) {
        std::string out = "trace: " + line + "\n";
        if (write(savedErr, out.data(), out.size()) < 0) {
        }
      });
    }
    if (!app.launch(std::make_shared<KivoHost::AppDelegate>())) die("the launch failed");
    scene = app.connectScene();
    app.activate(scene);
    bool shown = app.runUntil(
        [&] {
          coreView = findCoreView();
          return coreView && !webkit_web_view_is_loading(coreView) &&
                 std::string(webkit_web_view_get_uri(coreView) ? webkit_web_view_get_uri(coreView)
                                                               : "") == "kivo://localhost/";
        },
        120);
    if (!shown)
      die(std::string("the core's window did not load kivo://localhost/: ") +
          (coreView && webkit_web_view_get_uri(coreView) ? webkit_web_view_get_uri(coreView)
                                                         : "no view"));
    if (run(coreView, "return typeof window.kivo;") != "object") die("the page has no bridge");
    if (run(coreView, "return await one();") != "e") die("the bound call did not answer");

    // The raw side of the echo: a view of the engine's own answering each
    // message with evaluate_javascript. Answers come in order, so a queue of
    // resolvers pairs them up.
    std::string raw = std::string(
                          "<script>const waiting = [];"
                          "window.pong = (v) => waiting.shift()(v);"
                          "window.one = () => new Promise(r => { waiting.push(r);"
                          "  window.webkit.messageHandlers.raw.postMessage('e'); });") +
                      kEcho + "</script>";
    rawView = kivo::bench::RawEchoView(WebKitGTKWebView::context(), "pong('e')", raw);
    if (!app.runUntil([&] { return !webkit_web_view_is_loading(rawView); }, 60))
      die("the raw page did not load");
    if (run(rawView, "return await one();") != "e") die("the raw echo did not answer");
    for (WebKitWebView* peer : {messageView, schemeView}) {
      if (!app.runUntil([&] { return !webkit_web_view_is_loading(peer); }, 60))
        die("a peer design's page did not load");
      if (run(peer, "return await one();") != "e") die("a peer design's echo did not answer");
    }
  }

  static WebKitGTKOptions options() {
    WebKitGTKOptions o;
    o.ephemeral = true;
    return o;
  }

  static WebKitWebView* findCoreView() {
    auto host = Host::shared();
    if (!host) return nullptr;
    for (const auto& [id, w] : host->windows) {
      auto web = std::dynamic_pointer_cast<WebWindow>(w);
      if (!web) continue;
      if (auto v = std::dynamic_pointer_cast<WebKitGTKWebView>(web->webView)) return v->engine();
    }
    return nullptr;
  }

  // Runs `body` as an async function in `view`; its value as text (numbers
  // as integers), or the run ends with the error.
  std::string run(WebKitWebView* view, const std::string& body) {
    struct Out {
      bool done = false;
      std::string value;
    } out;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* o, GAsyncResult* r, gpointer p) {
          GError* e = nullptr;
          JSCValue* v =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(o), r, &e);
          if (e) die(e->message);
          auto* out = static_cast<Out*>(p);
          if (v && jsc_value_is_number(v)) {
            out->value = std::to_string(static_cast<int64_t>(jsc_value_to_double(v)));
          } else if (v && !jsc_value_is_undefined(v)) {
            char* s = jsc_value_to_string(v);
            out->value = s ? s : "";
            g_free(s);
          }
          if (v) g_object_unref(v);
          out->done = true;
        },
        &out);
    if (!app.runUntil([&] { return out.done; }, 300)) die("no answer to " + body);
    return out.value;
  }

  // One burst; returns the calls the page had to make again.
  int64_t burst(WebKitWebView* view) {
    std::string got = run(view, "return await burst(10000);");
    size_t space = got.find(' ');
    if (space == std::string::npos || got.substr(0, space) != "0")
      die(got.substr(0, space) + " of a burst's 10000 calls failed");
    return std::stoll(got.substr(space + 1));
  }

  void fetch(const std::string& url) {
    std::string got = run(coreView, "return await get('" + url + "');");
    if (got != std::to_string(kSize)) die("fetched " + got + " bytes of " + url);
  }

  WebKitGTKApplication app;
  std::shared_ptr<WindowScene> scene;
  WebKitWebView* coreView = nullptr;
  WebKitWebView* rawView = nullptr;
  WebKitWebView* messageView = nullptr;  // message + script reply
  WebKitWebView* schemeView = nullptr;   // fetch to a custom scheme
};

Rig& rig() {
  static Rig* r = new Rig();
  return *r;
}

// The bytes, and the project's throughput over the baseline's (the inverse
// of the time ratio), the figure the scheme pairs are judged by.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  double ratio = state.counters["ratio"];
  if (ratio > 0) state.counters["throughput_ratio"] = 1 / ratio;
}

// The machine's wake-up speed at the time: a bound call crosses threads
// three times (host, core, task, host: the task hands its answer to the
// host's queue itself), a raw echo not at all, so the round trip ratio
// follows this figure.
double condvarRoundTripNs() {
  kivo::bench::CondvarPingPong p;
  constexpr int n = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) p.roundTrip();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         n;
}

void BM_BoundCallRoundTripsVsRawEcho(benchmark::State& state) {
  auto& r = rig();
  double before = condvarRoundTripNs();
  kivo::bench::Alternate(
      state, [&] { r.run(r.coreView, "await loop(100);"); },
      [&] { r.run(r.rawView, "await loop(100);"); });
  state.counters["trips_per_step"] = 100;
  state.counters["condvar_rt_ns"] = (before + condvarRoundTripNs()) / 2;
}

void BM_BoundCallBurstVsRawEcho(benchmark::State& state) {
  auto& r = rig();
  int64_t retried = 0;
  kivo::bench::Alternate(
      state, [&] { retried += r.burst(r.coreView); }, [&] { r.burst(r.rawView); });
  // The calls refused for the limit of calls in flight and made again.
  if (state.iterations() > 0)
    state.counters["retried_per_burst"] =
        static_cast<double>(retried) / static_cast<double>(state.iterations());
}

// The bound call beside the peer designs, each in its own page of the same
// engine and process: 100 sequential calls, and 10,000 at once.
void BM_BoundCallRoundTripsVsMessageBridge(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.run(r.coreView, "await loop(100);"); },
      [&] { r.run(r.messageView, "await loop(100);"); });
  state.counters["trips_per_step"] = 100;
}

void BM_BoundCallRoundTripsVsSchemeBridge(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.run(r.coreView, "await loop(100);"); },
      [&] { r.run(r.schemeView, "await loop(100);"); });
  state.counters["trips_per_step"] = 100;
}

void BM_BoundCallBurstVsMessageBridge(benchmark::State& state) {
  auto& r = rig();
  int64_t retried = 0;
  kivo::bench::Alternate(
      state, [&] { retried += r.burst(r.coreView); }, [&] { r.burst(r.messageView); });
  if (state.iterations() > 0)
    state.counters["retried_per_burst"] =
        static_cast<double>(retried) / static_cast<double>(state.iterations());
}

void BM_BoundCallBurstVsSchemeBridge(benchmark::State& state) {
  auto& r = rig();
  int64_t retried = 0;
  kivo::bench::Alternate(
      state, [&] { retried += r.burst(r.coreView); }, [&] { r.burst(r.schemeView); });
  if (state.iterations() > 0)
    state.counters["retried_per_burst"] =
        static_cast<double>(retried) / static_cast<double>(state.iterations());
}

void BM_FrontendServerVsRawScheme(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.fetch("kivo://localhost/big.bin"); },
      [&] { r.fetch("rawbench://localhost/big"); });
  SetBytes(state);
}

void BM_RawSchemeVsLoopbackHTTP(benchmark::State& state) {
  auto& r = rig();
  static kivo::bench::LoopbackServer server;
  std::string http = "http://127.0.0.1:" + std::to_string(server.port()) + "/big";
  kivo::bench::Alternate(
      state, [&] { r.fetch("rawbench://localhost/big"); }, [&] { r.fetch(http); });
  SetBytes(state);
}

}  // namespace

KIVO_PAIRED_BENCHMARK(BM_BoundCallRoundTripsVsRawEcho)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_BoundCallBurstVsRawEcho)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_BoundCallRoundTripsVsMessageBridge)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_BoundCallRoundTripsVsSchemeBridge)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_BoundCallBurstVsMessageBridge)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_BoundCallBurstVsSchemeBridge)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_FrontendServerVsRawScheme)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_RawSchemeVsLoopbackHTTP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  savedOut = dup(1);
  savedErr = dup(2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DescriptorBuf out(savedOut), err(savedErr);
  std::ostream outStream(&out), errStream(&err);
  benchmark::ConsoleReporter display(benchmark::ConsoleReporter::OO_None);
  display.SetOutputStream(&outStream);
  display.SetErrorStream(&errStream);
  benchmark::RunSpecifiedBenchmarks(&display);
  benchmark::Shutdown();
  // The core's main thread and its tasks are still running: end here
  // rather than run the statics' destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}
