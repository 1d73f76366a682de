// The host's web windows over the real engine: the test plays the core
// (answering navigation questions, serving the private scheme through the
// host's scheme handler, sending calls) while WebKit loads real pages.
// Runs under a display (xvfb-run in scripts/test).
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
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

constexpr int64_t kWindow = 1;
constexpr double kLimit = 30;  // seconds for the engine to get somewhere

struct Page {
  std::string mime;
  std::string body;
};

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!app) {
      WebKitGTKOptions o;
      o.ephemeral = true;
      app = new WebKitGTKApplication(o);
    }
  }

  void SetUp() override {
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    previous = setEventSender(
        [this](std::span<const uint8_t> m) -> std::optional<Bytes> { return onEvent(m); });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
  }

  void TearDown() override {
    if (!WebKitGTKApplication::available()) return;
    CloseWindowCall c;
    c.id = kWindow;
    if (Host::shared()->find(kWindow)) perform(c);
    app->disconnect(scene);
    app->runUntil([] { return false; }, 0.05);
    setEventSender(previous);
    Host::resetShared();
    Navigation::resetShared();
    Scenes::reset();
    Plugins::clearViewMakers();
    SchemeHandler::resetShared();
  }

  template <class C>
  void perform(const C& c) {
    dispatchCall(*Host::shared(), Encode(c));
  }

  // The core's side of every event the host sends.
  std::optional<Bytes> onEvent(std::span<const uint8_t> m) {
    if (m.empty()) return std::nullopt;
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
        return Bytes{static_cast<uint8_t>(allow(url) ? 1 : 0)};
      }
      case EventOp::LoadFinished:
        loadsFinished++;
        return Bytes{};
      case EventOp::SchemeRequest: {
        r.int64();
        int64_t req = r.int64();
        r.string();
        std::string url = r.string();
        requested.push_back(url);
        // Answered later, as the core's calls come: never inside the event.
        MainQueue::main().async([this, req, url] { serve(req, url); });
        return Bytes{};
      }
      case EventOp::Captured: {
        r.int64();
        capturedPNG = r.bytes();
        capturedError = r.string();
        captured = true;
        return Bytes{};
      }
      default:
        return Bytes{};
    }
  }

  void serve(int64_t req, const std::string& url) {
    std::string path = url.substr(url.find("localhost") + 9);
    auto it = pages.find(path);
    if (it == pages.end()) {
      SchemeRespondCall r{req, 404, {"Content-Type", "text/plain"}};
      perform(r);
      perform(SchemeFinishCall{req});
      return;
    }
    perform(SchemeRespondCall{req, 200, {"Content-Type", it->second.mime}});
    const std::string& body = it->second.body;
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
  std::shared_ptr<WebWindow> open(const std::string& path) {
    CreateWindowCall c;
    c.id = kWindow;
    c.schemes = {"kivo"};
    perform(c);
    perform(ShowWindowCall{kWindow});
    perform(LoadURLCall{kWindow, "kivo://localhost" + path});
    return std::dynamic_pointer_cast<WebWindow>(Host::shared()->find(kWindow));
  }

  bool waitFor(const std::function<bool()>& done) { return app->runUntil(done, kLimit); }
  bool heard(const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  static inline WebKitGTKApplication* app = nullptr;
  std::shared_ptr<WindowScene> scene;
  EventSender previous;
  std::map<std::string, Page> pages;
  size_t chunk = 16384;
  std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };
  std::vector<std::string> messages, navigations, requested;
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
  app->runUntil([] { return false; }, 0.3);
  EXPECT_EQ(messages, (std::vector<std::string>{"main", "main after frame"}));
  auto* v = dynamic_cast<WebKitGTKWebView*>(w->webView.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->untaggedMessages(), 1) << "the message around the wrapper reached the view";
}

TEST_F(Engine, SchemeResponsesStreamLargeBodies) {
  std::string big(300 * 1024 + 7, '\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < big.size(); i++) {
    big[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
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
  ASSERT_TRUE(waitFor([&] { return messages.size() >= 1; }));
  EXPECT_EQ(messages[0], want);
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
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, capturedPNG.data(), capturedPNG.size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  EXPECT_EQ(image.width, 420u);
  EXPECT_EQ(image.height, 880u);
  auto at = [&](unsigned x, unsigned y) {
    const uint8_t* p = &px[(y * image.width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(100, 100), (std::vector<int>{0x20, 0x60, 0xc0}));
  EXPECT_EQ(at(300, 500), (std::vector<int>{0xff, 0xff, 0xff}));
}

}  // namespace
}  // namespace KivoHost::testing
