// Player's full-screen switch against recorded effects: the order of the
// platform changes, the delayed unlock and its race with a newer request.
#include "vantoro-app/player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantoro {
namespace {

using ::testing::ElementsAre;

class Recorded final : public FullscreenEffects {
 public:
  void setBarsHidden(bool hidden) override { add(hidden ? "bars hidden" : "bars shown"); }
  void setBackground(const kivo::CallContext&, const std::string& color) override {
    add("background " + color);
  }
  void setOrientations(kivo::Orientation allowed) override {
    add("orientations " + std::to_string(allowed));
  }
  void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mu);
    delays.push_back(delay);
    pending.push_back(std::move(fn));
  }

  void add(std::string s) {
    std::lock_guard<std::mutex> lock(mu);
    log.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mu);
    return std::exchange(log, {});
  }
  std::vector<std::string> orientations() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind("orientations ", 0) == 0) out.push_back(s.substr(13));
    return out;
  }
  // The delayed work, as if its time had come, in the order it was asked.
  void runPending() {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard<std::mutex> lock(mu);
      fns.swap(pending);
    }
    for (auto& fn : fns) fn();
  }

  std::mutex mu;
  std::vector<std::string> log;
  std::vector<std::function<void()>> pending;
  std::vector<std::chrono::milliseconds> delays;
};

struct PlayerTest : ::testing::Test {
  std::shared_ptr<Recorded> fx = std::make_shared<Recorded>();
  std::shared_ptr<Player> player = std::make_shared<Player>(fx);
  kivo::CallContext ctx;
};

TEST_F(PlayerTest, EnteringAndLeaving) {
  player->SetFullscreen(ctx, true);
  EXPECT_THAT(fx->take(), ElementsAre("bars hidden", "background #000000", "orientations 12"));
  EXPECT_TRUE(fx->pending.empty());

  player->SetFullscreen(ctx, false);
  EXPECT_THAT(fx->take(), ElementsAre("bars shown", "background light-dark(#fafafa, #09090b)",
                                      "orientations 1"));
  ASSERT_EQ(fx->delays.size(), 1u);
  EXPECT_EQ(fx->delays[0], std::chrono::milliseconds(1200));
  fx->runPending();
  EXPECT_THAT(fx->take(), ElementsAre("orientations 0"));
  EXPECT_EQ(player->generation(), 2);
}

TEST_F(PlayerTest, ANewerRequestCancelsThePendingUnlock) {
  // On, off, on within the delay: the unlock of the "off" finds a newer
  // generation and leaves landscape alone.
  player->SetFullscreen(ctx, true);
  player->SetFullscreen(ctx, false);
  player->SetFullscreen(ctx, true);
  fx->runPending();
  EXPECT_THAT(fx->orientations(), ElementsAre("12", "1", "12"));

  // Off twice: only the second one's unlock lifts the restriction.
  fx->take();
  player->SetFullscreen(ctx, false);
  player->SetFullscreen(ctx, false);
  fx->runPending();
  EXPECT_THAT(fx->orientations(), ElementsAre("1", "1", "0"));
}

TEST_F(PlayerTest, AnUnlockThatWasDueStillLosesToARequestThatRacesIt) {
  // The unlock has checked the generation and is about to lift the lock;
  // a request to enter full screen arrives on another task right then. It
  // has to come after the unlock, so landscape is what stays.
  player->SetFullscreen(ctx, false);
  fx->take();
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  std::thread racer;
  player->unlockChecked = [&] {
    racer = std::thread([&] {
      player->SetFullscreen(ctx, true);
      std::lock_guard<std::mutex> lock(m);
      entered = true;
      cv.notify_all();
    });
    // Give the racer every chance to get in first if it can.
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return entered; });
  };
  fx->runPending();
  racer.join();
  EXPECT_THAT(fx->orientations(), ElementsAre("0", "12"));
}

TEST_F(PlayerTest, ConcurrentRequestsLeaveTheNewestState) {
  // Many tasks switching at once: whatever the interleaving, the last
  // changes made are those of the last generation.
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; i++) {
    ts.emplace_back([&, i] {
      for (int j = 0; j < 50; j++) player->SetFullscreen(ctx, (i + j) % 2 == 0);
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(player->generation(), 400);
  fx->runPending();
  std::vector<std::string> log = fx->take();
  ASSERT_GE(log.size(), 3u);
  // The unlocks all lost to a newer request, except possibly the very last
  // request's own one.
  size_t unlocks = 0;
  for (const std::string& s : log) unlocks += s == "orientations 0";
  EXPECT_LE(unlocks, 1u);
  // Each request's three changes stay together.
  for (size_t i = 0; i + 2 < log.size();) {
    if (log[i] == "orientations 0") {
      i++;
      continue;
    }
    bool on = log[i] == "bars hidden";
    EXPECT_EQ(log[i + 2], on ? "orientations 12" : "orientations 1") << i;
    i += 3;
  }
}

TEST_F(PlayerTest, AnUnlockAfterThePlayerIsGoneDoesNothing) {
  player->SetFullscreen(ctx, false);
  fx->take();
  player.reset();
  fx->runPending();
  EXPECT_TRUE(fx->take().empty());
}

}  // namespace
}  // namespace vantoro
