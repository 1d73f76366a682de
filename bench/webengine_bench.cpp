// The private scheme's throughput in the real engine: a page fetches 64 MiB
// through the host's scheme handler (a web window, SchemeHandler, the
// engine's scheme request streamed through the host's response stream; the
// bench answers the SchemeRequest as the core would, in 256 KiB SchemeData
// calls) beside the same bytes from an in-memory stream registered with the
// engine directly. A second pair puts that raw scheme beside loopback HTTP,
// the reference. The engine reads a scheme's stream 8192 bytes at a time
// whatever the chunking, so HTTP is expected to be faster than both.
//
// The echo pairs put the host's side of a page message and its answer (the
// "kivo" handler through the extension and the web window to a MessageEvent,
// answered a main-queue hop later by an Eval call, as the core's answer
// comes) beside a raw engine echo: a plain script message handler that
// answers with evaluate_javascript. One step is 100 round trips one after
// the other, or a burst of 10,000 messages answered as they come. The core's
// side of a bound call is not in these figures.
// Needs a display (xvfb-run -a build/bench/webengine_bench).
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"
#include "bench/paired.h"
#include "bench/raw_engine.h"

namespace {

using namespace KivoHost;
using KivoHost::testing::Encode;

constexpr size_t kSize = kivo::bench::kPayloadSize;
constexpr size_t kChunk = 256u << 10;
constexpr int64_t kWindow = 1;

// The page's side of the echo, over its `post`.
constexpr const char* kEcho =
    "window.pong = () => {};"
    "window.rt = () => new Promise(r => { window.pong = r; post('e'); });"
    "window.loop = async (n) => { for (let i = 0; i < n; i++) await rt(); };"
    "window.burst = (n) => new Promise(r => { let k = 0;"
    "  window.pong = () => { if (++k === n) r(); };"
    "  for (let i = 0; i < n; i++) post('e'); });";

struct Rig {
  Rig() : app(options()) {
    setEventSender(
        [this](std::span<const uint8_t> m) -> std::optional<Bytes> { return onEvent(m); });
    app.launch(std::make_shared<KivoHost::testing::SceneAppDelegate>());
    scene = app.connectScene();
    app.activate(scene);
    // The raw side: the same bytes from memory, served by the engine itself.
    kivo::bench::RegisterRawScheme(WebKitGTKWebView::context());

    CreateWindowCall c;
    c.id = kWindow;
    c.schemes = {"kivo"};
    dispatchCall(*Host::shared(), Encode(c));
    dispatchCall(*Host::shared(), Encode(ShowWindowCall{kWindow}));
    dispatchCall(*Host::shared(), Encode(LoadURLCall{kWindow, "kivo://localhost/index.html"}));
    wait("ready");
    hostView = std::dynamic_pointer_cast<WebKitGTKWebView>(
                   std::dynamic_pointer_cast<WebWindow>(Host::shared()->find(kWindow))->webView)
                   ->engine();

    // The raw side: a view of the engine's own, in a window of its own.
    std::string raw = std::string(
                          "<script>window.post = (s) => "
                          "window.webkit.messageHandlers.raw.postMessage(s);") +
                      kEcho + "</script>";
    rawView = kivo::bench::RawEchoView(WebKitGTKWebView::context(), "pong()", raw);
    bool loaded = app.runUntil([&] { return !webkit_web_view_is_loading(rawView); }, 60);
    if (!loaded) std::exit(1);
  }

  // Runs `body` as an async function in `view` and waits for its end.
  void runAsync(WebKitWebView* view, const std::string& body) {
    bool done = false;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* o, GAsyncResult* r, gpointer p) {
          GError* e = nullptr;
          JSCValue* v =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(o), r, &e);
          if (e) {
            std::fprintf(stderr, "webengine_bench: %s\n", e->message);
            std::exit(1);
          }
          if (v) g_object_unref(v);
          *static_cast<bool*>(p) = true;
        },
        &done);
    if (!app.runUntil([&] { return done; }, 300)) {
      std::fprintf(stderr, "webengine_bench: no answer to %s\n", body.c_str());
      std::exit(1);
    }
  }

  static WebKitGTKOptions options() {
    WebKitGTKOptions o;
    o.ephemeral = true;
    return o;
  }

  std::optional<Bytes> onEvent(std::span<const uint8_t> m) {
    if (m.empty()) return std::nullopt;
    WireReader r(m.subspan(1));
    auto op = static_cast<EventOp>(m[0]);
    if (op == EventOp::WillNavigate) return Bytes{1};
    if (op == EventOp::Message) {
      r.int64();
      last = r.string();
      // The core answers a page message later, with an Eval call.
      if (last == "e") {
        MainQueue::main().async([] {
          dispatchCall(*Host::shared(), Encode(EvalCall{kWindow, "pong()"}));
        });
      }
    } else if (op == EventOp::SchemeRequest) {
      r.int64();
      int64_t req = r.int64();
      r.string();
      std::string url = r.string();
      MainQueue::main().async([req, url] { serve(req, url); });
    }
    return Bytes{};
  }

  // The core's answer: a page, or the payload in chunks.
  static void serve(int64_t req, const std::string& url) {
    auto& h = *Host::shared();
    if (url.ends_with("/index.html")) {
      std::string page =
          std::string(
              "<script>window.post = (s) => window.webkit.messageHandlers.kivo.postMessage(s);") +
          kEcho +
          "window.webkit.messageHandlers.kivo.postMessage('ready');"
          "window.get = (u) => fetch(u, {cache: 'no-store'}).then(r => r.arrayBuffer())"
          ".then(b => window.webkit.messageHandlers.kivo.postMessage('got ' + b.byteLength),"
          " e => window.webkit.messageHandlers.kivo.postMessage('failed ' + e));</script>";
      dispatchCall(h, Encode(SchemeRespondCall{req, 200, {"Content-Type", "text/html"}}));
      SchemeDataCall d{req, Bytes(page.begin(), page.end())};
      dispatchCall(h, Encode(d));
      dispatchCall(h, Encode(SchemeFinishCall{req}));
      return;
    }
    dispatchCall(h,
                 Encode(SchemeRespondCall{req, 200, {"Content-Type", "application/octet-stream"}}));
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_bytes_get_data(kivo::bench::Payload(), &size));
    for (size_t at = 0; at < size; at += kChunk) {
      SchemeDataCall d{req, Bytes(data + at, data + std::min(size, at + kChunk))};
      dispatchCall(h, Encode(d));
    }
    dispatchCall(h, Encode(SchemeFinishCall{req}));
  }

  void wait(const std::string& what) {
    if (!app.runUntil([&] { return last == what || last.starts_with("failed"); }, 120) ||
        last != what) {
      std::fprintf(stderr, "webengine_bench: waiting for %s, got %s\n", what.c_str(), last.c_str());
      std::exit(1);
    }
    last.clear();
  }

  void fetch(const std::string& url) {
    dispatchCall(*Host::shared(), Encode(EvalCall{kWindow, "get('" + url + "')"}));
    wait("got " + std::to_string(kSize));
  }

  WebKitGTKApplication app;
  std::shared_ptr<WindowScene> scene;
  std::string last;
  WebKitWebView* hostView = nullptr;
  WebKitWebView* rawView = nullptr;
};

Rig& rig() {
  static Rig* r = new Rig();
  return *r;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_PrivateSchemeVsRawScheme(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.fetch("kivo://localhost/big"); },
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

void BM_EchoRoundTripsHostVsRaw(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.runAsync(r.hostView, "await loop(100);"); },
      [&] { r.runAsync(r.rawView, "await loop(100);"); });
  state.counters["trips_per_step"] = 100;
}

void BM_EchoBurstHostVsRaw(benchmark::State& state) {
  auto& r = rig();
  kivo::bench::Alternate(
      state, [&] { r.runAsync(r.hostView, "await burst(10000);"); },
      [&] { r.runAsync(r.rawView, "await burst(10000);"); });
}

}  // namespace

KIVO_PAIRED_BENCHMARK(BM_EchoRoundTripsHostVsRaw)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_EchoBurstHostVsRaw)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_PrivateSchemeVsRawScheme)->Unit(benchmark::kMillisecond);
KIVO_PAIRED_BENCHMARK(BM_RawSchemeVsLoopbackHTTP)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
