// The product started while its web application is down, over the real
// core, the host and the WebKitGTK engine: the window shows the built-in
// splash page (not the engine's error page, not a blank one), and when a
// server comes up on the application's port the application appears by
// itself, through the splash page's retries, without a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/kivo.h"
#include "tests/webengine/demo_server.h"
#include "tests/webengine/engine_harness.h"
#include "vantoro-app/product.h"

namespace enginetest {
namespace {

void ProductMain() {
  if (kivo::Error e = vantoro::Main()) std::fprintf(stderr, "%s\n", e.text().c_str());
}

// A loopback port nothing listens on (bound once and let go).
uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::perror("free port");
    std::abort();
  }
  close(fd);
  return ntohs(a.sin_port);
}

std::string engineURL() {
  auto views = KivoHost::WebKitGTKWebView::live();
  if (views.empty()) return "";
  auto u = views.front()->url();
  return u ? u->absoluteString() : "";
}

TEST(ProductRecoveryEngine, TheSplashPageStandsInUntilTheApplicationComesUp) {
  Harness& h = Harness::get();
  const uint16_t port = freePort();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  setenv("VANTORO_WEB_ADDRESS", address.c_str(), 1);
  if (!h.start(ProductMain)) GTEST_SKIP() << "no display: run under xvfb-run";
  std::shared_ptr<kivo::Window> window;
  ASSERT_TRUE(h.runUntil([&] {
    h.onCore([&] {
      auto all = kivo::Windows();
      if (!all.empty()) window = all.front();
    });
    return window != nullptr;
  })) << "the product made no window";

  // Refused: the splash page, loaded and drawn.
  ASSERT_TRUE(h.runUntil([&] {
    auto views = KivoHost::WebKitGTKWebView::live();
    return !views.empty() && !views.front()->isLoading() && engineURL() == "kivo://localhost/";
  })) << "the window shows "
      << engineURL();
  ASSERT_TRUE(
      h.waitTrue(window, "document.readyState === 'complete' && !!document.querySelector('img')"));
  EXPECT_EQ(h.value(window, "location.href"), "kivo://localhost/");
  ASSERT_EQ(
      h.value(
          window,
          "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"),
      true);
  // The splash page's colours: its dark background all round and the
  // brand's rose in the logo at the middle.
  auto rose = [](const std::vector<int>& p) { return p[0] > 180 && p[1] < 110 && p[2] < 140; };
  auto splashLike = [&](const Picture& p) {
    bool dark = true;
    for (auto [x, y] :
         {std::pair{5u, 5u}, {p.width - 5, 5u}, {5u, p.height - 5}, {p.width - 5, p.height - 5}})
      dark &= p.at(x, y) == std::vector<int>{9, 9, 11};
    bool brand = false;
    for (unsigned y = p.height / 3; y < p.height * 2 / 3 && !brand; y += 2)
      for (unsigned x = p.width / 3; x < p.width * 2 / 3 && !brand; x += 2)
        brand = rose(p.at(x, y));
    return dark && brand;
  };
  auto pic = h.screenshotWhen(splashLike);
  ASSERT_TRUE(pic);
  EXPECT_TRUE(splashLike(*pic)) << "the window does not look like the splash page";
  if (const char* keep = std::getenv("KIVO_KEEP_SCREENSHOT")) {
    // For a person to look at: the same picture, saved again.
    h.app->saveScreenshot(h.scene, keep);
  }
  // Tries fail while the port is closed, and leave the splash page as it
  // is: its document was fetched once, and the window still shows it.
  // The URLs of the core's LoadURL calls and of the host's requests for
  // private-scheme documents, in order.
  auto urls = [&](bool loads) {
    std::vector<std::string> out;
    for (const auto& m : loads ? h.recordedCalls(26) : h.recordedEvents(36)) {
      KivoHost::WireReader r(std::span<const uint8_t>(m).subspan(1));
      r.int64();  // the window
      if (!loads) {
        r.int64();   // the request
        r.string();  // the method
      }
      out.push_back(r.string());
    }
    return out;
  };
  const std::string remote = address + "?appv=0.4.0";
  ASSERT_TRUE(h.runUntil([&] { return urls(true).size() >= 3; }, 10)) << "no try";
  h.idle(0.3);  // the try is refused at once
  EXPECT_EQ(urls(true), (std::vector<std::string>{remote, "kivo://localhost/", remote}));
  const std::vector<std::string> documents = urls(false);
  EXPECT_EQ(std::count(documents.begin(), documents.end(), "kivo://localhost/"), 1)
      << "the splash page was loaded again";
  EXPECT_EQ(engineURL(), "kivo://localhost/");
  EXPECT_EQ(h.value(window, "location.href"), "kivo://localhost/");
  std::string pageURL;
  h.onCore([&] { pageURL = window->Page()->URL(); });
  EXPECT_EQ(pageURL, "kivo://localhost/");

  // The application comes up on its port: the window goes to it by itself,
  // within one retry delay, with its version and configuration.
  auto up = std::chrono::steady_clock::now();
  DemoServer server(VANTORO_DEMO_DIR, port);
  ASSERT_TRUE(h.runUntil(
      [&] {
        auto views = KivoHost::WebKitGTKWebView::live();
        return !views.empty() && !views.front()->isLoading() && engineURL().rfind(address, 0) == 0;
      },
      40))
      << "the window still shows " << engineURL();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - up).count();
  EXPECT_LE(took, 31) << "later than the longest retry delay";
  ASSERT_TRUE(h.waitTrue(window, "document.readyState === 'complete' && !!window.kivo"));
  EXPECT_EQ(h.value(window, "location.href"), address + "?appv=0.4.0");
  EXPECT_EQ(h.value(window, "JSON.stringify(window.__VANTORO_APP__)"),
            R"({"version":"0.4.0","platform":"ios","nativeFullscreen":true})");
  // The application's page is trusted again: its bound object answers.
  EXPECT_EQ(
      h.value(window, "kivo.call('Player.SetFullscreen', false).then(() => 'ok', e => e.message)"),
      "ok");
}

}  // namespace
}  // namespace enginetest
