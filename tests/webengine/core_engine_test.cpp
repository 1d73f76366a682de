// The real core behind the host over the real engine: pages served from
// kivo://localhost/ by the core's frontend server, the bridge script the
// core injects, bound methods of the test's own. Everything a page sees
// here went through WebKit, the host, the boundary and the core.
#include <gtest/gtest.h>

#include <strings.h>
#include <atomic>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Events.h"
#include "kivo/bind.h"
#include "kivo/frontend.h"
#include "kivo/kivo.h"
#include "kivo/menu.h"
#include "kivo/window/window_state.h"
#include "tests/webengine/engine_harness.h"
#include "KivoHost/Platform/WebKitGTK/DialogTestSupport.h"

namespace enginetest {

// The bound object the pages call.
struct Probe {
  std::atomic<int> holding{0};
  std::atomic<int> cancelled{0};

  std::string Echo(std::string text, int64_t n) { return text + ":" + std::to_string(n * 2); }
  kivo::Error Refuse(std::string why) { return kivo::Error::New("refused: " + why); }
  int64_t Caller(const kivo::CallContext& ctx) {
    auto w = kivo::CallingWindow(ctx);
    return w ? w->ID() : -1;
  }
  // Runs until the page gives up on it.
  std::string Hold(const kivo::CallContext& ctx) {
    holding++;
    ctx.context()->Wait();
    cancelled++;
    return "ran to the end";
  }
  kivo::Result<int> Count(kivo::Channel<int> ch, int n) {
    for (int i = 1; i <= n; i++) {
      if (kivo::Error e = ch.Send(i)) return kivo::Result<int>(i - 1, e);
    }
    return n;
  }
};
KIVO_SERVICE(Probe, KIVO_METHOD(Echo), KIVO_METHOD(Refuse), KIVO_METHOD(Caller), KIVO_METHOD(Hold),
             KIVO_METHOD(Count));

namespace {

std::shared_ptr<Probe> probe = std::make_shared<Probe>();
std::atomic<bool> coreReady{false};

void ProductMain() {
  kivo::Bind(probe);
  kivo::App.WhenReady([] { coreReady = true; });
  if (kivo::Error e = kivo::App.Run()) std::fprintf(stderr, "%s\n", e.text().c_str());
}

// The frontend's files, and one file whose opening waits until the test
// lets it go (the core serves each request on a task of its own, so only
// that request waits).
class GatedFiles : public kivo::FS {
 public:
  GatedFiles(std::vector<kivo::MemoryFile> files, std::string gated)
      : files_(kivo::MemoryFS(std::move(files))), gated_(std::move(gated)) {}
  kivo::Result<std::shared_ptr<const kivo::File>> Open(std::string_view name) const override {
    if (name == gated_) {
      std::unique_lock<std::mutex> lock(mu_);
      asked_ = true;
      cv_.wait(lock, [&] { return open_; });
    }
    return files_->Open(name);
  }
  bool asked() const {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  kivo::FSPtr files_;
  std::string gated_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  mutable bool asked_ = false;
  bool open_ = false;
};

class CoreEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.start(ProductMain)) GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE(h.runUntil([] { return coreReady.load(); })) << "the application never got ready";
    if (!window) {
      h.onCore([] {
        kivo::WindowOptions o;
        o.Title = "engine";
        window = kivo::NewWindow(o);
      });
      ASSERT_NE(window, nullptr);
    }
  }

  // Serves these files at kivo://localhost/ and loads path; returns once
  // the page's document is complete.
  void load(const std::string& path, std::vector<kivo::MemoryFile> files) {
    kivo::SetFrontend(kivo::MemoryFS(std::move(files)));
    navigate(path);
    ASSERT_TRUE(
        waitTrue("location.pathname === '/" + path + "' && document.readyState === 'complete'"));
  }
  // Returns once the new document has committed, so that nothing a test
  // asks next is answered by the document before it (which shows the same
  // path when a test runs again in the same process).
  void navigate(const std::string& path) {
    const std::string url = "kivo://localhost/" + path;
    auto committed = std::make_shared<std::atomic<bool>>(false);
    kivo::Error err;
    kivo::RemoveFunc stop;
    h.onCore([&] {
      stop = window->Page()->OnDidNavigate([url, committed](const std::string& now) {
        if (now == url) *committed = true;
      });
      err = window->Page()->LoadURL(url);
    });
    ASSERT_FALSE(err) << err.text();
    EXPECT_TRUE(h.runUntil([&] { return committed->load(); })) << url << " never committed";
    h.onCore([&] { stop(); });
  }

  kivo::Result<nlohmann::json> eval(const std::string& script) { return h.eval(window, script); }
  nlohmann::json value(const std::string& script) { return h.value(window, script); }
  bool waitTrue(const std::string& expr) { return h.waitTrue(window, expr); }
  std::shared_ptr<kivo::pageBridge> bridge() { return kivo::stateOf(*window)->bridge; }
  // How many of the page's messages to the core hold this text.
  int pagePosts(const std::string& text) {
    int n = 0;
    for (const auto& e : h.recordedEvents(uint8_t(KivoHost::EventOp::Message))) {
      KivoHost::WireReader r(std::span<const uint8_t>(e).subspan(1));
      r.int64();
      n += r.string().find(text) != std::string::npos;
    }
    return n;
  }
  void sendEvent(const std::string& name, const std::string& payload) {
    h.onCore([&] { kivo::stateOf(*window)->sendEvent(name, payload); });
  }

  Harness& h = Harness::get();
  static inline std::shared_ptr<kivo::Window> window;
};

TEST_F(CoreEngine, APageCallsABoundObjectThroughTheCore) {
  load("call.html", {{"call.html", "<!doctype html><p>calls</p>"}});
  // Replies, a failure reply, an unknown method, and the calling window as
  // the core sees it.
  EXPECT_EQ(value("kivo.call('Probe.Echo', 'hi', 21)"), "hi:42");
  EXPECT_EQ(value("kivo.call('Probe.Refuse', 'no').then(() => 'resolved', "
                  "e => e.name + ' ' + e.message)"),
            "CallError refused: no");
  EXPECT_EQ(value("kivo.call('Probe.Nope').catch(e => e.message)"),
            "method Probe.Nope is not bound");
  EXPECT_EQ(value("kivo.call('Probe.Caller')"), window->ID());
  // Many at once, answered in any order, each to its own promise.
  EXPECT_EQ(value("Promise.all(Array.from({length: 50}, (_, i) => kivo.call('Probe.Echo', 'n', i)))"
                  ".then(a => a.every((v, i) => v === 'n:' + 2 * i))"),
            true);
}

TEST_F(CoreEngine, APageNamingIndexHTMLIsShown) {
  // The file server answers /index.html with a redirect to its folder,
  // which the engine would show as an empty page: the core follows it.
  load("index.html", {{"index.html", "<!doctype html><p id=home>front page</p>"},
                      {"docs/index.html", "<!doctype html><p>docs page</p>"}});
  EXPECT_EQ(
      value("document.getElementById('home')?.textContent ?? document.documentElement.outerHTML"),
      "front page");
  EXPECT_EQ(value("kivo.call('Probe.Echo', 'index', 1)"), "index:2");
  EXPECT_EQ(value("fetch('docs/index.html').then(r => r.text().then(t => [r.status, t]))"),
            (nlohmann::json{200, "<!doctype html><p>docs page</p>"}));
}

TEST_F(CoreEngine, TheUserAgentReadAtCreationIsTheOnePagesSee) {
  kivo::SetFrontend(kivo::MemoryFS({{"ua.html", "<!doctype html><p>ua</p>"}}));
  struct Case {
    std::string ua, suffix;
  };
  for (const Case& c : {Case{"KivoProbe/1.0", ""}, Case{"", "Vantoro/2"}}) {
    SCOPED_TRACE(c.ua + c.suffix);
    std::shared_ptr<kivo::Window> w;
    h.onCore([&] {
      kivo::WindowOptions o;
      o.URL = "kivo://localhost/ua.html";
      o.Page.UserAgent = c.ua;
      o.Page.UserAgentSuffix = c.suffix;
      w = kivo::NewWindow(o);
    });
    ASSERT_TRUE(
        h.waitTrue(w, "location.pathname === '/ua.html' && document.readyState === 'complete'"));
    // Read once, when the web view's script answers (empty until then).
    std::string read;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kLimit));
    while (read.empty() && std::chrono::steady_clock::now() < deadline) {
      h.onCore([&] { read = w->Page()->UserAgent(); });
      if (read.empty()) h.idle(0.02);
    }
    EXPECT_EQ(read, h.value(w, "navigator.userAgent"));
    if (!c.ua.empty()) {
      EXPECT_EQ(read, c.ua);
    } else {
      EXPECT_TRUE(read.size() > c.suffix.size() + 1 &&
                  read.substr(read.size() - c.suffix.size() - 1) == " " + c.suffix)
          << read;
    }
    // A later agent reaches the next document.
    h.onCore([&] {
      w->Page()->SetUserAgent("Changed/3");
      (void)w->Page()->Reload();
    });
    EXPECT_TRUE(h.waitTrue(w, "navigator.userAgent === 'Changed/3'"));
    h.onCore([&] { w->Close(); });
  }
}

TEST_F(CoreEngine, AnAbortSignalCancelsARunningCall) {
  load("abort.html", {{"abort.html", R"html(<!doctype html><script>
    window.outcome = {};
    window.start = (name) => {
      const c = new AbortController();
      kivo.callWith('Probe.Hold', [], {signal: c.signal}).then(
          v => { outcome[name] = 'resolved ' + v; },
          e => { outcome[name] = e instanceof DOMException ? 'DOMException ' + e.name : String(e); });
      return c;
    };
  </script>)html"}});
  // Aborted while the method runs, with a reason and without one (the
  // engine's own AbortError).
  struct Case {
    std::string name, abort, want;
  };
  for (const Case& c : {Case{"reasoned", "abort('user left')", "user left"},
                        Case{"plain", "abort()", "DOMException AbortError"}}) {
    SCOPED_TRACE(c.name);
    int before = probe->holding;
    int cancelledBefore = probe->cancelled;
    ASSERT_TRUE(eval("window." + c.name + " = start('" + c.name + "'); true").ok());
    ASSERT_TRUE(h.runUntil([&] { return probe->holding == before + 1; }))
        << "the bound method never started";
    EXPECT_EQ(probe->cancelled, cancelledBefore) << "cancelled before the page aborted";
    EXPECT_EQ(value("outcome['" + c.name + "'] ?? 'pending'"), "pending");
    ASSERT_TRUE(eval(c.name + "." + c.abort + "; true").ok());
    ASSERT_TRUE(waitTrue("'" + c.name + "' in outcome"));
    EXPECT_EQ(value("outcome['" + c.name + "']"), c.want);
    // The method's context was cancelled: it returned, and its reply, sent
    // to the page before the script below, did not settle the promise again.
    ASSERT_TRUE(h.runUntil([&] { return probe->cancelled == cancelledBefore + 1; }));
    ASSERT_TRUE(h.runUntil([&] { return bridge()->callsInFlight() == 0; }));
    EXPECT_EQ(value("outcome['" + c.name + "']"), c.want);
  }
  // A signal aborted before the call: rejected at once, and the call never
  // posted (the page's later call is, so everything before it was too).
  const int holds = pagePosts("\"m\":\"Probe.Hold\"");
  ASSERT_GE(holds, 2) << "the two calls above are not among the page's messages";
  EXPECT_EQ(value("kivo.callWith('Probe.Hold', [], {signal: AbortSignal.abort('early')})"
                  ".catch(e => 'rejected ' + e)"),
            "rejected early");
  EXPECT_EQ(value("kivo.call('Probe.Echo', 'after', 1)"), "after:2");
  EXPECT_EQ(pagePosts("\"m\":\"Probe.Hold\""), holds);
}

TEST_F(CoreEngine, AChannelStreamsValuesWithAcknowledgements) {
  load("channel.html", {{"channel.html", "<!doctype html><p>channel</p>"}});
  // Four times the flow-control window: the sender goes on only as the
  // page acknowledges what it took.
  const int n = int(kivo::kChannelWindow) * 4 + 3;
  auto got = value(R"js(
    (async () => {
      const ch = kivo.channel(), seen = [];
      const total = kivo.call('Probe.Count', ch, )js" +
                   std::to_string(n) + R"js();
      for await (const v of ch) {
        seen.push(v);
        // A slower reader now and then: the sender has to wait for it.
        if (seen.length % 50 === 0) await new Promise(r => setTimeout(r, 0));
      }
      return {total: await total, count: seen.length, inOrder: seen.every((v, i) => v === i + 1)};
    })()
  )js");
  EXPECT_EQ(got, (nlohmann::json{{"total", n}, {"count", n}, {"inOrder", true}}));
  // The page closing its channel fails the method's next send.
  auto closed = value(R"js(
    (async () => {
      const ch = kivo.channel(), seen = [];
      const total = kivo.call('Probe.Count', ch, 1000000).then(v => 'resolved ' + v, e => e.message);
      for await (const v of ch) { seen.push(v); if (seen.length === 10) ch.close(); }
      return {seen: seen.length, total: await total};
    })()
  )js");
  // Nothing reaches the loop after the close, not even values that had
  // arrived and were waiting to be taken.
  EXPECT_EQ(closed["total"], "kivo: the channel is closed");
  EXPECT_EQ(closed["seen"], 10) << closed.dump();
}

TEST_F(CoreEngine, EventsWaitForTheDocumentToBeReady) {
  // The page's parser waits on gate.js, which the core's file server holds;
  // the bridge script ran at document start and listens already.
  auto files = std::make_shared<GatedFiles>(
      std::vector<kivo::MemoryFile>{{"ready.html", R"html(<!doctype html><script>
            window.got = [];
            kivo.on('news', p => got.push([p.n, document.readyState, !!document.getElementById('tail')]));
          </script><script src="gate.js"></script><p id="tail">tail</p>)html"},
                                    {"gate.js", "window.gateRan = true;"}},
      "gate.js");
  kivo::SetFrontend(files);
  struct Opened {  // also when the test fails early: no task left waiting
    GatedFiles& f;
    ~Opened() { f.release(); }
  } opened{*files};
  navigate("ready.html");
  ASSERT_TRUE(h.runUntil([&] { return files->asked(); })) << "gate.js was never asked for";
  ASSERT_TRUE(waitTrue("location.pathname === '/ready.html' && Array.isArray(window.got)"));
  sendEvent("news", R"({"n":1})");
  sendEvent("news", R"({"n":2})");
  // Replies are not held: a call answers while the document still loads.
  EXPECT_EQ(value("kivo.call('Probe.Echo', 'early', 1)"), "early:2");
  // Anything the core flushed for the events would have reached the page
  // before this script did.
  EXPECT_EQ(value("[document.readyState, got.length]"), (nlohmann::json{"loading", 0}));
  files->release();
  ASSERT_TRUE(waitTrue("got.length === 2"));
  EXPECT_EQ(value("got.map(([n, state, tail]) => [n, state !== 'loading', tail])"),
            (nlohmann::json{{1, true, true}, {2, true, true}}));
  EXPECT_EQ(value("window.gateRan === true"), true);
  // Once ready, an event goes straight through.
  sendEvent("news", R"({"n":3})");
  ASSERT_TRUE(waitTrue("got.length === 3"));
}

TEST_F(CoreEngine, BridgeEventsSetTheCSSVariablesPagesLayOutWith) {
  load("style.html", {{"style.html", R"html(<!doctype html><style>
    body { margin: 0 }
    #bar { height: var(--kivo-titlebar-height, 1px); margin-left: var(--kivo-titlebar-inset-left, 0);
           width: calc(100px * var(--kivo-text-scale, 0)); background: #333 }
    :root[data-kivo-window-inactive] #bar { background: rgb(1, 2, 3) }
  </style><div id="bar"></div>)html"}});
  const std::string css = "getComputedStyle(document.documentElement).getPropertyValue";
  // The preferences come with the page's scripts, before any event.
  auto prefs = value("kivo.preferences");
  ASSERT_TRUE(prefs.is_object()) << prefs.dump();
  double scale = prefs["textScale"].get<double>();
  EXPECT_EQ(value(css + "('--kivo-text-scale').trim()"),
            value("String(kivo.preferences.textScale)"));
  EXPECT_EQ(value("document.getElementById('bar').getBoundingClientRect().width"),
            nlohmann::json(100 * scale));
  if (prefs["accent"].is_string()) {
    EXPECT_EQ(value(css + "('--kivo-accent').trim()"), prefs["accent"]);
  }

  sendEvent("kivo:title-bar", R"({"height":28,"left":72,"right":12,"bottom":30})");
  ASSERT_TRUE(waitTrue(css + "('--kivo-titlebar-height').trim() === '28px'"));
  EXPECT_EQ(value("['--kivo-titlebar-inset-left', '--kivo-titlebar-inset-right', "
                  "'--kivo-titlebar-controls-bottom'].map(n => " +
                  css + "(n).trim())"),
            (nlohmann::json{"72px", "12px", "30px"}));
  // The page's own rules see them: the bar takes the title bar's height.
  EXPECT_EQ(
      value("(r => [r.height, r.left])(document.getElementById('bar').getBoundingClientRect())"),
      (nlohmann::json{28, 72}));
  // The variables live in the bridge's own style sheet, not in the page's
  // inline style, which stays the page's.
  EXPECT_EQ(value("document.documentElement.getAttribute('style')"), nullptr);

  sendEvent("kivo:window-active", "false");
  ASSERT_TRUE(waitTrue("document.documentElement.hasAttribute('data-kivo-window-inactive')"));
  EXPECT_EQ(
      value(
          "[kivo.windowActive, getComputedStyle(document.getElementById('bar')).backgroundColor]"),
      (nlohmann::json{false, "rgb(1, 2, 3)"}));
  sendEvent("kivo:window-active", "true");
  ASSERT_TRUE(waitTrue("!document.documentElement.hasAttribute('data-kivo-window-inactive')"));
}

TEST_F(CoreEngine, FindInPageHighlightsTheMatches) {
  load("find.html", {{"find.html", R"html(<!doctype html><style>
    body { margin: 0; font: 40px monospace; background: #fff; color: #fff }
  </style><p>Apple pie</p><p>an apple</p><script>var s = "apple";</script>
  <textarea>apple</textarea><p style="margin-top: 2000px">last apple</p>)html"}});
  struct Step {
    std::string text;
    kivo::FindOptions options;
    int matches, active;
  };
  // Counting from the top, cyclically; case only when asked; the script
  // and the text area are not page text.
  for (const Step& s :
       {Step{"apple", {}, 3, 1}, Step{"apple", {false, false, true}, 3, 2},
        Step{"apple", {false, false, true}, 3, 3}, Step{"apple", {false, false, true}, 3, 1},
        Step{"apple", {false, true, true}, 3, 3}, Step{"apple", {true, false, false}, 2, 1},
        Step{"pear", {}, 0, 0}}) {
    SCOPED_TRACE(s.text + " " + std::to_string(s.matches) + "/" + std::to_string(s.active));
    kivo::Result<kivo::FindResult> r = kivo::Error::New("not run");
    h.onCore([&] { r = window->Page()->FindInPage(s.text, s.options); }, "FindInPage " + s.text);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->Matches, s.matches);
    EXPECT_EQ(r->Active, s.active);
  }
  // A fresh search for the first match, then it is drawn: the other matches
  // in the find colour and the active one in its own.
  kivo::Result<kivo::FindResult> r = kivo::Error::New("not run");
  h.onCore([&] { r = window->Page()->FindInPage("apple"); }, "FindInPage fresh");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(
      value("[CSS.highlights.get('kivo-find').size, CSS.highlights.get('kivo-find-active').size,"
            " [...CSS.highlights.get('kivo-find-active')][0].toString(), scrollY > 0]"),
      (nlohmann::json{2, 1, "Apple", false}));
  auto count = [](const Picture& p, std::vector<int> rgb) {
    int n = 0;
    for (unsigned y = 0; y < p.height; y++)
      for (unsigned x = 0; x < p.width; x++) n += p.at(x, y) == rgb;
    return n;
  };
  const std::vector<int> activeColour{0xff, 0x96, 0x32}, otherColour{0xfd, 0xeb, 0x62};
  auto pic = h.screenshotWhen(
      [&](const Picture& p) { return count(p, activeColour) > 0 && count(p, otherColour) > 0; });
  ASSERT_TRUE(pic);
  int active = count(*pic, activeColour), other = count(*pic, otherColour);
  EXPECT_GT(active, 100) << "no active highlight drawn";
  EXPECT_GT(other, 100) << "no other highlight drawn";
  // The last match is far down: making it active scrolls it into view.
  h.onCore(
      [&] {
        r = window->Page()->FindInPage("apple", {false, true, true});
      },
      "FindInPage back");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Active, 3);
  EXPECT_TRUE(waitTrue("scrollY > 1000"));
  h.onCore([&] { window->Page()->StopFindInPage(); });
  EXPECT_TRUE(
      waitTrue("!CSS.highlights.has('kivo-find') && !CSS.highlights.has('kivo-find-active')"));
}

TEST_F(CoreEngine, TheThemeColourIsTheFirstMatchingMetaAsTheEngineParsesIt) {
  load("theme.html", {{"theme.html", R"html(<!doctype html><head>
    <meta name="theme-color" media="(max-width: 10px)" content="red">
    <meta name="theme-color" content="rebeccapurple">
  </head><p>theme</p>)html"}});
  auto themeIs = [&](kivo::Color want, bool has) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kLimit));
    std::pair<kivo::Color, bool> got;
    while (std::chrono::steady_clock::now() < deadline) {
      h.onCore([&] { got = window->Page()->ThemeColor(); });
      if (got.second == has && (!has || got.first == want)) return true;
      h.idle(0.02);
    }
    ADD_FAILURE() << "theme colour " << int(got.first.R) << "," << int(got.first.G) << ","
                  << int(got.first.B) << "," << int(got.first.A) << " declared " << got.second;
    return false;
  };
  // A named colour, a colour with alpha, then none: each the engine's own
  // reading of the text, watched as the page changes its head.
  EXPECT_TRUE(themeIs({102, 51, 153, 255}, true));
  ASSERT_TRUE(
      eval("document.querySelectorAll('meta')[1].content = 'rgba(0, 128, 255, 0.5)'; true").ok());
  EXPECT_TRUE(themeIs({0, 128, 255, 128}, true));
  ASSERT_TRUE(eval("document.querySelectorAll('meta')[1].remove(); true").ok());
  EXPECT_TRUE(themeIs({}, false));
}

// The header's value in a flat name, value list; empty when absent.
std::string headerIn(const std::vector<std::string>& flat, const std::string& name) {
  for (size_t i = 0; i + 1 < flat.size(); i += 2) {
    if (strcasecmp(flat[i].c_str(), name.c_str()) == 0) return flat[i + 1];
  }
  return "";
}

// Two seconds of VP8 in WebM, made with the machine's media tools.
std::optional<std::string> makeVideo() {
  std::string path = ::testing::TempDir() + "kivo-clip.webm";
  std::string cmd =
      "gst-launch-1.0 -q videotestsrc num-buffers=50 pattern=smpte ! "
      "video/x-raw,width=160,height=120,framerate=25/1 ! vp8enc deadline=1 keyframe-max-dist=5 ! "
      "webmmux ! filesink location=" +
      path + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  if (bytes.str().empty()) return std::nullopt;
  return bytes.str();
}

// The engine's media player takes no URL of a custom scheme: a <video>
// whose source is kivo://localhost/… is sniffed (one range request of the
// file's head) and then refused with MEDIA_ERR_SRC_NOT_SUPPORTED, while
// the same file plays from a blob or over loopback HTTP. So the page plays
// the file the way streaming players do, fetching it from the private
// scheme in ranges into a media source.
TEST_F(CoreEngine, AVideoFromThePrivateSchemePlaysFromRangeRequests) {
  std::optional<std::string> clip = makeVideo();
  if (!clip) GTEST_SKIP() << "gst-launch-1.0 could not make the clip (gstreamer1.0-tools)";
  load("video.html", {{"video.html", R"html(<!doctype html><body style="margin:0">
          <video id="v" muted playsinline></video>
          <script>
            window.seen = [];
            for (const n of ['loadedmetadata', 'playing', 'ended', 'error'])
              v.addEventListener(n, () => seen.push(n));
            // The clip in pieces of 16 KiB, each asked for by its range.
            window.stream = async () => {
              const ms = new MediaSource();
              v.src = URL.createObjectURL(ms);
              await new Promise(r => ms.addEventListener('sourceopen', r, {once: true}));
              const sb = ms.addSourceBuffer('video/webm; codecs="vp8"');
              const answers = [];
              for (let at = 0, size = Infinity; at < size; at += 16384) {
                const r = await fetch('clip.webm', {headers: {Range: `bytes=${at}-${at + 16383}`}});
                const range = r.headers.get('Content-Range');
                answers.push([r.status, range]);
                size = Number(range.split('/')[1]);
                sb.appendBuffer(await r.arrayBuffer());
                await new Promise(r => sb.addEventListener('updateend', r, {once: true}));
              }
              ms.endOfStream();
              await v.play();
              return answers;
            };
          </script></body>)html"},
                      {"clip.webm", *clip}});
  ASSERT_EQ(value("MediaSource.isTypeSupported('video/webm; codecs=\"vp8\"')"), true);
  auto answers = value("stream()");
  // Every piece came back partial, with its place in the whole file.
  const size_t size = clip->size();
  nlohmann::json want = nlohmann::json::array();
  for (size_t at = 0; at < size; at += 16384) {
    want.push_back({206, "bytes " + std::to_string(at) + "-" +
                             std::to_string(std::min(size, at + 16384) - 1) + "/" +
                             std::to_string(size)});
  }
  EXPECT_EQ(answers, want);
  // It plays: its time runs on through decoded frames to the end.
  ASSERT_TRUE(waitTrue("seen.includes('ended') || seen.includes('error')"));
  EXPECT_EQ(
      value("[seen, v.error && v.error.code, v.videoWidth, v.videoHeight, v.currentTime > 1.9]"),
      (nlohmann::json{{"loadedmetadata", "playing", "ended"}, nullptr, 160, 120, true}));

  // The media element's own request of a private-scheme source: a range of
  // the file's head, answered 206 with the file's size.
  std::map<int64_t, std::string> ranges;  // request number: its Range header
  for (const auto& e : h.recordedEvents(uint8_t(KivoHost::EventOp::SchemeRequest))) {
    KivoHost::WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    int64_t req = r.int64();
    r.string();
    if (r.string() != "kivo://localhost/clip.webm") continue;
    ranges[req] = headerIn(r.strings(), "Range");
  }
  ASSERT_EQ(
      value("(() => { const w = document.createElement('video'); w.src = 'clip.webm';"
            " w.preload = 'auto'; document.body.append(w); window.direct = w; return true; })()"),
      true);
  ASSERT_TRUE(waitTrue("direct.error !== null || direct.readyState > 0"));
  std::map<int64_t, std::string> sniffs;
  for (const auto& e : h.recordedEvents(uint8_t(KivoHost::EventOp::SchemeRequest))) {
    KivoHost::WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    int64_t req = r.int64();
    r.string();
    if (r.string() != "kivo://localhost/clip.webm" || ranges.count(req)) continue;
    sniffs[req] = headerIn(r.strings(), "Range");
  }
  ASSERT_FALSE(sniffs.empty());
  for (const auto& c : h.recordedCalls(KivoHost::SchemeRespondCall::opcode)) {
    KivoHost::WireReader r(std::span<const uint8_t>(c).subspan(1));
    auto resp = KivoHost::SchemeRespondCall::decode(r);
    auto it = sniffs.find(resp.req);
    if (it == sniffs.end()) continue;
    SCOPED_TRACE("Range: " + it->second);
    ASSERT_EQ(it->second.rfind("bytes=0-", 0), 0u);
    size_t last = std::min<size_t>(std::stoull(it->second.substr(8)), size - 1);
    EXPECT_EQ(resp.status, 206);
    EXPECT_EQ(headerIn(resp.header, "Content-Range"),
              "bytes 0-" + std::to_string(last) + "/" + std::to_string(size));
    sniffs.erase(it);
  }
  EXPECT_TRUE(sniffs.empty()) << "a request of the clip was never answered";
}

// The URLs the engine asked the core's scheme for, so far.
std::vector<std::string> schemeRequests(Harness& h) {
  std::vector<std::string> urls;
  for (const auto& e : h.recordedEvents(uint8_t(KivoHost::EventOp::SchemeRequest))) {
    KivoHost::WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    r.int64();
    r.string();
    urls.push_back(r.string());
  }
  return urls;
}
bool asked(const std::vector<std::string>& urls, const std::string& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}
// Sends the page to url once the script has answered.
std::string go(const std::string& url) {
  return "(setTimeout(() => { location.href = '" + url + "'; }, 0), true)";
}

TEST_F(CoreEngine, NavigationsAreDecidedByTheCore) {
  // A listener refuses one page: the engine never asks for it, and the
  // page stays where it was until the next navigation, which goes ahead.
  load("from.html", {{"from.html", "<!doctype html><p>from</p>"},
                     {"refused.html", "<!doctype html><p>refused</p>"},
                     {"after.html", "<!doctype html><p>after</p>"}});
  auto seen = std::make_shared<std::vector<std::string>>();
  auto mu = std::make_shared<std::mutex>();
  kivo::RemoveFunc stop;
  h.onCore([&] {
    stop = window->Page()->OnWillNavigate([seen, mu](kivo::NavigateEvent& e) {
      std::lock_guard<std::mutex> lock(*mu);
      seen->push_back(e.URL);
      if (e.URL.find("refused") != std::string::npos) e.PreventDefault();
    });
  });
  EXPECT_EQ(value(go("refused.html")), true);
  ASSERT_TRUE(h.runUntil([&] {
    std::lock_guard<std::mutex> lock(*mu);
    return !seen->empty();
  }));
  h.idle(0.3);
  EXPECT_EQ(value("location.pathname"), "/from.html");
  EXPECT_EQ(value(go("after.html")), true);
  EXPECT_TRUE(waitTrue("location.pathname === '/after.html'"));
  h.onCore([&] { stop(); });
  {
    std::lock_guard<std::mutex> lock(*mu);
    EXPECT_EQ(*seen, (std::vector<std::string>{"kivo://localhost/refused.html",
                                               "kivo://localhost/after.html"}));
  }
  auto urls = schemeRequests(h);
  EXPECT_FALSE(asked(urls, "kivo://localhost/refused.html"));
  EXPECT_TRUE(asked(urls, "kivo://localhost/after.html"));

  // An untrusted window without listeners goes only where its page's
  // origin is: another host of the same scheme is another origin.
  std::shared_ptr<kivo::Window> untrusted;
  h.onCore([&] {
    kivo::WindowOptions o;
    o.Title = "untrusted";
    o.URL = "kivo://localhost/from.html";
    o.Page.Untrusted = true;
    untrusted = kivo::NewWindow(o);
  });
  ASSERT_NE(untrusted, nullptr);
  ASSERT_TRUE(h.waitTrue(untrusted,
                         "location.href === 'kivo://localhost/from.html' && "
                         "document.readyState === 'complete'"));
  EXPECT_EQ(h.value(untrusted, go("kivo://elsewhere/away.html")), true);
  h.idle(0.3);
  EXPECT_EQ(h.value(untrusted, "location.href"), "kivo://localhost/from.html");
  EXPECT_EQ(h.value(untrusted, go("after.html")), true);
  EXPECT_TRUE(h.waitTrue(untrusted, "location.pathname === '/after.html'"));
  EXPECT_FALSE(asked(schemeRequests(h), "kivo://elsewhere/away.html"));
  h.onCore([&] { untrusted->Close(); });
}


// The core's pop-up menu holds its caller until the menu answers, and its
// main loop goes on meanwhile: a page's call is answered while the menu is
// up. The user picks with the keyboard (a disabled item is passed over),
// or dismisses it; the core's wait returns either way.
TEST_F(CoreEngine, APopupMenuWaitsForTheUserWhileTheMainLoopRuns) {
  load("menu.html", {{"menu.html", "<!doctype html><p>menu</p>"}});
  auto clicked = std::make_shared<std::vector<std::string>>();
  auto mu = std::make_shared<std::mutex>();
  auto item = [&](std::string label, bool disabled = false) {
    auto it = std::make_shared<kivo::MenuItem>();
    it->Label = label;
    it->Disabled = disabled;
    it->Click = [clicked, mu, label](const std::shared_ptr<kivo::MenuItem>&,
                                     const std::shared_ptr<kivo::Window>&) {
      std::lock_guard<std::mutex> lock(*mu);
      clicked->push_back(label);
    };
    return it;
  };
  auto menu = kivo::NewMenu({item("Locked", true), item("Rename"), item("Delete")});
  auto returned = std::make_shared<std::atomic<int>>(0);
  auto popup = [&] {
    kivo::Go([menu, returned] {
      menu->PopupAt(window, 30, 40);
      (*returned)++;
    });
  };
  using KivoHost::dialogtest::key;
  using KivoHost::dialogtest::shownMenu;

  popup();
  ASSERT_TRUE(h.runUntil([] { return shownMenu() != nullptr; })) << "no menu on the screen";
  // The core's main loop answers the page while the menu waits.
  EXPECT_EQ(value("kivo.call('Probe.Echo', 'during the menu', 3)"), "during the menu:6");
  EXPECT_EQ(*returned, 0);
  // Down passes over the disabled first item to Rename; Down again is
  // Delete, Up back to Rename; Return picks it.
  ASSERT_TRUE(key(GDK_KEY_Down));
  ASSERT_TRUE(key(GDK_KEY_Down));
  ASSERT_TRUE(key(GDK_KEY_Up));
  ASSERT_TRUE(key(GDK_KEY_Return));
  ASSERT_TRUE(h.runUntil([&] { return returned->load() == 1; })) << "the menu's wait never ended";
  {
    std::lock_guard<std::mutex> lock(*mu);
    EXPECT_EQ(*clicked, std::vector<std::string>{"Rename"});
  }

  // Dismissed: the wait ends and nothing is clicked.
  popup();
  ASSERT_TRUE(h.runUntil([] { return shownMenu() != nullptr; }));
  ASSERT_TRUE(key(GDK_KEY_Escape));
  ASSERT_TRUE(h.runUntil([&] { return returned->load() == 2; })) << "the menu's wait never ended";
  ASSERT_TRUE(h.runUntil([] { return shownMenu() == nullptr; }));
  std::lock_guard<std::mutex> lock(*mu);
  EXPECT_EQ(*clicked, std::vector<std::string>{"Rename"});
}

}  // namespace
}  // namespace enginetest
