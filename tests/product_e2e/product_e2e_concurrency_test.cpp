// The product end to end: its own start-up code with the real core and the
// real host on the headless platform model, judged at the boundary, in the
// order a user meets it. Only the unlock delay runs on the model's virtual
// clock instead of a sleeping task.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/Trace.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/base/task.h"
#include "kivo/main.h"
#include "vantoro-app/product.h"

namespace {

constexpr const char* kAddress = "https://app.example.test/";

KivoHost::SimApplication* sim = nullptr;

std::mutex mu;
std::vector<std::vector<uint8_t>> calls;  // every call the core made, as sent
std::vector<std::string> lines;           // the trace: events with their replies

void ProductMain() {
  (void)vantoro::Main(
      vantoro::AppEffects([](std::chrono::milliseconds d, std::function<void()> fn) {
        // Due on the model's clock; then off the main thread, as on a device.
        sim->queue().asyncAfter(static_cast<double>(d.count()) / 1000,
                                [fn = std::move(fn)] { kivo::Go(fn); });
      }));
}

std::vector<std::vector<uint8_t>> takeCalls() {
  std::lock_guard<std::mutex> lock(mu);
  return std::exchange(calls, {});
}

std::vector<std::string> described(const std::vector<std::vector<uint8_t>>& cs, uint8_t op) {
  std::vector<std::string> out;
  for (const auto& c : cs)
    if (!c.empty() && c[0] == op) out.push_back(KivoHost::describeCall(c));
  return out;
}

std::vector<std::vector<uint8_t>> ofOp(const std::vector<std::vector<uint8_t>>& cs, uint8_t op) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& c : cs)
    if (!c.empty() && c[0] == op) out.push_back(c);
  return out;
}

constexpr uint8_t opCreateWindow = 7, opShowWindow = 10, opSetBackground = 13, opLoadURL = 26,
                  opEval = 32, opOpenURL = 48, opSetSystemBars = 59, opSetOrientations = 60;

// The script of each Eval call, whole.
std::vector<std::string> evals(const std::vector<std::vector<uint8_t>>& cs) {
  std::vector<std::string> out;
  for (const auto& c : ofOp(cs, 32)) {
    KivoHost::WireReader r(std::span<const uint8_t>(c).subspan(1));
    (void)r.int64();
    out.push_back(r.string());
  }
  return out;
}

std::shared_ptr<KivoHost::SimWebView> hostView() {
  for (const auto& [id, w] : KivoHost::Host::shared()->windows) {
    if (auto web = std::dynamic_pointer_cast<KivoHost::WebWindow>(w)) {
      if (auto v = std::dynamic_pointer_cast<KivoHost::SimWebView>(web->webView)) return v;
    }
  }
  return nullptr;
}

struct ProductEndToEnd : ::testing::Test {
  // Runs the model until the calls seen so far include one of op.
  bool waitFor(uint8_t op) {
    return sim->queue().runUntil([op] {
      std::lock_guard<std::mutex> lock(mu);
      for (const auto& c : calls)
        if (!c.empty() && c[0] == op) return true;
      return false;
    });
  }
  // Lets every task and queued block settle (the core answers on its own
  // thread): a quiet stretch of the queue with nothing left to do.
  void settle() {
    (void)sim->queue().runUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  std::string call(const std::string& secret, int id, bool on) {
    return secret + R"({"t":"call","id":)" + std::to_string(id) +
           R"(,"k":"page1","m":"Player.SetFullscreen","a":[)" + (on ? "true" : "false") + "]}";
  }
};

TEST_F(ProductEndToEnd, FromLaunchToFullScreenLinksAndTheSplash) {
  setenv("VANTORO_WEB_ADDRESS", kAddress, 1);
  KivoHost::SimApplication app;
  sim = &app;
  kivo::SetProductMain(ProductMain);
  KivoHost::CoreLink::setTrace([](const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(line);
  });
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  // After the launch, which installs the host's own dispatch: this one
  // records each call on its way there.
  KivoHost::CoreLink::setDispatch([](std::span<const uint8_t> msg) {
    {
      std::lock_guard<std::mutex> lock(mu);
      calls.emplace_back(msg.begin(), msg.end());
    }
    return KivoHost::dispatchCall(*KivoHost::Host::shared(), msg);
  });
  auto scene = app.connectScene();
  app.activate(scene);

  // Start-up: the application's questions, then the window, shown, loading
  // the remote application with its version.
  ASSERT_TRUE(waitFor(opLoadURL));
  settle();
  std::vector<std::vector<uint8_t>> cs = takeCalls();
  {
    // The core's first questions, from the trace (TimeZone comes during
    // the launch, before the recording dispatch is in place).
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> first;
    for (const std::string& l : lines)
      if (l.rfind("call  ", 0) == 0 && first.size() < 3) first.push_back(l.substr(6));
    EXPECT_EQ(first, (std::vector<std::string>{"TimeZone", "AppInfo", "Theme"}));
  }
  const std::vector<std::vector<uint8_t>> creates = ofOp(cs, opCreateWindow);
  ASSERT_EQ(creates.size(), 1u);
  KivoHost::WireReader r(std::span<const uint8_t>(creates[0]).subspan(1));
  KivoHost::CreateWindowCall cw = KivoHost::CreateWindowCall::decode(r);
  EXPECT_EQ(cw.id, 1);
  EXPECT_TRUE(cw.hasBackground);
  EXPECT_EQ(cw.background, 0xFAFAFAFF);
  EXPECT_EQ(cw.schemes, std::vector<std::string>{"kivo"});
  ASSERT_EQ(cw.scripts.size(), 3u);
  EXPECT_NE(cw.scripts[0].find(R"("platform":"ios")"), std::string::npos);
  EXPECT_NE(cw.scripts[0].find(R"("windowId":1)"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cw.scripts[0], m, std::regex(R"re("secret":"([A-Z2-7]{26})")re")));
  const std::string secret = m[1];
  EXPECT_EQ(cw.scripts[2],
            "window.__VANTORO_APP__={version:\"0.4.0\",platform:\"ios\",nativeFullscreen:true};");
  EXPECT_EQ(described(cs, opLoadURL),
            std::vector<std::string>{"LoadURL ID=1 URL=\"https://app.example.test/?appv=0.4.0\""});
  EXPECT_EQ(described(cs, opShowWindow), std::vector<std::string>{"ShowWindow ID=1"});

  // The first navigation is allowed: its decision event is answered 01.
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("event WillNavigateEvent id=1 url=\"https://app.example.test/?appv=0.4.0\"",
                     0) == 0;
    });
    ASSERT_NE(it, lines.end());
    it = std::find_if(it, lines.end(), [](const std::string& l) {
      return l.rfind("reply WillNavigateEvent", 0) == 0;
    });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*it, "reply WillNavigateEvent -> 01");
  }
  auto view = hostView();
  ASSERT_NE(view, nullptr);
  view->commit();
  view->finish();
  settle();
  takeCalls();

  // Full screen from the trusted page: bars hidden, a black opaque
  // background, landscape left and right only, and the page told ok.
  ASSERT_TRUE(view->postMessage(KivoHost::JSValue::Text(call(secret, 1, true))));
  ASSERT_TRUE(waitFor(opEval));
  settle();
  cs = takeCalls();
  EXPECT_EQ(described(cs, opSetSystemBars),
            std::vector<std::string>{"SetSystemBars Style=\"\" Hidden=true"});
  EXPECT_EQ(described(cs, opSetBackground),
            std::vector<std::string>{"SetBackground ID=1 Color=0x000000FF"});
  EXPECT_EQ(ofOp(cs, opSetOrientations), (std::vector<std::vector<uint8_t>>{{0x3C, 0x18}}));
  ASSERT_EQ(evals(cs).size(), 1u);
  EXPECT_NE(evals(cs)[0].find(R"("ok":true)"), std::string::npos) << evals(cs)[0];

  // Off: portrait at once, every orientation 1.2 s later.
  ASSERT_TRUE(view->postMessage(KivoHost::JSValue::Text(call(secret, 2, false))));
  ASSERT_TRUE(waitFor(opEval));
  settle();
  cs = takeCalls();
  EXPECT_EQ(described(cs, opSetSystemBars),
            std::vector<std::string>{"SetSystemBars Style=\"\" Hidden=false"});
  EXPECT_EQ(described(cs, opSetBackground),
            std::vector<std::string>{"SetBackground ID=1 Color=0xFAFAFAFF"});
  EXPECT_EQ(ofOp(cs, opSetOrientations), (std::vector<std::vector<uint8_t>>{{0x3C, 0x02}}));
  app.queue().advance(1.1);
  settle();
  EXPECT_TRUE(ofOp(takeCalls(), opSetOrientations).empty());
  app.queue().advance(0.2);
  settle();
  EXPECT_EQ(ofOp(takeCalls(), opSetOrientations),
            (std::vector<std::vector<uint8_t>>{{0x3C, 0x00}}));

  // On, off, on within 1.2 s: the lock is never lifted.
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(view->postMessage(KivoHost::JSValue::Text(call(secret, 3 + i, i != 1))));
    settle();
  }
  app.queue().advance(2);
  settle();
  EXPECT_EQ(ofOp(takeCalls(), opSetOrientations),
            (std::vector<std::vector<uint8_t>>{{0x3C, 0x18}, {0x3C, 0x02}, {0x3C, 0x18}}));

  // The links a page opens in new windows: only the tapped web links leave,
  // once each, through the core; no window is made and the host opens
  // nothing itself.
  view->openWindow("https://example.org/a", true);
  view->openWindow("http://example.com/b", true);
  view->openWindow("https://example.org/popup", false);
  view->openWindow("mailto:hello@example.com", true);
  view->openWindow("HTTPS://example.org/upper", true);
  settle();
  cs = takeCalls();
  EXPECT_EQ(described(cs, opOpenURL),
            (std::vector<std::string>{"OpenURL URL=\"https://example.org/a\"",
                                      "OpenURL URL=\"http://example.com/b\""}));
  EXPECT_TRUE(ofOp(cs, opCreateWindow).empty());
  EXPECT_EQ(app.system().opened,
            (std::vector<std::string>{"https://example.org/a", "http://example.com/b"}));
  EXPECT_TRUE(app.openedURLs().empty());

  // Offline: the remote application cannot be reached, and the window
  // shows the built-in splash page, served at the private scheme's root.
  view->tapLink("https://app.example.test/next");
  settle();
  view->fail(KivoHost::WebError{std::string(KivoHost::kURLErrorDomain), -1009,
                                "The Internet connection appears to be offline.", std::nullopt});
  ASSERT_TRUE(waitFor(opLoadURL));
  settle();
  EXPECT_EQ(described(takeCalls(), opLoadURL),
            std::vector<std::string>{"LoadURL ID=1 URL=\"kivo://localhost/\""});
  ASSERT_FALSE(view->tasks().empty());
  auto task = view->tasks().back();
  ASSERT_TRUE(app.queue().runUntil([&] { return task->ended(); }));
  EXPECT_EQ(task->request().url->absoluteString(), "kivo://localhost/");
  ASSERT_TRUE(task->finished);
  ASSERT_TRUE(task->response.has_value());
  std::string type;
  for (const auto& [k, v] : task->response->headerFields)
    if (k == "Content-Type") type = v;
  EXPECT_EQ(type, "text/html; charset=utf-8");
  EXPECT_EQ(task->data.size(), 659u) << std::string(task->data.begin(), task->data.end());
  view->finish();
  settle();

  // A page of another origin may not call Player: refused, nothing changes.
  view->tapLink("https://elsewhere.example/");
  settle();
  view->commit();
  view->finish();
  settle();
  takeCalls();
  ASSERT_TRUE(view->postMessage(KivoHost::JSValue::Text(call(secret, 9, true))));
  ASSERT_TRUE(waitFor(opEval));
  settle();
  cs = takeCalls();
  EXPECT_TRUE(ofOp(cs, opSetSystemBars).empty());
  EXPECT_TRUE(ofOp(cs, opSetOrientations).empty());
  ASSERT_EQ(evals(cs).size(), 1u);
  EXPECT_NE(evals(cs)[0].find("kivo: this page is not allowed to call native methods (see "
                              "PageOptions.TrustedOrigins)"),
            std::string::npos)
      << evals(cs)[0];

  app.terminate();
  KivoHost::CoreLink::setTrace(nullptr);
}

}  // namespace
