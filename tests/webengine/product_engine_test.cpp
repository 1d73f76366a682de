// The product as scripts/run runs it: its own main over the real core, the
// host on the WebKitGTK engine, and the demo web application served over
// loopback HTTP, its address given through VANTORO_WEB_ADDRESS.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <set>

#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "kivo/kivo.h"
#include "tests/webengine/demo_server.h"
#include "tests/webengine/engine_harness.h"
#include "vantoro-app/product.h"

namespace enginetest {
namespace {

void ProductMain() {
  if (kivo::Error e = vantoro::Main()) std::fprintf(stderr, "%s\n", e.text().c_str());
}

class ProductEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    static DemoServer server(VANTORO_DEMO_DIR);
    setenv("VANTORO_WEB_ADDRESS", server.address().c_str(), 1);
    address = server.address();
    if (!h.start(ProductMain)) GTEST_SKIP() << "no display: run under xvfb-run";
    // The product opens its window once the application is ready.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kLimit));
    while (!window && std::chrono::steady_clock::now() < deadline) {
      h.onCore([&] {
        auto all = kivo::Windows();
        if (!all.empty()) window = all.front();
      });
      if (!window) h.idle(0.05);
    }
    ASSERT_NE(window, nullptr) << "the product made no window";
    // Loaded from the demo's address, as the engine says: what follows asks
    // the application's document, not the one before it.
    ASSERT_TRUE(h.runUntil([&] {
      auto views = KivoHost::WebKitGTKWebView::live();
      if (views.empty() || views.front()->isLoading()) return false;
      auto url = views.front()->url();
      return url && url->absoluteString().rfind(address, 0) == 0;
    })) << "the demo never loaded";
    ASSERT_TRUE(waitTrue("document.readyState === 'complete' && !!window.kivo"));
  }

  kivo::Result<nlohmann::json> eval(const std::string& script) { return h.eval(window, script); }
  nlohmann::json value(const std::string& script) { return h.value(window, script); }
  bool waitTrue(const std::string& expr) { return h.waitTrue(window, expr); }
  // The top-level window's size and the web view's, both as width, height.
  std::vector<int> sizes() {
    int ww = 0, wh = 0;
    gtk_window_get_size(GTK_WINDOW(h.app->windowOf(h.scene)), &ww, &wh);
    GtkAllocation a{};
    auto views = KivoHost::WebKitGTKWebView::live();
    if (!views.empty()) gtk_widget_get_allocation(views.front()->widget(), &a);
    return {ww, wh, a.width, a.height};
  }

  Harness& h = Harness::get();
  std::shared_ptr<kivo::Window> window;
  std::string address;
};

TEST_F(ProductEngine, TheWindowShowsTheDemoApplication) {
  // The remote application, with the product's version, in the product's
  // trusted window.
  EXPECT_EQ(value("location.href"), address + "?appv=0.4.0");
  EXPECT_EQ(value("!!window.__VANTORO_APP__ && document.title.length > 0"), true);
  // A block the page paints with a solid colour of its own, in view.
  auto block = value(R"js((() => {
    for (const e of document.querySelectorAll('body *')) {
      const m = /^rgb\((\d+), (\d+), (\d+)\)$/.exec(getComputedStyle(e).backgroundColor);
      const r = e.getBoundingClientRect();
      if (m && r.width >= 40 && r.height >= 40 && r.bottom <= innerHeight)
        return {x: Math.round(r.left + r.width / 5), y: Math.round(r.top + r.height / 5),
                rgb: [+m[1], +m[2], +m[3]]};
    }
    return null;
  })())js");
  ASSERT_TRUE(block.is_object()) << "the demo paints no solid block";
  // The page has drawn frames; the window shows one of them a little later.
  ASSERT_EQ(
      value("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"),
      true);
  auto colours = [](const Picture& p) {
    std::set<std::vector<int>> seen;
    for (unsigned y = 0; y < p.height; y += 4)
      for (unsigned x = 0; x < p.width; x += 4) seen.insert(p.at(x, y));
    return seen.size();
  };
  auto pic = h.screenshotWhen([&](const Picture& p) { return colours(p) > 1; });
  ASSERT_TRUE(pic);
  EXPECT_GT(colours(*pic), 2u) << "the window is blank";
  EXPECT_EQ(pic->width, 420u);
  EXPECT_EQ(pic->height, 880u);
  EXPECT_EQ(pic->at(block["x"].get<unsigned>(), block["y"].get<unsigned>()),
            block["rgb"].get<std::vector<int>>())
      << "the page's block is not where the page drew it: " << block.dump();
}

TEST_F(ProductEngine, TheAppKnowsItsOwnBuild) {
  // From the host's application information on this machine, not the
  // headless model's bundle.
  std::string version, name;
  h.onCore([&] {
    version = kivo::App.Version();
    name = kivo::App.Name();
  });
  EXPECT_EQ(version, "0.4.0");
  EXPECT_EQ(name, "Vantoro");
  auto info = KivoHost::Host::shared()->appInfo();
  EXPECT_EQ(info.version, "0.4.0");
  EXPECT_NE(info.system, "iOS");
  EXPECT_NE(info.model, "iPhone");
}

TEST_F(ProductEngine, FullScreenFromThePageTurnsTheWindowLandscape) {
  ASSERT_TRUE(h.runUntil([&] { return sizes() == std::vector<int>{420, 880, 420, 880}; }));
  // The demo's own switch, as a user taps it: Player.SetFullscreen(true)
  // through the page's generated module and the bridge.
  ASSERT_EQ(value("(document.getElementById('fullscreen').click(), true)"), true);
  auto turned = [&](int width, int height) {
    return h.runUntil([&] { return sizes() == std::vector<int>{width, height, width, height}; });
  };
  EXPECT_TRUE(turned(880, 420)) << sizes()[0] << "x" << sizes()[1];
  auto screen = KivoHost::Host::shared()->screen();
  EXPECT_EQ(std::vector<double>({screen.width, screen.height}), std::vector<double>({880, 420}));
  // The page lays itself out in the turned window.
  EXPECT_TRUE(waitTrue("innerWidth === 880 && innerHeight === 420"));

  // Back, straight through the bridge this time.
  EXPECT_EQ(value("kivo.call('Player.SetFullscreen', false).then(() => 'ok', e => e.message)"),
            "ok");
  EXPECT_TRUE(turned(420, 880)) << sizes()[0] << "x" << sizes()[1];
  EXPECT_TRUE(waitTrue("innerWidth === 420 && innerHeight === 880"));
}

}  // namespace
}  // namespace enginetest
