// Stacks, tabs, screen routes and plug-ins across both halves on the
// headless model: the core's backend pushes, makes tabs, mirrors a
// surface's screens and calls plug-ins; the host performs them, and what the
// user does natively comes back to the core's handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Plugins/KivoPlugin.h"
#include "kivo/app.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/internal/mobile/window_fixture.h"
#include "kivo/main.h"

namespace {

namespace mobile = kivo::mobile;
namespace platform = kivo::platform;

// What the core's main thread saw, for the test thread to read.
std::mutex mu;
std::vector<std::string> log;
std::vector<std::string> results;
std::atomic<int64_t> surfaceID{0}, pushedID{0};
std::atomic<bool> made{false};

void record(std::string s) {
  std::lock_guard<std::mutex> lock(mu);
  log.push_back(std::move(s));
}

bool logged(const std::string& s) {
  std::lock_guard<std::mutex> lock(mu);
  return std::find(log.begin(), log.end(), s) != log.end();
}

std::vector<std::string> handlerLog;  // the fixture handlers' own notes, core thread only

// Takes its pops itself, as the application core's handler does.
class Pushed : public mobile::testing::Handler, public platform::NavigationHandler {
 public:
  Pushed() : Handler("pushed", handlerLog) {}
  void Popped() override { record("pushed:Popped"); }
};

void ProductMain() {
  kivo::App.WhenReady([] {
    auto* b = mobile::Backend::Current();
    auto make = [&](std::shared_ptr<platform::WindowHandler> h) {
      platform::WindowOptions o;
      o.Surface = true;
      return std::dynamic_pointer_cast<mobile::window>(
          b->NewWindow(std::make_shared<platform::WindowOptions>(o), h).value());
    };
    auto root = make(std::make_shared<mobile::testing::Handler>("root", handlerLog));
    root->Show();
    // The surface shows a screen above its root; the core waits for the reply.
    root->s->SetStack({{0, "Inbox"}, {7, "Mail"}});
    auto pushed = make(std::make_shared<Pushed>());
    b->PushWindow(root, pushed, true);
    surfaceID = root->windowID();
    pushedID = pushed->windowID();

    struct Tabs : platform::TabsHandler {
      void TabSelected(int index) override { record("tab " + std::to_string(index)); }
    };
    auto one = make(std::make_shared<mobile::testing::Handler>("one", handlerLog));
    auto two = make(std::make_shared<mobile::testing::Handler>("two", handlerLog));
    auto bar =
        b->NewTabs({{"One", "house", {}, one}, {"Two", "", {}, two}}, std::make_shared<Tabs>());
    if (!bar.error().ok()) record(bar.error().text());

    b->OnPluginEvent([](const std::string& plugin, const std::string& name, auto data) {
      record("event " + plugin + " " + name + " " + std::string(data.begin(), data.end()));
    });
    for (const char* plugin : {"cam", "nope"}) {
      for (const char* method : {"snap", "fail"}) {
        b->PluginCall(plugin, method, "{\"q\":1}", [plugin, method](std::string v, kivo::Error e) {
          std::lock_guard<std::mutex> lock(mu);
          results.push_back(std::string(plugin) + "." + method + " " + v + "|" + e.text());
        });
      }
    }
    made = true;
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

class Camera : public KivoHost::KivoPlugin {
 public:
  void call(const std::string& method, const KivoHost::PluginArguments& args,
            KivoHost::PluginCompletion done) override {
    if (method == "snap") {
      done({{"q", args.value("q", 0)}});
      KivoHost::PluginHost::emit("cam", "saved", "a.png");
      return;
    }
    done(KivoHost::PluginFailure("", ""));
  }
};

TEST(NavigationEndToEnd, TheUsersPopsAndPicksAndThePluginsAnswersReachTheCore) {
  using namespace KivoHost;
  SimApplication app;
  PluginHost::registerPlugin("cam", std::make_shared<Camera>());
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<AppDelegate>()));
  auto scene = app.connectScene();
  app.activate(scene);
  ASSERT_TRUE(app.queue().runUntil([] {
    std::lock_guard<std::mutex> lock(mu);
    return made.load() && results.size() == 4;
  }));
  app.queue().advance(NavigationController::kTransitionSeconds);
  {
    std::lock_guard<std::mutex> lock(mu);
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{
                           "cam.fail |plugin cam failed",
                           "cam.snap {\"q\":1}|",
                           "nope.fail |NoPlugin: no plugin nope in this app",
                           "nope.snap |NoPlugin: no plugin nope in this app",
                       }));
  }
  ASSERT_TRUE(app.queue().runUntil([] { return logged("event cam saved \"a.png\""); }));

  // The host's stack: the surface, its route, the pushed window above it.
  auto navi = Navigation::shared();
  auto surface = navi->controllers.at(surfaceID.load());
  auto nav = surface->navigationController();
  ASSERT_NE(nav, nullptr);
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(navi->routes.at(surfaceID.load()).at(0)->key, "7");
  EXPECT_EQ(nav->topViewController(), navi->controllers.at(pushedID.load()));

  // The user goes back: the pushed window's handler hears it was popped.
  nav->backByUser();
  app.queue().advance(NavigationController::kTransitionSeconds);
  EXPECT_TRUE(app.queue().runUntil([] { return logged("pushed:Popped"); }));

  // The user picks the second tab.
  ASSERT_EQ(navi->tabs.size(), 1u);
  auto bar = navi->tabs.begin()->second;
  ASSERT_EQ(bar->viewControllers().size(), 2u);
  EXPECT_EQ(bar->viewControllers()[0]->tabBarItem.image->symbolName, "house");
  bar->selectByUser(1);
  EXPECT_TRUE(app.queue().runUntil([] { return logged("tab 1"); }));
  app.terminate();
}

}  // namespace
