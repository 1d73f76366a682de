// The host's web windows over the real engine: the test plays the core
// (answering navigation questions, serving the private scheme through the
// host's scheme handler, sending calls) while WebKit loads real pages.
// Runs under a display (xvfb-run in scripts/test).
#include <gtest/gtest.h>
#include <png.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/App/HostStateReset.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {
namespace {

// The window id used throughout. The fixture opens at most one web window per test, and TearDown
// looks it up by this id to close it.
constexpr int64_t kWindow = 1;
constexpr double kLimit = 30;  // seconds for the engine to get somewhere

// What the fake core serves for one path: the content type for the response header, and the bytes
// to send after it.
struct Page {
  std::string mime;
  std::string body;
};

// Fixture that stands in for the core. Calls go in through perform(), events come back through
// onEvent(), which records them in the fields below, and tests pump the GTK loop with waitFor()
// until the records show what they want. Nothing arrives unless the loop runs, so a test fills
// `pages` and sets `allow` before it starts waiting.
class Engine : public ::testing::Test {
 protected:
  // One application serves the whole suite and is kept for the life of the process. The null check
  // matters when the suite is set up again, as with --gtest_repeat.
  static void SetUpTestSuite() {
    if (!app) {
      WebKitGTKOptions o;
      o.ephemeral = true;
      app = new WebKitGTKApplication(o);
    }
  }

  void SetUp() override {
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    // The sender captures `this`, so it must be swapped back in TearDown before the fixture is
    // destroyed. It goes in before launch so that events from launching and activating are
    // answered here too.
    previous = setEventSender(
        [this](std::span<const uint8_t> m) -> std::optional<Bytes> { return onEvent(m); });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
  }

  void TearDown() override {
    // googletest runs TearDown even when SetUp skipped. Without this check it would disconnect a
    // scene that was never made and install an empty `previous`.
    if (!WebKitGTKApplication::available()) return;
    CloseWindowCall c;
    c.id = kWindow;
    // Some tests open no web window, so the close is sent only when the host still knows the id.
    if (Host::shared()->find(kWindow)) perform(c);
    app->disconnect(scene);
    // The condition never holds, so this simply runs the loop for 0.05 seconds. Work queued by the
    // close and the disconnect gets to run while the test's sender is still in place to answer it.
    app->runUntil([] { return false; }, 0.05);
    setEventSender(previous);
    resetHostState();
  }

  template <class C>
  void perform(const C& c) {
    // Encodes the call and hands the bytes to the dispatcher, so each test goes through the wire
    // format as well as the host's handling. The call takes effect before this returns: open()
    // looks up the new window straight afterwards.
    dispatchCall(*Host::shared(), Encode(c));
  }

  // The core's side of every event the host sends.
  std::optional<Bytes> onEvent(std::span<const uint8_t> m) {
    // The first byte is the event's op and must exist before m[0] is read.
    if (m.empty()) return std::nullopt;
    // The fields follow the op and are read strictly in order. A bare read whose result is dropped
    // skips a field the test does not use; removing one would shift all the reads after it.
    WireReader r(m.subspan(1));
    switch (static_cast<EventOp>(m[0])) {
      case EventOp::Message: {
        r.int64();
        messages.push_back(r.string());
        return Bytes{};
      }
      case EventOp::WillNavigate: {
        r.int64();
        std::string url = r.string();
        navigations.push_back(url);
        // The verdict is the event's own return value, one byte: 1 lets the navigation go on, 0
        // refuses it. `allow` therefore has to decide at once, without waiting on the loop.
        return Bytes{static_cast<uint8_t>(allow(url) ? 1 : 0)};
      }
      case EventOp::NewWindow:
        r.int64();
        newWindows.push_back(r.string());
        return Bytes{};
      case EventOp::ProcessGone:
        r.int64();
        gone.push_back(r.string());
        return Bytes{};
      case EventOp::SchemeCancel:
        // The cancel event carries only the request id, so the URL comes from what SchemeRequest
        // stored. An id never seen would be recorded as an empty string.
        cancelled.push_back(urlOf[r.int64()]);
        return Bytes{};
      case EventOp::AsyncResult: {
        int64_t req = r.int64();
        // The result is read into a local first because the error text follows it on the wire.
        std::string result = r.string();
        asyncResults[req] = {result, r.string()};
        // Counted apart from the result, since a second answer for the same id would overwrite the
        // first in asyncResults and go unnoticed.
        asyncAnswers[req]++;
        return Bytes{};
      }
      case EventOp::NavigationCommitted:
        r.int64();
        commits.push_back(r.string());
        return Bytes{};
      case EventOp::PermissionRequested: {
        r.int64();
        auto kinds = r.strings();
        std::string origin = r.string();
        for (auto& k : kinds) origin += " " + k;
        permissions.push_back(origin);
        return Bytes{static_cast<uint8_t>(grant ? 1 : 0)};
      }
      case EventOp::LoadFinished:
        loadsFinished++;
        return Bytes{};
      case EventOp::SchemeRequest: {
        r.int64();
        int64_t req = r.int64();
        std::string method = r.string();
        std::string url = r.string();
        r.strings();
        Bytes body = r.bytes();
        // Recorded during the event, before serve() is queued, so the body is already here by the
        // time the page sees any response.
        bodies[url] = method + " " + std::string(body.begin(), body.end());
        requested.push_back(url);
        urlOf[req] = url;
        // Answered later, as the core's calls come: never inside the event.
        MainQueue::main().async([this, req, url] { serve(req, url); });
        return Bytes{};
      }
      case EventOp::Captured: {
        r.int64();
        capturedPNG = r.bytes();
        capturedError = r.string();
        // Set last, and separately from the data, so that a capture that ends in an error also
        // ends the wait.
        captured = true;
        return Bytes{};
      }
      default:
        return Bytes{};
    }
  }

  // Plays the core's answer to one request: a response, then data pieces, then a finish. "/held"
  // gets none of these and "/partial" never gets its finish, which keeps both requests open for
  // the cancellation test.
  void serve(int64_t req, const std::string& url) {
    std::string path = url.substr(url.find("localhost") + 9);
    if (path == "/held") return;  // the core never answers
    auto it = pages.find(path);
    if (path == "/partial") {
      // A response and some data, then nothing more.
      perform(SchemeRespondCall{req, 200, {"Content-Type", "text/plain"}});
      SchemeDataCall d;
      d.req = req;
      d.data = Bytes(1000, 'x');
      perform(d);
      return;
    }
    if (it == pages.end()) {
      SchemeRespondCall r{req, 404, {"Content-Type", "text/plain"}};
      perform(r);
      // An unknown path still gets its finish. Without it the page's fetch would have a status but
      // a body that never ends.
      perform(SchemeFinishCall{req});
      return;
    }
    perform(SchemeRespondCall{req, 200, {"Content-Type", it->second.mime}});
    const std::string& body = it->second.body;
    // Sends the body in pieces of `chunk` bytes, the last one cut to what is left. A body of
    // 307207 bytes with a chunk of 5000 makes 61 full pieces and one of 2207. An empty body sends
    // no data at all, only the response and the finish.
    for (size_t at = 0; at < body.size(); at += chunk) {
      SchemeDataCall d;
      d.req = req;
      d.data.assign(body.begin() + static_cast<ptrdiff_t>(at),
                    body.begin() + static_cast<ptrdiff_t>(std::min(body.size(), at + chunk)));
      perform(d);
    }
    perform(SchemeFinishCall{req});
  }

  // A shown web window on the private scheme, loading `path`.
  std::shared_ptr<WebWindow> open(const std::string& path, std::vector<std::string> scripts = {},
                                  std::vector<std::string> flags = {}) {
    // The scheme and the user scripts travel in the create call, so they are known to the window
    // before the load that depends on them. `scripts` and `flags` are matched by position.
    CreateWindowCall c;
    c.id = kWindow;
    c.schemes = {"kivo"};
    c.scripts = std::move(scripts);
    c.scriptFlags = std::move(flags);
    perform(c);
    perform(ShowWindowCall{kWindow});
    perform(LoadURLCall{kWindow, "kivo://localhost" + path});
    return std::dynamic_pointer_cast<WebWindow>(Host::shared()->find(kWindow));
  }

  // Runs the loop until the condition holds or kLimit passes; false means the time ran out.
  // Conditions are evaluated repeatedly, so they should be cheap and tolerate being called again.
  bool waitFor(const std::function<bool()>& done) { return app->runUntil(done, kLimit); }
  // Looks for an exact match among all messages so far. A text once heard stays heard, so waiting
  // for a repeat of the same text needs a count instead.
  bool heard(const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  static inline WebKitGTKApplication* app = nullptr;
  std::shared_ptr<WindowScene> scene;
  EventSender previous;
  std::map<std::string, Page> pages;
  // Bytes per data call in serve(). It must not be zero, or the loop there would never advance.
  size_t chunk = 16384;
  std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };
  std::vector<std::string> messages, navigations, requested, newWindows, gone, cancelled;
  // Request id to URL, filled by SchemeRequest and read by SchemeCancel.
  std::map<int64_t, std::string> urlOf;
  std::map<std::string, std::string> bodies;
  std::vector<std::string> permissions;  // origin, then the kinds asked for
  // The answer to PermissionRequested. Off by default, so a page gets no capture device unless the
  // test turns this on.
  bool grant = false;                    // by URL: method, a space, the body
  std::map<int64_t, std::pair<std::string, std::string>> asyncResults;  // result, error
  std::map<int64_t, int> asyncAnswers;  // how many times each was answered
  std::vector<std::string> commits;
  int loadsFinished = 0;
  bool captured = false;
  Bytes capturedPNG;
  std::string capturedError;
};

TEST_F(Engine, PagePostsThroughTheHostAndTheCoreAnswersWithEval) {
  pages["/index.html"] = {"text/html", R"html(<!doctype html><title>t</title><script>
    window.fromCore = (s) => window.webkit.messageHandlers.kivo.postMessage("echo:" + s);
    window.webkit.messageHandlers.kivo.postMessage("hello");
  </script>)html"};
  auto w = open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("hello"); })) << "the page's message never came";
  EXPECT_EQ(requested, std::vector<std::string>{"kivo://localhost/index.html"});
  // The page defines fromCore before it posts "hello", so having heard that message guarantees the
  // function exists when this runs.
  perform(EvalCall{kWindow, "fromCore('pong')"});
  ASSERT_TRUE(waitFor([&] { return heard("echo:pong"); }));
  // The engine's page state went through the property notifications.
  ASSERT_TRUE(waitFor([&] { return w->webView->title() == "t" && !w->webView->isLoading(); }));
  EXPECT_EQ(w->webView->url()->absoluteString(), "kivo://localhost/index.html");
}

TEST_F(Engine, NavigationsAreDecidedByTheCoreThroughTheWindow) {
  pages["/index.html"] = {"text/html", R"html(<script>
    window.webkit.messageHandlers.kivo.postMessage("first");
    setTimeout(() => { location.href = "kivo://localhost/refused.html"; }, 0);
    setTimeout(() => { location.href = "kivo://localhost/allowed.html"; }, 200);
  </script>)html"};
  pages["/refused.html"] = {
      "text/html",
      "<script>window.webkit.messageHandlers.kivo.postMessage('refused loaded')</script>"};
  pages["/allowed.html"] = {
      "text/html",
      "<script>window.webkit.messageHandlers.kivo.postMessage('allowed loaded')</script>"};
  // Refuses by a piece of the URL. The refused attempt comes first, and the 200 ms timer for the
  // allowed page fires only if the original document is still alive, so hearing "allowed loaded"
  // also shows that a refusal leaves the current page running.
  allow = [](const std::string& url) { return url.find("refused") == std::string::npos; };
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("allowed loaded"); }));
  EXPECT_FALSE(heard("refused loaded"));
  EXPECT_NE(std::find(navigations.begin(), navigations.end(), "kivo://localhost/refused.html"),
            navigations.end());
  // The refused page was never fetched.
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "kivo://localhost/refused.html"), 0);
}

TEST_F(Engine, SubFrameMessagesNeverReachTheCore) {
  pages["/index.html"] = {"text/html", R"html(<iframe src="kivo://localhost/frame.html"
      onload="window.webkit.messageHandlers.kivo.postMessage('main after frame')"></iframe>
    <script>window.webkit.messageHandlers.kivo.postMessage("main");</script>)html"};
  // The frame tries the handler, and the engine's own postMessage around
  // the wrapper, and its parent's handler from its own script.
  pages["/frame.html"] = {"text/html", R"html(<script>
    const h = window.webkit.messageHandlers.kivo;
    h.postMessage("sub");
    try { Object.getPrototypeOf(h).postMessage.call(h, "sub around"); } catch (e) {}
    try { h.postMessage = () => {}; } catch (e) {}
    h.postMessage("sub again");
  </script>)html"};
  auto w = open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("main after frame"); }));
  // Messages that should not arrive cannot be waited for, so the loop gets 0.3 seconds more to
  // deliver any stray one before the list is compared.
  app->runUntil([] { return false; }, 0.3);
  EXPECT_EQ(messages, (std::vector<std::string>{"main", "main after frame"}));
  auto* v = dynamic_cast<WebKitGTKWebView*>(w->webView.get());
  ASSERT_NE(v, nullptr);
  // The frame posts three times, but only "sub around" calls the prototype's postMessage and so
  // bypasses the wrapper. The other two go through it and do not add to this count.
  EXPECT_EQ(v->untaggedMessages(), 1) << "the message around the wrapper reached the view";
}

// The script makes 40 rounds of 20,000 objects, each with a 256-byte buffer, about 205 MB in all.
// Each round drops the previous array, which leaves plenty to collect before the timer posts
// "two".
TEST_F(Engine, MessagesKeepTheirFrameAfterTheEngineCollectsGarbage) {
  pages["/index.html"] = {"text/html",
                          "<script>window.webkit.messageHandlers.kivo.postMessage('one')</script>"};
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("one"); }));
  // Nothing of the page holds the handler's script object any more; enough
  // garbage makes the engine collect it.
  perform(EvalCall{kWindow, R"js(
    for (let round = 0; round < 40; round++) {
      let junk = [];
      for (let i = 0; i < 20000; i++) junk.push({i, s: "x" + i, b: new ArrayBuffer(256)});
    }
    setTimeout(() => window.webkit.messageHandlers.kivo.postMessage('two'), 50);
  )js"});
  ASSERT_TRUE(waitFor([&] { return heard("two"); }));
}

TEST_F(Engine, SchemeResponsesStreamLargeBodies) {
  std::string big(300 * 1024 + 7, '\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < big.size(); i++) {
    // The i / 1000 term shifts the repeating letters every 1000 bytes, so a lost, doubled or
    // swapped piece changes the checksum. The body is plain ASCII, so the page's character codes
    // and length equal the bytes sent.
    big[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    // The same rolling sum as in the page's script. Reduced each step, it stays below about 31
    // million before the modulo, which is exact both in uint32_t and in a JavaScript number.
    sum = (sum * 31 + static_cast<uint8_t>(big[i])) % 1000003;
  }
  pages["/big.txt"] = {"text/plain", big};
  pages["/index.html"] = {"text/html", R"html(<script>
    fetch("kivo://localhost/big.txt").then(r => r.text()).then(t => {
      let s = 0;
      for (let i = 0; i < t.length; i++) s = (s * 31 + t.charCodeAt(i)) % 1000003;
      window.webkit.messageHandlers.kivo.postMessage("got " + t.length + " " + s);
    }, e => window.webkit.messageHandlers.kivo.postMessage("failed " + e));
  </script>)html"};
  chunk = 5000;  // not a multiple of the engine's reads
  open("/index.html");
  std::string want = "got " + std::to_string(big.size()) + " " + std::to_string(sum);
  // Waits for any message rather than the wanted one, so a failed fetch shows its error text in
  // the comparison below instead of running into the time limit.
  ASSERT_TRUE(waitFor([&] { return messages.size() >= 1; }));
  EXPECT_EQ(messages[0], want);
}

TEST_F(Engine, UserScriptsRunWhenAndWhereTheirFlagsSay) {
  pages["/index.html"] = {"text/html", R"html(<iframe src="kivo://localhost/frame.html" onload="
      const f = this.contentWindow;
      window.webkit.messageHandlers.kivo.postMessage(JSON.stringify(
          [window.startMain, window.endAll, f.startMain || null, f.endAll || null]));"></iframe>)html"};
  pages["/frame.html"] = {"text/html", "<p>frame</p>"};
  open("/index.html",
       {"window.startMain = document.readyState;", "window.endAll = document.readyState;"},
       {"", "ea"});
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  // With empty flags the script ran while the document was still loading, and in the main frame
  // only, hence the null for the frame. With "ea" it ran once parsing was done, in both frames.
  // The page can read the frame's variables because both share an origin.
  EXPECT_EQ(messages[0], R"(["loading","interactive",null,"interactive"])");
}

TEST_F(Engine, RequestBodiesReachTheCore) {
  pages["/index.html"] = {"text/html", R"html(<script>
    fetch("kivo://localhost/echo", {method: "POST", body: "payload-" + "x".repeat(100000)})
      .then(r => window.webkit.messageHandlers.kivo.postMessage("posted " + r.status));
  </script>)html"};
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0], "posted 404");  // the test's core serves no such page
  EXPECT_EQ(bodies["kivo://localhost/echo"], "POST payload-" + std::string(100000, 'x'));
}

TEST_F(Engine, AsyncFunctionsAnswerWithTheirValueOrTheirError) {
  pages["/index.html"] = {"text/html",
                          "<script>window.webkit.messageHandlers.kivo.postMessage('up')</script>"};
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("up"); }));
  perform(CallAsyncCall{kWindow, 1, "return JSON.stringify(await Promise.resolve(6 * 7));"});
  perform(CallAsyncCall{kWindow, 2, "throw new TypeError('nope');"});
  perform(CallAsyncCall{kWindow, 3, "return 1 +;"});
  perform(CallAsyncCall{kWindow, 4, "return 5;"});  // not a text: an empty result
  // The four calls may be answered in any order, so the test waits for all of them and looks each
  // up by its id.
  ASSERT_TRUE(waitFor([&] { return asyncResults.size() == 4; }));
  // The script returns JSON text, so the number 42 arrives as the string "42" with an empty error.
  EXPECT_EQ(asyncResults[1], (std::pair<std::string, std::string>{"42", ""}));
  EXPECT_EQ(asyncResults[2].first, "");
  EXPECT_NE(asyncResults[2].second.find("nope"), std::string::npos) << asyncResults[2].second;
  // rfind with position 0 tests for a prefix: the error must begin with "SyntaxError". The script
  // cannot be parsed, yet the call still gets an answer.
  EXPECT_EQ(asyncResults[3].second.rfind("SyntaxError", 0), 0u) << asyncResults[3].second;
  EXPECT_EQ(asyncResults[4], (std::pair<std::string, std::string>{"", ""}));
}

TEST_F(Engine, AnAsyncCallWaitingInADocumentThatGoesIsAnsweredAtTheCommit) {
  pages["/index.html"] = {"text/html",
                          "<script>window.webkit.messageHandlers.kivo.postMessage('up')</script>"};
  pages["/next.html"] = {"text/html", "<p>next</p>"};
  open("/index.html");
  // The first page's own commit has to be over before call 1 is sent. Otherwise that commit could
  // be counted as the one that ends the call, and the test would prove nothing about the second
  // page.
  ASSERT_TRUE(waitFor([&] { return heard("up") && commits.size() == 1; }));
  // Awaits a promise that never settles; the engine would answer only when
  // it collects the old document.
  perform(CallAsyncCall{kWindow, 1, "await new Promise(() => {}); return 'settled';"});
  perform(LoadURLCall{kWindow, "kivo://localhost/next.html"});
  ASSERT_TRUE(waitFor([&] { return commits.size() == 2; }));
  EXPECT_EQ(commits[1], "kivo://localhost/next.html");
  // Answered as the commit came, before the core heard of it.
  EXPECT_EQ(asyncResults[1],
            (std::pair<std::string, std::string>{"", std::string(kScriptPageChanged)}));
  // Sent after the commit, awaiting something that does settle: answered
  // from the new document.
  perform(CallAsyncCall{kWindow, 2,
                        "await new Promise(r => setTimeout(r, 50)); return location.pathname;"});
  // Uses count() because operator[] would insert an empty answer for id 2 while still waiting.
  ASSERT_TRUE(waitFor([&] { return asyncResults.count(2) == 1; }));
  EXPECT_EQ(asyncResults[2], (std::pair<std::string, std::string>{"/next.html", ""}));
  // Each call was answered exactly once, so the one ended by the commit was not answered again by
  // the old document.
  EXPECT_EQ(asyncAnswers, (std::map<int64_t, int>{{1, 1}, {2, 1}}));
}

TEST_F(Engine, RequestsThePageGivesUpOnAreCancelledToTheCore) {
  pages["/index.html"] = {"text/html", R"html(<script>
    const post = (s) => window.webkit.messageHandlers.kivo.postMessage(s);
    const held = new AbortController(), partial = new AbortController();
    fetch("kivo://localhost/held", {signal: held.signal}).catch(() => post("held aborted"));
    fetch("kivo://localhost/partial", {signal: partial.signal})
      .then(r => { post("partial headers"); return r.text(); }).catch(() => post("partial aborted"));
    window.abortAll = () => { held.abort(); partial.abort(); };
  </script>)html"};
  open("/index.html");
  // Three requests are the page, "/held" and "/partial". The held one gives the page no sign of
  // life, so its arrival at the core is the only thing to wait for before aborting.
  ASSERT_TRUE(waitFor([&] { return heard("partial headers") && requested.size() == 3; }));
  EXPECT_TRUE(cancelled.empty());
  perform(EvalCall{kWindow, "abortAll()"});
  ASSERT_TRUE(waitFor([&] { return cancelled.size() == 2; }));
  // The order in which the two cancellations come is not part of what is tested.
  std::sort(cancelled.begin(), cancelled.end());
  EXPECT_EQ(cancelled,
            (std::vector<std::string>{"kivo://localhost/held", "kivo://localhost/partial"}));
  EXPECT_TRUE(waitFor([&] { return heard("held aborted") && heard("partial aborted"); }));
}

TEST_F(Engine, DialogsNewWindowsAndACrashedPageReachTheHost) {
  pages["/index.html"] = {"text/html", R"html(<script>
    alert("a");
    const ok = confirm("b");
    const text = prompt("c", "d");
    window.webkit.messageHandlers.kivo.postMessage("after dialogs " + ok + " " + text);
    window.open("https://example.com/popup");
  </script>)html"};
  auto w = open("/index.html");
  // Each dialog is an alert the host presents over the scene; the user
  // taps OK on the alert, Cancel on the confirm and OK on the prompt.
  auto tapShown = [&](size_t button) {
    std::shared_ptr<AlertController> alert;
    EXPECT_TRUE(waitFor([&] {
      for (auto& win : scene->windows()) {
        auto vc = win->rootViewController();
        while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
        alert = std::dynamic_pointer_cast<AlertController>(vc);
        if (alert && alert->tap(button)) return true;
      }
      return false;
    }));
  };
  tapShown(0);  // alert: OK
  tapShown(0);  // confirm: Cancel
  tapShown(1);  // prompt: OK, with the default text
  // "false" is the cancelled confirm and "d" the prompt's default text, accepted unchanged.
  ASSERT_TRUE(waitFor([&] { return heard("after dialogs false d"); }));
  ASSERT_TRUE(waitFor([&] { return !newWindows.empty(); }));
  EXPECT_EQ(newWindows, std::vector<std::string>{"https://example.com/popup"});
  auto* v = dynamic_cast<WebKitGTKWebView*>(w->webView.get());
  ASSERT_NE(v, nullptr);
  // Ends the page's process from outside through WebKit's own API. The host is expected to report
  // it to the core with the reason "crashed".
  webkit_web_view_terminate_web_process(v->engine());
  ASSERT_TRUE(waitFor([&] { return !gone.empty(); }));
  EXPECT_EQ(gone, std::vector<std::string>{"crashed"});
}

// The platform layer alone: a web view with delegates of the test's own
// that answer the page's dialogs later, as a shown dialog would.
class LateDialogs : public WebUIDelegate, public ScriptMessageHandler {
 public:
  void runJavaScriptConfirmPanel(WebView&, const std::string& message, const FrameInfo& f,
                                 std::function<void(bool)> completion) override {
    asked.push_back(message + (f.isMainFrame ? " main" : " sub"));
    // Answers 0.05 seconds later from the main queue, after this method has returned. The
    // completion is captured by value so that it outlives the call.
    MainQueue::main().asyncAfter(0.05, [completion] { completion(true); });
  }
  void runJavaScriptTextInputPanel(WebView&, const std::string& prompt, const std::string& def,
                                   const FrameInfo&,
                                   std::function<void(std::optional<std::string>)> done) override {
    asked.push_back(prompt + " " + def);
    // Replies with a text other than the default, so the page's result shows that the answer came
    // from here.
    MainQueue::main().asyncAfter(0.05, [done] { done("typed"); });
  }
  void didReceiveScriptMessage(UserContentController&, const ScriptMessage& m) override {
    // Keeps only text posted by the main frame; anything else is dropped without a trace.
    if (m.frameInfo.isMainFrame && m.body.isString()) heard.push_back(m.body.string);
  }
  std::vector<std::string> asked, heard;
};

TEST_F(Engine, DialogsAnsweredLaterReachThePage) {
  auto d = std::make_shared<LateDialogs>();
  WebViewConfiguration config;
  // The handler is registered before the configuration is moved into the new view. Its name must
  // match the one the page uses under messageHandlers.
  config.userContentController->addScriptMessageHandler(d, "probe");
  auto v = WebView::Make(Rect{0, 0, 300, 300}, std::move(config));
  v->uiDelegate = d;
  v->loadHTMLString(R"html(<script>
    const ok = confirm("sure?");
    const t = prompt("name", "anon");
    window.webkit.messageHandlers.probe.postMessage(ok + " " + t);
  </script>)html",
                    URL::Parse("about:blank"));
  ASSERT_TRUE(waitFor([&] { return !d->heard.empty(); }));
  EXPECT_EQ(d->heard, std::vector<std::string>{"true typed"});
  // The prompt is asked only after the confirm has been answered, because the page's script stands
  // still in between. This fixes the order of the two entries.
  EXPECT_EQ(d->asked, (std::vector<std::string>{"sure? main", "name anon"}));
}

TEST_F(Engine, CaptureRequestsAreDecidedByTheCore) {
  pages["/index.html"] = {"text/html", R"html(<script>
    window.ask = (c) => navigator.mediaDevices.getUserMedia(c).then(
        s => { s.getTracks().forEach(t => t.stop()); return "granted"; }, e => e.name)
      .then(r => window.webkit.messageHandlers.kivo.postMessage(r));
    window.webkit.messageHandlers.kivo.postMessage("up");
  </script>)html"};
  auto w = open("/index.html");
  auto* v = dynamic_cast<WebKitGTKWebView*>(w->webView.get());
  ASSERT_NE(v, nullptr);
  // The machine has no camera: the engine's stand-in devices.
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(v->engine()), TRUE);
  ASSERT_TRUE(waitFor([&] { return heard("up"); }));
  perform(EvalCall{kWindow, "ask({audio: true})"});
  ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
  // `grant` is still false here, and the refusal reaches the page as the standard error name.
  // Message 0 is "up", so the answers start at index 1.
  EXPECT_EQ(messages[1], "NotAllowedError");
  grant = true;
  perform(EvalCall{kWindow, "ask({audio: true, video: true})"});
  ASSERT_TRUE(waitFor([&] { return messages.size() == 3; }));
  EXPECT_EQ(messages[2], "granted");
  // Two entries show that the core was asked again for the second request and the earlier refusal
  // was not simply reused.
  EXPECT_EQ(permissions, (std::vector<std::string>{"kivo://localhost microphone",
                                                   "kivo://localhost camera microphone"}));
}

TEST_F(Engine, HiddenSystemBarsDropTheWindowsDecorations) {
  auto key = scene->keyWindow();
  ASSERT_NE(key, nullptr);
  auto root = std::dynamic_pointer_cast<RootViewController>(key->rootViewController());
  ASSERT_NE(root, nullptr);
  GtkWindow* top = GTK_WINDOW(app->windowOf(scene));
  // The decorations follow barsHidden only in a layout pass, so each change is followed by one
  // before the window is checked.
  app->layout();
  EXPECT_TRUE(gtk_window_get_decorated(top));
  root->barsHidden = true;
  app->layout();
  EXPECT_FALSE(gtk_window_get_decorated(top));
  root->barsHidden = false;
  app->layout();
  EXPECT_TRUE(gtk_window_get_decorated(top));
}

TEST_F(Engine, SnapshotIsARealPicture) {
  pages["/index.html"] = {"text/html", R"html(<body style="margin:0;background:#fff">
    <div style="width:200px;height:300px;background:#2060c0"></div>
    <script>window.webkit.messageHandlers.kivo.postMessage("ready")</script></body>)html"};
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("ready") && loadsFinished > 0; }));
  app->runUntil([] { return false; }, 0.3);  // the first frame is painted
  perform(CapturePageCall{kWindow, 7});
  ASSERT_TRUE(waitFor([&] { return captured; }));
  ASSERT_EQ(capturedError, "");
  png_image image;
  // libpng's simplified API needs the structure zeroed and its version set before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, capturedPNG.data(), capturedPNG.size()));
  // Chosen after the header is read and before the buffer is sized, since PNG_IMAGE_SIZE depends
  // on width, height and format. It makes libpng convert the picture to four 8-bit channels,
  // whatever the file holds.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  EXPECT_EQ(image.width, 420u);
  EXPECT_EQ(image.height, 880u);
  auto at = [&](unsigned x, unsigned y) {
    // Rows are packed without padding, four bytes a pixel. For (100, 100) in a picture 420 wide
    // the offset is (100 * 420 + 100) * 4 = 168400.
    const uint8_t* p = &px[(y * image.width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // (100, 100) lies inside the 200 by 300 blue box and (300, 500) outside it, on the white body.
  // Together they catch a blank picture and a wrongly scaled one.
  EXPECT_EQ(at(100, 100), (std::vector<int>{0x20, 0x60, 0xc0}));
  EXPECT_EQ(at(300, 500), (std::vector<int>{0xff, 0xff, 0xff}));
}

// The RGB of a pixel of a decoded RGBA picture.
std::vector<int> pixelAt(const png_image& image, const std::vector<uint8_t>& px, unsigned x,
                         unsigned y) {
  const uint8_t* p = &px[(y * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST_F(Engine, WindowScreenshotShowsThePage) {
  pages["/index.html"] = {"text/html", R"html(<body style="margin:0;background:#fff">
    <div style="width:200px;height:300px;background:#2060c0"></div>
    <script>window.webkit.messageHandlers.kivo.postMessage("ready")</script></body>)html"};
  open("/index.html");
  ASSERT_TRUE(waitFor([&] { return heard("ready") && loadsFinished > 0; }));
  app->runUntil([] { return false; }, 0.3);  // the first frame is painted
  std::string path = ::testing::TempDir() + "kivo-window.png";
  // Removes a picture left by an earlier run, so that a save that wrote nothing cannot pass with
  // the old file.
  std::remove(path.c_str());
  ASSERT_TRUE(app->saveScreenshot(scene, path));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  EXPECT_EQ(image.width, 420u);
  EXPECT_EQ(image.height, 880u);
  EXPECT_EQ(pixelAt(image, px, 100, 100), (std::vector<int>{0x20, 0x60, 0xc0}));
  EXPECT_EQ(pixelAt(image, px, 300, 500), (std::vector<int>{0xff, 0xff, 0xff}));
  std::remove(path.c_str());
}

TEST_F(Engine, LandscapeOnlyTurnsTheWindow) {
  pages["/index.html"] = {"text/html", "<p>turn</p>"};
  auto w = open("/index.html");
  ASSERT_TRUE(waitFor([&] { return loadsFinished > 0; }));
  GtkWidget* top = app->windowOf(scene);
  auto view = WebKitGTKWebView::live().front();
  // Checks the GTK window and the web view's widget together, because the window can have its new
  // size before the widget has been allocated one to match.
  auto sizeIs = [&](int width, int height) {
    int ww = 0, wh = 0;
    gtk_window_get_size(GTK_WINDOW(top), &ww, &wh);
    GtkAllocation a;
    gtk_widget_get_allocation(view->widget(), &a);
    return ww == width && wh == height && a.width == width && a.height == height;
  };
  // Starts from a settled portrait size, so the later match on 880 by 420 can only come from the
  // turn.
  ASSERT_TRUE(waitFor([&] { return sizeIs(420, 880); }));
  // Through the host, as the core's orientation call comes (on the main
  // queue, whose blocks are followed by a layout pass): landscape only (the
  // core's bits for landscape left and right), then portrait only.
  auto call = [&](int64_t mask) {
    // The mask is captured by value because the block runs after this lambda has returned.
    MainQueue::main().async([this, mask] { perform(SetOrientationsCall{mask}); });
  };
  call(4 | 8);
  EXPECT_TRUE(waitFor([&] { return sizeIs(880, 420); }));
  // OrientationLandscape is tested as a mask; either landscape direction is accepted.
  EXPECT_NE(scene->interfaceOrientation() & OrientationLandscape, 0u);
  EXPECT_EQ(view->placed(), (Rect{0, 0, 880, 420}));
  auto screenIs = [&](double width, double height) {
    ScreenReply s = Host::shared()->screen();
    return s.width == width && s.height == height;
  };
  EXPECT_TRUE(screenIs(880, 420)) << "the screen the core is told of did not turn";
  // The turn back checks that the window, the view's placement and the reported screen all return
  // to portrait, not just that they can leave it.
  call(1);
  EXPECT_TRUE(waitFor([&] { return sizeIs(420, 880); }));
  EXPECT_EQ(view->placed(), (Rect{0, 0, 420, 880}));
  EXPECT_TRUE(screenIs(420, 880));
}

}  // namespace
}  // namespace KivoHost::testing
