#include "kivo/internal/mobile/backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kivo/boundary.h"
#include "kivo/internal/platform/counting_handler.h"

namespace kivo::mobile {
namespace {

using B = wire::ByteVec;

TEST(Deliver, BeforeTheBackendKeepsNonWaitingEventsAndDropsWaitingOnes) {
  ASSERT_EQ(Backend::Current(), nullptr);
  ASSERT_EQ(theHost(), nullptr);
  EXPECT_EQ(deliver(B{2, 1}, false), std::nullopt);  // ActiveEvent
  EXPECT_EQ(deliver(B{9}, true), std::nullopt);      // TerminatingEvent: nobody can answer
  EXPECT_EQ(deliver(B{5}, false), std::nullopt);     // LocaleChangedEvent
  EXPECT_EQ(earlyCount(), 2u);

  auto b = Backend::New();
  EXPECT_EQ(Backend::Current(), b.get());
  EXPECT_EQ(b->t, nullptr);  // no host: no transport
  EXPECT_EQ(earlyCount(), 0u);
  ASSERT_EQ(b->events.size(), 2u);
  EXPECT_EQ(b->events[0].msg, (B{2, 1}));
  EXPECT_EQ(b->events[1].msg, (B{5}));
  EXPECT_EQ(b->events[0].done, nullptr);

  // The early events woke the loop when they were handed over.
  EXPECT_TRUE(b->notify.try_take().has_value());

  // Later events queue into the backend. The one that finds the queue empty
  // (the loop has taken everything) wakes the loop; those behind it need no
  // wake of their own, since the loop empties the queue before it sleeps.
  std::deque<event> taken;
  taken.swap(b->events);
  deliver(B{8}, false);
  EXPECT_EQ(b->events.size(), 1u);
  EXPECT_TRUE(b->notify.try_take().has_value());
  deliver(B{7}, false);
  EXPECT_EQ(b->events.size(), 2u);
  EXPECT_FALSE(b->notify.try_take().has_value());

  // A stopped backend still queues non-waiting events, answers no waiting one.
  b->stopped = true;
  EXPECT_EQ(deliver(B{23, 2}, true), std::nullopt);
  deliver(B{4}, false);
  EXPECT_EQ(b->events.size(), 3u);
  b.reset();
  EXPECT_EQ(Backend::Current(), nullptr);
}

TEST(Deliver, TheEarlyListIsBoundedAndItsOverflowLoggedOnce) {
  ASSERT_EQ(Backend::Current(), nullptr);
  ::testing::internal::CaptureStderr();
  for (size_t i = 0; i < kEarlyEventsMax + 10; i++)
    deliver(B{2, static_cast<uint8_t>(i & 1)}, false);
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(earlyCount(), kEarlyEventsMax);
  const std::string line = "kivo: " + std::to_string(kEarlyEventsMax) +
                           " events arrived before the app started; later ones are dropped\n";
  EXPECT_EQ(logged, line);
  // The backend takes the first ones, in order; the list then fills anew.
  auto b = Backend::New();
  ASSERT_EQ(b->events.size(), kEarlyEventsMax);
  EXPECT_EQ(b->events.front().msg, (B{2, 0}));
  EXPECT_EQ(b->events.back().msg, (B{2, 1}));
  b.reset();
  ::testing::internal::CaptureStderr();
  for (size_t i = 0; i <= kEarlyEventsMax; i++) deliver(B{5}, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  Backend::New().reset();  // takes them, so later tests start empty
  EXPECT_EQ(earlyCount(), 0u);
}

TEST(HandleAll, AnEventHandlerThatThrowsFailsItsEventOnly) {
  struct Throwing : platform::testing::CountingAppHandler {
    void Terminating() override { throw std::runtime_error("product broke"); }
  };
  auto b = Backend::New();
  auto handler = std::make_shared<Throwing>();
  b->h = handler;
  auto done = std::make_shared<ReplySlot>();
  b->events.push_back({B{9}, done});  // TerminatingEvent, waited on by the host
  b->events.push_back({B{2, 1}, nullptr});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(b->handleAll());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kivo: an event handler threw an exception: product broke\n");
  // The waiting host got the event's default reply; the next event ran.
  EXPECT_EQ(done->try_take(), std::optional<Reply>(Reply{B{}}));
  EXPECT_EQ(handler->calls.load(), 1);
  EXPECT_TRUE(b->events.empty());
}

TEST(HandleAll, ANestedStepHandlesTheRestOfTheTakenEventsFirst) {
  // The loop takes its queue a batch at a time. A handler that steps the
  // main loop itself (a modal menu does) must still see the events in the
  // order the host sent them: those of the batch before any sent later.
  struct Recording : platform::testing::CountingAppHandler {
    Backend* b = nullptr;
    std::vector<std::string> seen;
    void DidBecomeActive() override {
      seen.push_back("active");
      {
        std::lock_guard<std::mutex> lock(b->mu);
        b->events.push_back({B{8}, nullptr});  // sent by the host meanwhile
      }
      b->Step();
    }
    void ThemeChanged() override { seen.push_back("theme"); }
    void LocaleChanged() override { seen.push_back("locale"); }
    void MemoryWarning() override { seen.push_back("memory"); }
  };
  auto b = Backend::New();
  auto handler = std::make_shared<Recording>();
  handler->b = b.get();
  b->h = handler;
  b->events.push_back({B{2, 1}, nullptr});
  b->events.push_back({B{4}, nullptr});
  b->events.push_back({B{5}, nullptr});
  EXPECT_TRUE(b->handleAll());
  EXPECT_EQ(handler->seen, (std::vector<std::string>{"active", "theme", "locale", "memory"}));
  EXPECT_TRUE(b->events.empty());
}

TEST(KivoEvent, BadInputNeverReachesTheBackendAndReturnsNoReply) {
  const unsigned char msg[] = {2, 1};
  struct {
    const unsigned char* data;
    long len;
  } cases[] = {{msg, 0}, {nullptr, 0}, {nullptr, 5}, {msg, -1}};
  for (const auto& c : cases) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    unsigned long outLen = 99;
    kivo_event(c.data, c.len, 1, &out, &outLen);
    EXPECT_EQ(out, nullptr) << c.len;
    EXPECT_EQ(outLen, 0u) << c.len;
  }
  EXPECT_EQ(earlyCount(), 0u);
  kivo_event(msg, 2, 0, nullptr, nullptr);  // no out pointers: nothing is written
  auto b = Backend::New();
  EXPECT_EQ(b->events.size(), 1u);
  kivo_drain();  // without a transport: nothing to do
}

}  // namespace
}  // namespace kivo::mobile

namespace kivo::mobile {
namespace {

TEST(Backend, WithoutAHostTheAppCannotStart) {
  auto b = Backend::New();
  EXPECT_EQ(b->Name(), "ios/mobile");
  EXPECT_TRUE(b->IsMainThread());
  Error err = b->Init(nullptr, {});
  EXPECT_EQ(err.text(),
            "kivo: the app runs outside its host; build it with kivo build -platform ios");
  EXPECT_EQ(b->mainID, 0u);
  // Without a transport the information cache is never filled.
  EXPECT_EQ(b->appInfo().Identifier, "");
  EXPECT_FALSE(b->infoOK);
  // Desktop-only operations keep the unsupported defaults.
  EXPECT_EQ(b->NewTray("t", nullptr).error().text(), "kivo: ios/arm64 is not supported yet");
  EXPECT_EQ(b->RegisterHotkey(1, "Cmd+K", "k").text(), "kivo: ios/arm64 is not supported yet");
  EXPECT_EQ(b->Applications().error().text(), "kivo: ios/arm64 is not supported yet");
  EXPECT_TRUE(b->NotificationsSupported());
  EXPECT_TRUE(b->WebViewAvailable());
}

TEST(Backend, ReplaceFileRenamesSourceOverTarget) {
  auto b = Backend::New();
  std::string dir = ::testing::TempDir();
  std::string target = dir + "/kivo-replace-target", source = dir + "/kivo-replace-source";
  FILE* f = fopen(target.c_str(), "w");
  fputs("old", f);
  fclose(f);
  f = fopen(source.c_str(), "w");
  fputs("new", f);
  fclose(f);
  EXPECT_TRUE(b->ReplaceFile(target, source).ok());
  char buf[8] = {};
  f = fopen(target.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
  fclose(f);
  EXPECT_STREQ(buf, "new");
  EXPECT_EQ(fopen(source.c_str(), "r"), nullptr);
  EXPECT_FALSE(b->ReplaceFile(target, source).ok());  // the source is gone now
  remove(target.c_str());
}

TEST(KeyCode, NamesToPlatformCodes) {
  struct {
    const char* name;
    int code;
  } cases[] = {{"Enter", 1},    {"Escape", 2},     {"Backspace", 3},  {"Tab", 4},
               {"Space", 5},    {"Delete", 6},     {"Home", 8},       {"End", 9},
               {"PageUp", 10},  {"PageDown", 11},  {"ArrowLeft", 12}, {"ArrowRight", 13},
               {"ArrowUp", 14}, {"ArrowDown", 15}, {"Insert", 0},     {"enter", 0},
               {"a", 50},       {"A", 50},         {"Z", 75},         {"0", 40},
               {"9", 49},       {"ab", 0},         {"-", 0},          {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(keyCode(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace kivo::mobile
