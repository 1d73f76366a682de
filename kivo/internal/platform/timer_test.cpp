#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/internal/platform/timer.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(VirtualTimers, FireInTimeOrderOnlyWhenTheClockPassesThem) {
  VirtualTimers clock;
  std::vector<std::string> fired;
  auto note = [&](std::string what) {
    return [&fired, what, &clock] {
      fired.push_back(what + "@" + std::to_string(clock.Now().count()));
    };
  };
  auto late = clock.NewTimer(note("late"));
  auto early = clock.NewTimer(note("early"));
  auto moved = clock.NewTimer(note("moved"));
  auto stopped = clock.NewTimer(note("stopped"));
  late->Reset(500ms);
  early->Reset(100ms);
  moved->Reset(50ms);
  moved->Reset(300ms);  // replaces the firing at 50
  stopped->Reset(200ms);
  stopped->Stop();
  EXPECT_EQ(clock.Pending(), 3u);

  clock.Advance(99ms);
  EXPECT_TRUE(fired.empty());
  clock.Advance(201ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"early@100", "moved@300"}));
  {
    auto dropped = clock.NewTimer(note("dropped"));
    dropped->Reset(10ms);
  }
  clock.Advance(1s);
  EXPECT_EQ(fired, (std::vector<std::string>{"early@100", "moved@300", "late@500"}));
  EXPECT_EQ(clock.Pending(), 0u);
  EXPECT_EQ(clock.Now(), 1300ms);
}

TEST(VirtualTimers, ATimerArmedWhileFiringCountsFromItsFiringTime) {
  VirtualTimers clock;
  std::vector<long> at;
  std::unique_ptr<Timer> t;
  t = clock.NewTimer([&] {
    at.push_back(clock.Now().count());
    if (at.size() < 3) t->Reset(300ms);
  });
  t->Reset(300ms);
  clock.Advance(1s);
  EXPECT_EQ(at, (std::vector<long>{300, 600, 900}));
}

TEST(VirtualTimers, ZeroDelayRearmsFireOncePerInstantAndWaitForTheNextAdvance) {
  VirtualTimers clock;
  std::vector<std::string> fired;
  std::unique_ptr<Timer> self, ping, pong, later;
  auto note = [&](const char* what) {
    fired.push_back(what + std::to_string(clock.Now().count()));
  };
  self = clock.NewTimer([&] {
    note("self@");
    self->Reset(0ms);
  });
  // Two that keep arming each other without delay.
  ping = clock.NewTimer([&] {
    note("ping@");
    pong->Reset(0ms);
  });
  pong = clock.NewTimer([&] {
    note("pong@");
    ping->Reset(0ms);
  });
  later = clock.NewTimer([&] { note("later@"); });
  self->Reset(10ms);
  ping->Reset(10ms);
  later->Reset(30ms);

  clock.Advance(50ms);  // returns
  // The timers due again at 10 did not hold the clock there: the later one
  // still fired at its own time.
  EXPECT_EQ(fired, (std::vector<std::string>{"self@10", "ping@10", "pong@10", "later@30"}));
  EXPECT_EQ(clock.Now(), 50ms);
  EXPECT_EQ(clock.Pending(), 2u);  // self and ping, due since 10

  fired.clear();
  clock.Advance(0ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"self@50", "ping@50", "pong@50"}));
  self->Stop();
  ping->Stop();
  clock.Advance(1s);
  EXPECT_EQ(clock.Pending(), 0u);
}

}  // namespace
}  // namespace kivo::platform
