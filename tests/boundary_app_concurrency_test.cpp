// The application on the mobile backend, started through the real C
// boundary the way the host starts it: the product main registers ready
// callbacks and runs App.Run, which the backend registered by kivo_start
// serves.
#include <atomic>
#include <thread>

#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "tests/boundary_harness.h"

namespace {

using namespace harness;

std::mutex logMu;
std::vector<std::string>& events = *new std::vector<std::string>();
void note(const std::string& s) {
  {
    std::lock_guard<std::mutex> lock(logMu);
    events.push_back(s);
  }
  progress.try_put(true);
}
std::vector<std::string> noted() {
  std::lock_guard<std::mutex> lock(logMu);
  return events;
}
bool wasNoted(const std::string& s) {
  for (const auto& e : noted())
    if (e == s) return true;
  return false;
}

std::atomic<bool> runReturned{false};
kivo::Error runErr;

void productMain() {
  kivo::App.OnReady([] { note("ready-listener"); });
  kivo::App.WhenReady([] { note("ready-1"); });
  kivo::App.WhenReady([] { note("ready-2"); });
  kivo::App.OnWillQuit(
      [](kivo::QuitEvent& e) { note(e.SessionEnding ? "will-quit:session" : "will-quit"); });
  kivo::App.OnQuit([] { note("quit"); });
  runErr = kivo::App.Run();
  runReturned = true;
  progress.try_put(true);
}

TEST(AppOnMobileBackend, ReadySequenceThenTerminatingEndsTheSessionBeforeItIsAnswered) {
  startCore(productMain);
  serveUntil([] { return wasNoted("ready-2"); });
  auto b = std::dynamic_pointer_cast<mobile::Backend>(kivo::backend());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name(), "ios/mobile");
  EXPECT_EQ(countCalls(3), 1u);  // Theme
  EXPECT_EQ(countCalls(1), 1u);  // AppInfo
  EXPECT_EQ(noted(), (std::vector<std::string>{"ready-listener", "ready-1", "ready-2"}));

  // The reply to Terminating comes only after the session has ended.
  EXPECT_EQ(ask(msg(9)), (std::optional<Bytes>{Bytes{}}));
  auto after = noted();
  EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()),
            (std::vector<std::string>{"will-quit:session", "quit"}));

  // The loop stops when asked from another task, and Run returns cleanly.
  std::thread([&] { b->Quit(); }).join();
  serveUntil([] { return runReturned.load(); });
  EXPECT_TRUE(runErr.ok()) << runErr.text();
  EXPECT_EQ(ask(msg(23, [](wire::Writer& w) { w.Int(1); })), std::nullopt);  // stopped
}

}  // namespace
