// The private scheme end to end: the headless host's web view fetches from
// kivo://localhost/, the host's scheme handler sends the request, the
// mobile backend hands it to the window's handler, and the core's scheme
// serving answers from the frontend through the host's scheme task.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "kivo/app.h"
#include "kivo/frontend.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/internal/mobile/window_fixture.h"
#include "kivo/main.h"
#include "kivo/scheme/scheme_internal.h"

namespace {

namespace mobile = kivo::mobile;
namespace platform = kivo::platform;

std::atomic<int64_t> windowID{0};

// A window handler that serves its scheme requests and downloads through
// the core, as the core's own window handler does.
class Serving : public mobile::testing::Handler, public std::enable_shared_from_this<Serving> {
 public:
  Serving() : Handler("w", own) {}
  std::shared_ptr<kivo::schemeWindow> self() {
    return std::make_shared<kivo::handlerSchemeWindow>(
        1, [](std::string_view o) { return o == "https://app.vantoro.example"; }, nullptr,
        weak_from_this());
  }
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> r) override {
    kivo::serveSchemeRequest(self(), std::move(r));
  }
  void SchemeDownload(const std::string& url) override { kivo::downloadSchemeURL(self(), url); }
  std::string DownloadStarted(const std::string& url, const std::string& name) override {
    std::lock_guard<std::mutex> lock(mu);
    started = url + " " + name;
    return destination;
  }
  void DownloadFinished(const std::string& url, const std::string& path,
                        const kivo::Error& err) override {
    std::lock_guard<std::mutex> lock(mu);
    finished = url + " | " + path + " | " + err.text();
  }
  std::string finishedNow() {
    std::lock_guard<std::mutex> lock(mu);
    return finished;
  }
  std::string startedNow() {
    std::lock_guard<std::mutex> lock(mu);
    return started;
  }

  std::vector<std::string> own;
  std::mutex mu;
  std::string destination, started, finished;
};

std::shared_ptr<Serving> handler;
std::string downloadPath;

void ProductMain() {
  kivo::App.WhenReady([] {
    auto* b = mobile::Backend::Current();
    handler = std::make_shared<Serving>();
    handler->destination = downloadPath;
    platform::WindowOptions o;
    o.Schemes = {"kivo"};
    auto w = b->NewWindow(std::make_shared<platform::WindowOptions>(o), handler);
    auto own = std::dynamic_pointer_cast<mobile::window>(w.value());
    own->Show();
    // A page asked to download a file of the frontend.
    handler->SchemeDownload("kivo://localhost/assets/app.js");
    windowID = mobile::wireNumber(own->id);
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

std::string field(const KivoHost::HTTPURLResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headerFields) {
    if (n == name) return v;
  }
  return {};
}

TEST(SchemeEndToEnd, TheHostLoadsTheFrontendThroughTheCore) {
  downloadPath = ::testing::TempDir() + "kivo-e2e-download-" + std::to_string(::getpid()) + ".js";
  std::remove(downloadPath.c_str());
  kivo::SetFrontend(kivo::MemoryFS({{"index.html", "<!doctype html><title>Vantoro</title>"},
                                    {"assets/app.js", "export const x = 1;"},
                                    {"big.bin", std::string(300 * 1024, 'b')},
                                    {"huge.bin", std::string(16 << 20, 'h')}}));
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  auto scene = app.connectScene();
  app.activate(scene);
  std::shared_ptr<KivoHost::SimWebView> view;
  ASSERT_TRUE(app.queue().runUntil([&] {
    if (windowID == 0) return false;
    auto w =
        std::dynamic_pointer_cast<KivoHost::WebWindow>(KivoHost::Host::shared()->find(windowID));
    if (w) view = std::dynamic_pointer_cast<KivoHost::SimWebView>(w->webView);
    return view != nullptr;
  }));

  auto fetch = [&](const std::string& url) {
    KivoHost::URLRequest r;
    r.url = KivoHost::URL::Parse(url);
    r.httpMethod = "GET";
    auto task = view->fetch(r);
    // Null unless it ended with a response: the checks below then fail
    // instead of reading what is not there.
    if (!task || !app.queue().runUntil([&] { return task->ended(); }) || !task->response) {
      ADD_FAILURE() << url << " did not end with a response";
      return std::shared_ptr<KivoHost::SimSchemeTask>();
    }
    return task;
  };

  auto root = fetch("kivo://localhost/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->response->statusCode, 200);
  EXPECT_EQ(field(*root->response, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(std::string(root->data.begin(), root->data.end()),
            "<!doctype html><title>Vantoro</title>");
  EXPECT_TRUE(root->finished);

  auto route = fetch("kivo://localhost/settings");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->response->statusCode, 200);
  EXPECT_EQ(route->data.size(), root->data.size());

  auto js = fetch("kivo://localhost/assets/app.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(field(*js->response, "Content-Type"), "text/javascript; charset=utf-8");

  auto missing = fetch("kivo://localhost/nope.css");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->response->statusCode, 404);

  auto big = fetch("kivo://localhost/big.bin");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->data.size(), 300u * 1024);
  EXPECT_EQ(big->dataCalls, 2);  // 262144 and 45056
  EXPECT_TRUE(big->finished);

  // A page that does not read its answer: the core stops serving a little
  // past the host's 1 MiB mark, and goes on once the page reads.
  {
    KivoHost::URLRequest r;
    r.url = KivoHost::URL::Parse("kivo://localhost/huge.bin");
    r.httpMethod = "GET";
    auto slow = view->fetch(r);
    ASSERT_TRUE(slow);
    slow->paused = true;
    EXPECT_FALSE(
        app.queue().runUntil([&] { return slow->ended() || slow->data.size() > (4u << 20); },
                             std::chrono::milliseconds(500)));
    EXPECT_GT(slow->data.size(), 1u << 20);
    EXPECT_LE(slow->data.size(), (1u << 20) + 6 * 256 * 1024) << "the core ran on";
    // Reading it all as it comes lets the rest through.
    slow->onProgress = [](KivoHost::SimSchemeTask& t) { t.read(); };
    slow->read();
    ASSERT_TRUE(app.queue().runUntil([&] { return slow->ended(); }));
    EXPECT_TRUE(slow->finished);
    EXPECT_EQ(slow->data.size(), 16u << 20);
  }

  ASSERT_TRUE(app.queue().runUntil([&] { return !handler->finishedNow().empty(); }));
  EXPECT_EQ(handler->finishedNow(), "kivo://localhost/assets/app.js | " + downloadPath + " | ");
  EXPECT_EQ(handler->startedNow(), "kivo://localhost/assets/app.js app.js");
  std::FILE* f = std::fopen(downloadPath.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "export const x = 1;");
  std::remove(downloadPath.c_str());
  app.terminate();
}

}  // namespace
