// Both halves in one process, as the product runs: the headless host
// launches, the real core starts through kivo_start, a small product runs
// App.Run, and the host's scene lifecycle reaches the core's handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Wire/Dispatch.h"
#include "kivo/app.h"
#include "kivo/main.h"

namespace {

std::atomic<bool> ready{false}, active{false}, quit{false};

void ProductMain() {
  kivo::App.OnDidBecomeActive([] { active = true; });
  kivo::App.OnQuit([] { quit = true; });
  kivo::App.WhenReady([] { ready = true; });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

// The calls the core made, in order, as the host's dispatch saw them.
std::mutex callsMu;
std::vector<uint8_t> calls;

std::vector<uint8_t> callsSoFar() {
  std::lock_guard<std::mutex> lock(callsMu);
  return calls;
}

TEST(HostEndToEnd, LaunchRunActivateTerminate) {
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  // Watch the calls on their way into the host's dispatch.
  KivoHost::CoreLink::setDispatch([](std::span<const uint8_t> msg) {
    if (!msg.empty()) {
      std::lock_guard<std::mutex> lock(callsMu);
      calls.push_back(msg[0]);
    }
    return KivoHost::dispatchCall(*KivoHost::Host::shared(), msg);
  });

  // And the replies the core gives to the host's events.
  std::vector<std::pair<uint8_t, std::optional<KivoHost::Bytes>>> replies;
  KivoHost::setEventSender([&](std::span<const uint8_t> msg) {
    auto reply = KivoHost::CoreLink::ask(msg);
    replies.emplace_back(msg.empty() ? 0 : msg[0], reply);
    return reply;
  });

  auto scene = app.connectScene();
  app.activate(scene);
  // The core's calls wait for the host's main thread, which is this one.
  ASSERT_TRUE(app.queue().runUntil([] { return ready.load() && active.load(); }));

  auto seen = callsSoFar();
  auto has = [&](uint8_t op) { return std::find(seen.begin(), seen.end(), op) != seen.end(); };
  EXPECT_TRUE(has(3)) << "Theme";
  EXPECT_TRUE(has(1)) << "AppInfo";

  // Termination waits: the core has ended the session when the callback
  // returns, and it answered (an empty reply, not an absent one).
  EXPECT_FALSE(quit.load());
  app.terminate();
  EXPECT_TRUE(quit.load());
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back().first, 9);
  ASSERT_TRUE(replies.back().second.has_value());
  EXPECT_TRUE(replies.back().second->empty());
}

}  // namespace
