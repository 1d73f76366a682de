// The whole program in one test process: the real core, the host over the
// WebKitGTK engine and a product main of the test's choice. The test thread
// is the host's main thread, so it runs the GLib loop while it waits; core
// work goes to a task, because the core's calls need that loop to answer.
// One core per process: the harness starts it once, at the first SetUp.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Wire/Dispatch.h"
#include "kivo/base/task.h"
#include "kivo/main.h"
#include "kivo/window.h"

namespace enginetest {

inline constexpr double kLimit = 30;  // seconds for the engine to get somewhere

// A decoded RGBA picture.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> px;
  std::vector<int> at(unsigned x, unsigned y) const {
    const uint8_t* p = &px[(y * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

inline std::optional<Picture> readPNG(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Picture p;
  p.width = image.width;
  p.height = image.height;
  p.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) return std::nullopt;
  return p;
}

struct Harness {
  KivoHost::WebKitGTKApplication* app = nullptr;
  std::shared_ptr<KivoHost::WindowScene> scene;
  std::mutex mu;
  // Every call the core made and every event the host sent, as encoded.
  std::vector<std::vector<uint8_t>> calls, events;

  static Harness& get() {
    static Harness h;
    return h;
  }

  // Starts everything once; false when there is no display.
  bool start(kivo::ProductMainFunc product) {
    if (app) return true;
    KivoHost::WebKitGTKOptions o;
    o.ephemeral = true;
    app = new KivoHost::WebKitGTKApplication(o);
    if (!KivoHost::WebKitGTKApplication::available()) return false;
    kivo::SetProductMain(product);
    if (!app->launch(std::make_shared<KivoHost::AppDelegate>())) return false;
    // After the launch, which installs the host's own dispatch and sender:
    // these record on their way there.
    KivoHost::CoreLink::setDispatch([this](std::span<const uint8_t> m) {
      {
        std::lock_guard<std::mutex> lock(mu);
        calls.emplace_back(m.begin(), m.end());
      }
      return KivoHost::dispatchCall(*KivoHost::Host::shared(), m);
    });
    auto toCore = std::make_shared<KivoHost::EventSender>();
    *toCore = KivoHost::setEventSender([this, toCore](std::span<const uint8_t> m) {
      {
        std::lock_guard<std::mutex> lock(mu);
        events.emplace_back(m.begin(), m.end());
      }
      return (*toCore)(m);
    });
    scene = app->connectScene();
    app->activate(scene);
    return true;
  }

  std::vector<std::vector<uint8_t>> recordedCalls(uint8_t op) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : calls)
      if (!c.empty() && c[0] == op) out.push_back(c);
    return out;
  }
  std::vector<std::vector<uint8_t>> recordedEvents(uint8_t op) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : events)
      if (!e.empty() && e[0] == op) out.push_back(e);
    return out;
  }

  // The script's value in the window's page (its promise's, when it gives
  // one), asked from a core task.
  kivo::Result<nlohmann::json> eval(const std::shared_ptr<kivo::Window>& w,
                                    const std::string& script) {
    kivo::Result<nlohmann::json> r = kivo::Error::New("not run");
    onCore([&] { r = w->Page()->Eval(script); }, "Eval " + script);
    return r;
  }
  nlohmann::json value(const std::shared_ptr<kivo::Window>& w, const std::string& script) {
    auto r = eval(w, script);
    EXPECT_TRUE(r.ok()) << script << ": " << r.error().text();
    return r.ok() ? *r : nlohmann::json();
  }
  // Asks the page until the expression holds; an error (a page between
  // documents) counts as not yet.
  bool waitTrue(const std::shared_ptr<kivo::Window>& w, const std::string& expr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kLimit));
    while (std::chrono::steady_clock::now() < deadline) {
      auto r = eval(w, expr);
      if (r.ok() && *r == true) return true;
      idle(0.02);
    }
    ADD_FAILURE() << "never true: " << expr;
    return false;
  }

  // The scene's window as a picture, taken again until shown holds of it
  // (a painted frame reaches the window a little after the page drew it)
  // or the time is up; the last one taken, or none when none could be.
  std::optional<Picture> screenshotWhen(const std::function<bool(const Picture&)>& shown);

  bool runUntil(const std::function<bool()>& done, double seconds = kLimit) {
    return app->runUntil(done, seconds);
  }
  void idle(double seconds) {
    app->runUntil([] { return false; }, seconds);
  }

  // Runs fn on a core task while the main loop turns. A task that does not
  // finish in time ends the run: its captures would outlive the caller.
  void onCore(std::function<void()> fn, const std::string& what = "") {
    auto done = std::make_shared<std::atomic<bool>>(false);
    kivo::Go([fn = std::move(fn), done] {
      fn();
      *done = true;
    });
    if (runUntil([&] { return done->load(); }, kLimit * 2)) return;
    // Descriptor 2 feeds the core's log relay, which would not flush in time.
    std::string line = "a core task did not finish (" + what + "); giving up\n";
    int fd = KivoHost::CoreLink::savedStderr();
    if (write(fd >= 0 ? fd : 2, line.data(), line.size()) < 0) {
    }
    std::abort();
  }
};

inline std::optional<Picture> Harness::screenshotWhen(
    const std::function<bool(const Picture&)>& shown) {
  std::string path = ::testing::TempDir() + "kivo-engine-window.png";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kLimit));
  std::optional<Picture> pic;
  for (;;) {
    if (!app->saveScreenshot(scene, path)) return std::nullopt;
    pic = readPNG(path);
    std::remove(path.c_str());
    if (!pic || shown(*pic) || std::chrono::steady_clock::now() >= deadline) return pic;
    idle(0.05);
  }
}

}  // namespace enginetest
