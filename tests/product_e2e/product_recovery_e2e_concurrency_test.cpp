// The product on a bad network, end to end: its own start-up code with the
// real core and the real host on the headless platform model. Started
// offline it shows the splash page, tries the application's address again
// on the model's virtual clock (1, 2, 4, 8, then every 30 seconds) and when
// the network comes back, and stops once the application's page is in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/Trace.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimSystem.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "kivo/app/mainloop.h"
#include "kivo/base/task.h"
#include "kivo/main.h"
#include "kivo/modules.h"
#include "vantoro-app/product.h"

namespace {

constexpr const char* kAddress = "https://app.example.test/";
constexpr const char* kRemote = "LoadURL ID=1 URL=\"https://app.example.test/?appv=0.4.0\"";
constexpr const char* kSplash = "LoadURL ID=1 URL=\"kivo://localhost/\"";
constexpr uint8_t opLoadURL = 26, opWatchNetwork = 57;

KivoHost::SimApplication* sim = nullptr;
std::mutex mu;
std::vector<std::vector<uint8_t>> calls;  // every call the core made, as sent
std::vector<std::string> heard;           // network changes a listener of the test heard

// The model's clock times the retries; each is due off the main thread, as
// a sleeping task's would be.
void ProductMain() {
  auto onTheClock = [](std::chrono::milliseconds d, std::function<void()> fn) {
    sim->queue().asyncAfter(static_cast<double>(d.count()) / 1000,
                            [fn = std::move(fn)] { kivo::Go(fn); });
  };
  // Beside the product's own listener: where and what the module tells.
  kivo::Network.OnChange([](const kivo::NetworkStatus& s) {
    std::lock_guard<std::mutex> lock(mu);
    heard.push_back(std::string(s.Online ? "online" : "offline") +
                    (kivo::isMainThread() ? " on main" : " off main"));
  });
  (void)vantoro::Main(vantoro::AppEffects(onTheClock), onTheClock);
}

std::vector<std::string> taken(uint8_t op) {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (!c.empty() && c[0] == op) out.push_back(KivoHost::describeCall(c));
  calls.clear();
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

// A failed load of the application's address, as an engine reports it.
KivoHost::WebError urlError(int64_t code) {
  return {std::string(KivoHost::kURLErrorDomain), code, "the network says no",
          "https://app.example.test/?appv=0.4.0"};
}

struct ProductRecovery : ::testing::Test {
  // Lets every task and queued block settle: a quiet stretch of the queue.
  void settle() {
    (void)sim->queue().runUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  bool waitForCall(uint8_t op) {
    return sim->queue().runUntil([op] {
      std::lock_guard<std::mutex> lock(mu);
      for (const auto& c : calls)
        if (!c.empty() && c[0] == op) return true;
      return false;
    });
  }
  // Moves the virtual clock on and lets what came due run.
  void advance(double seconds) {
    sim->queue().advance(seconds);
    settle();
  }
  // The splash page's document served by the core, then finished.
  void serveSplash(KivoHost::SimWebView& view) {
    ASSERT_FALSE(view.tasks().empty());
    auto task = view.tasks().back();
    ASSERT_TRUE(sim->queue().runUntil([&] { return task->ended(); }));
    EXPECT_EQ(task->request().url->absoluteString(), "kivo://localhost/");
    EXPECT_TRUE(task->finished);
    view.finish();
    settle();
  }
};

TEST_F(ProductRecovery, OfflineStartSplashRetriesAndBackOnline) {
  setenv("VANTORO_WEB_ADDRESS", kAddress, 1);
  KivoHost::SimApplication app;
  sim = &app;
  app.system().network.setPath({KivoHost::NetworkPath::Status::Unsatisfied, false, false});
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  KivoHost::CoreLink::setDispatch([](std::span<const uint8_t> msg) {
    {
      std::lock_guard<std::mutex> lock(mu);
      calls.emplace_back(msg.begin(), msg.end());
    }
    return KivoHost::dispatchCall(*KivoHost::Host::shared(), msg);
  });
  auto scene = app.connectScene();
  app.activate(scene);

  // The window loads the application; the product's network listener has
  // the host watch the network.
  ASSERT_TRUE(waitForCall(opWatchNetwork));
  ASSERT_TRUE(waitForCall(opLoadURL));
  settle();
  EXPECT_EQ(taken(opLoadURL), std::vector<std::string>{kRemote});
  auto view = hostView();
  ASSERT_NE(view, nullptr);

  // Offline: the splash page.
  view->fail(urlError(-1009));
  ASSERT_TRUE(waitForCall(opLoadURL));
  settle();
  EXPECT_EQ(taken(opLoadURL), std::vector<std::string>{kSplash});
  serveSplash(*view);

  // Tries on the clock, each failing again: the address as first loaded,
  // and never the splash page again (which would start it over).
  double at = 0;
  for (double delay : {1, 2, 4, 8, 30, 30}) {
    at += delay;
    advance(delay - 0.3);
    EXPECT_TRUE(taken(opLoadURL).empty()) << "tried before " << at << " s";
    advance(0.3);
    EXPECT_EQ(taken(opLoadURL), std::vector<std::string>{kRemote}) << "at " << at << " s";
    ASSERT_TRUE(view->navigating());
    view->fail(urlError(at < 20 ? -1004 : -1001));
    settle();
    EXPECT_TRUE(taken(opLoadURL).empty()) << "a failed try reloaded something";
  }

  // The network comes back: one try at once, and none more while it is
  // under way, not even the clock's.
  advance(10);
  EXPECT_TRUE(taken(opLoadURL).empty());
  app.system().network.setPath({KivoHost::NetworkPath::Status::Satisfied, false, false});
  ASSERT_TRUE(waitForCall(opLoadURL));
  settle();
  EXPECT_EQ(taken(opLoadURL), std::vector<std::string>{kRemote});
  advance(1.1);
  EXPECT_TRUE(taken(opLoadURL).empty());
  {
    // The host reported from its monitor's queue; listeners hear on the
    // core's main thread.
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(heard, std::vector<std::string>{"online on main"});
  }

  // The application's page is in: with its configuration global, as every
  // page of the window gets it.
  view->commit();
  view->finish();
  settle();
  bool preload = false;
  for (const auto& s : view->configuration().userContentController->userScripts())
    preload |= s.source ==
               "window.__VANTORO_APP__={version:\"0.4.0\",platform:\"ios\",nativeFullscreen:true};";
  EXPECT_TRUE(preload);
  EXPECT_EQ(view->url()->absoluteString(), "https://app.example.test/?appv=0.4.0");

  // From here neither the clock nor the network reloads anything.
  advance(70);
  app.system().network.setPath({KivoHost::NetworkPath::Status::Unsatisfied, false, false});
  settle();
  app.system().network.setPath({KivoHost::NetworkPath::Status::Satisfied, false, false});
  settle();
  advance(70);
  EXPECT_TRUE(taken(opLoadURL).empty());
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"online on main", "offline on main", "online on main"}));
  }

  app.terminate();
}

}  // namespace
