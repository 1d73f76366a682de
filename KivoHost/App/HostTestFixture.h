// A headless host for tests: a fresh simulated device, a fresh host and the
// events it sends captured instead of going to a core.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "KivoHost/App/Audio.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/HostWindow.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Plugins/KivoPlugin.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(SimDevice{}); }

  // Starts over on another device.
  void start(SimDevice device) {
    stop();
    app = std::make_unique<SimApplication>(device);
    previous = setEventSender([this](std::span<const uint8_t> m) {
      sent.emplace_back(m.begin(), m.end());
      return std::optional<Bytes>(Bytes{});
    });
    app->launch(std::make_shared<SceneAppDelegate>());
  }

  void TearDown() override { stop(); }

  void stop() {
    if (!app) return;
    setEventSender(previous);
    Host::resetShared();
    Sound::resetShared();
    Navigation::resetShared();
    Scenes::reset();
    PluginHost::reset();
    SchemeHandler::resetShared();
    app.reset();
  }

  std::shared_ptr<Host> host() { return Host::shared(); }

  // Connects and activates the main scene.
  std::shared_ptr<WindowScene> mainScene(const SceneConnectionOptions& o = {}) {
    auto s = app->connectScene(o);
    app->activate(s);
    app->settle();
    return s;
  }

  std::optional<Bytes> call(const Bytes& message) { return dispatchCall(*host(), message); }

  // A call with fields encoded by hand: opcode, then whatever fill writes.
  template <class F>
  std::optional<Bytes> call(uint8_t op, F&& fill) {
    WireWriter w;
    w.op(op);
    fill(w);
    return call(w.buf);
  }

  std::shared_ptr<HostWindow> createWindow(int64_t id, bool ownScene = false) {
    call(7, [&](WireWriter& w) {
      w.int64(id);
      w.boolean(false);     // Surface
      w.boolean(ownScene);  // OwnScene
    });
    return host()->find(id);
  }

  void show(int64_t id) {
    call(10, [&](WireWriter& w) { w.int64(id); });
  }

  // The events sent with this opcode, in order.
  std::vector<Bytes> events(EventOp op) const {
    std::vector<Bytes> out;
    for (auto& e : sent) {
      if (!e.empty() && e[0] == static_cast<uint8_t>(op)) out.push_back(e);
    }
    return out;
  }

  std::unique_ptr<SimApplication> app;
  std::vector<Bytes> sent;
  EventSender previous;
};

// The fields of a ResizedEvent.
struct Resized {
  int64_t id;
  double width, height, scale, top, left, bottom, right, keyboard;
};

inline Resized DecodeResized(const Bytes& b) {
  WireReader r(std::span<const uint8_t>(b).subspan(1));
  Resized z{};
  z.id = r.int64();
  z.width = r.float64();
  z.height = r.float64();
  z.scale = r.float64();
  z.top = r.float64();
  z.left = r.float64();
  z.bottom = r.float64();
  z.right = r.float64();
  z.keyboard = r.float64();
  return z;
}

}  // namespace KivoHost::testing
