// The mobile backend's windows against the real host on the headless model:
// a window the core makes and shows gets its size from the host's report,
// and a host error comes back to the core as the host wrote it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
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
std::string pluginError;
double width = 0, height = 0, scale = 0;
std::atomic<bool> made{false}, sized{false};

class Sized : public mobile::testing::Handler {
 public:
  Sized() : Handler("w", own) {}
  void Resized() override {
    auto w = window.lock();
    if (!w) return;
    std::lock_guard<std::mutex> lock(mu);
    width = w->width;
    height = w->height;
    scale = w->scale;
    sized = true;
  }
  std::vector<std::string> own;
  std::weak_ptr<mobile::window> window;
};

void ProductMain() {
  kivo::App.WhenReady([] {
    auto* b = mobile::Backend::Current();
    auto h = std::make_shared<Sized>();
    platform::WindowOptions o;
    o.Surface = true;
    auto w = b->NewWindow(std::make_shared<platform::WindowOptions>(o), h);
    auto own = std::dynamic_pointer_cast<mobile::window>(w.value());
    h->window = own;
    own->Show();
    auto plugin = own->s->NewPluginView("no.such.view", {}, h);
    {
      std::lock_guard<std::mutex> lock(mu);
      pluginError = plugin.error().text();
    }
    made = true;
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

TEST(MobileWindowEndToEnd, TheHostSizesTheWindowAndItsErrorsComeBackAsWritten) {
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  auto scene = app.connectScene();
  app.activate(scene);
  ASSERT_TRUE(app.queue().runUntil([] { return made.load() && sized.load(); }));
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(pluginError, "kivo: no view no.such.view in this app");
  // The window fills the device's screen.
  EXPECT_EQ(width, app.device().screen.width);
  EXPECT_EQ(height, app.device().screen.height);
  EXPECT_EQ(scale, app.device().scale);
  app.terminate();
}

}  // namespace
