#include "kivo/internal/mobile/backend.h"

#include <gtest/gtest.h>

#include "kivo/boundary.h"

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

  // Later events queue into the backend and wake its loop.
  b->notify.try_take();
  deliver(B{8}, false);
  EXPECT_EQ(b->events.size(), 3u);
  EXPECT_TRUE(b->notify.try_take().has_value());

  // A stopped backend still queues non-waiting events, answers no waiting one.
  b->stopped = true;
  EXPECT_EQ(deliver(B{23, 2}, true), std::nullopt);
  deliver(B{4}, false);
  EXPECT_EQ(b->events.size(), 4u);
  b.reset();
  EXPECT_EQ(Backend::Current(), nullptr);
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
