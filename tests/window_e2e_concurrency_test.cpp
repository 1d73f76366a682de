// The core's windows over the mobile backend and the headless host, as the
// product runs: a window the product makes loads its page with the core's
// scripts injected, the page's messages reach the window's listeners, and a
// link the user opens in a new window leaves for the system browser once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/app.h"
#include "kivo/main.h"
#include "kivo/window.h"
#include "kivo/window/window_state.h"

namespace {

std::mutex mu;
std::shared_ptr<kivo::Window> window;
std::string secret;
std::vector<std::string> colours;
std::atomic<bool> made{false};
// The URLs of the core's OpenURL calls, as the host's dispatch saw them.
std::vector<std::string> openCalls;
constexpr uint8_t openURLCall = 48;

void ProductMain() {
  kivo::App.WhenReady([] {
    kivo::WindowOptions o;
    o.URL = "index.html";
    auto w = kivo::NewWindow(o);
    w->Page()->OnThemeColorChanged([](kivo::Color c, bool has) {
      std::lock_guard<std::mutex> lock(mu);
      colours.push_back(has ? std::to_string(c.R) + "," + std::to_string(c.G) + "," +
                                  std::to_string(c.B) + "," + std::to_string(c.A)
                            : "none");
    });
    std::lock_guard<std::mutex> lock(mu);
    window = w;
    secret = kivo::stateOf(*w)->secret;
    made = true;
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

std::shared_ptr<KivoHost::SimWebView> hostView() {
  for (const auto& [id, w] : KivoHost::Host::shared()->windows) {
    if (auto web = std::dynamic_pointer_cast<KivoHost::WebWindow>(w)) {
      if (auto v = std::dynamic_pointer_cast<KivoHost::SimWebView>(web->webView)) return v;
    }
  }
  return nullptr;
}

TEST(WindowEndToEnd, PageScriptsMessagesAndLinksThroughTheHost) {
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  KivoHost::CoreLink::setDispatch([](std::span<const uint8_t> msg) {
    if (!msg.empty() && msg[0] == openURLCall) {
      KivoHost::WireReader r(msg.subspan(1));
      std::lock_guard<std::mutex> lock(mu);
      openCalls.push_back(r.string());
    }
    return KivoHost::dispatchCall(*KivoHost::Host::shared(), msg);
  });
  auto scene = app.connectScene();
  app.activate(scene);
  ASSERT_TRUE(app.queue().runUntil([] {
    auto v = made.load() ? hostView() : nullptr;
    return v && !v->loads.empty();
  }));
  auto view = hostView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->loads.back().url.has_value());
  EXPECT_EQ(view->loads.back().url->absoluteString(), "kivo://localhost/index.html");

  const auto& scripts = view->configuration().userContentController->userScripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_TRUE(scripts[0].source.starts_with("(function(__KIVO_CONFIG__){\n"));
  EXPECT_NE(scripts[0].source.find("\"secret\":\"" + secret + "\""), std::string::npos);
  EXPECT_TRUE(scripts[1].source.starts_with(
      "window.__kivo&&window.__kivo.receive({\"t\":\"event\",\"n\":\"kivo:preferences\",\"p\":"));

  // The page commits and reports its theme colour through the bridge.
  view->commit();
  view->finish();
  ASSERT_TRUE(
      view->postMessage(KivoHost::JSValue::Text(secret + R"({"t":"theme-color","v":"#336699"})")));
  ASSERT_TRUE(app.queue().runUntil([] {
    std::lock_guard<std::mutex> lock(mu);
    return !colours.empty() && colours.back() != "none";
  }));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(colours.back(), "51,102,153,255");
  }

  // A link the user opens in a new window leaves once, through the core; a
  // pop-up a script opens without the user does not leave at all, and the
  // host, which heard the core's answer each time, opens nothing itself.
  view->openWindow("https://elsewhere.test/a", true);
  view->openWindow("https://popup.test/", false);
  ASSERT_TRUE(app.queue().runUntil([] {
    std::lock_guard<std::mutex> lock(mu);
    return !openCalls.empty();
  }));
  static_cast<void>(app.queue().runUntil([] { return false; }, std::chrono::milliseconds(200)));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(openCalls, std::vector<std::string>{"https://elsewhere.test/a"});
  }
  EXPECT_TRUE(app.openedURLs().empty());

  // Script evaluation crosses both halves: the expression form fails to
  // parse in the page, the statement form answers.
  view->asyncResponder = [](const std::string& body) {
    KivoHost::ScriptResult r;
    if (body.find("await(\nreturn 6 * 7\n)") != std::string::npos) {
      r.error = KivoHost::WebError{"WKErrorDomain", 4, "SyntaxError: Unexpected keyword 'return'",
                                   std::nullopt};
    } else {
      r.value = KivoHost::JSValue::Text(R"({"ok":true,"v":42})");
    }
    return r;
  };
  std::shared_ptr<kivo::Window> w;
  {
    std::lock_guard<std::mutex> lock(mu);
    w = window;
  }
  kivo::Result<nlohmann::json> result;
  std::atomic<bool> evaluated{false};
  std::thread caller([&] {
    result = w->Page()->Eval("return 6 * 7");
    evaluated = true;
  });
  ASSERT_TRUE(app.queue().runUntil([&] { return evaluated.load(); }));
  caller.join();
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(*result, 42);
  ASSERT_EQ(view->asyncBodies.size(), 2u);
  EXPECT_EQ(view->asyncBodies[1], kivo::evalStatementWrapper("return 6 * 7"));

  {
    std::lock_guard<std::mutex> lock(mu);
    window.reset();
  }
  w.reset();
  app.terminate();
}

}  // namespace
