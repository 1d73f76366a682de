#include "kivo/internal/mobile/transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kivo/boundary.h"
#include "kivo/internal/mobile/testhost.h"
#include "kivo/internal/mobile/waiting.h"

namespace kivo::mobile {
namespace {

using testing::TestHost;
using B = wire::ByteVec;

TEST(Transport, ABurstOfCallsIsOnePostAndOneDrainInOrder) {
  TestHost h;
  transport t(&h);
  for (uint8_t i = 1; i <= 10; i++) t.send({i, 0x55}, nullptr, nullptr);
  EXPECT_EQ(h.posts(), 1);
  EXPECT_TRUE(h.calls().empty());  // nothing is performed before the host drains
  t.drain();
  auto calls = h.calls();
  ASSERT_EQ(calls.size(), 10u);
  for (uint8_t i = 1; i <= 10; i++) EXPECT_EQ(calls[i - 1], (B{i, 0x55}));
  EXPECT_FALSE(t.posted);
  // The drain found the queue empty, so the next burst posts again.
  t.send({11}, nullptr, nullptr);
  EXPECT_EQ(h.posts(), 2);
}

TEST(Transport, ACallQueuedDuringADrainJoinsThatDrain) {
  TestHost h;
  transport t(&h);
  h.responder = [&](wire::ByteView m) -> Reply {
    if (m[0] == 1) t.send({2}, nullptr, nullptr);
    return std::nullopt;
  };
  t.send({1}, nullptr, nullptr);
  t.drain();
  EXPECT_EQ(h.calls(), (std::vector<B>{{1}, {2}}));
  EXPECT_EQ(h.posts(), 1);
  EXPECT_FALSE(t.posted);
}

TEST(Transport, AWaitingCallInsideADrainRunsNestedInQueueOrder) {
  TestHost h;
  transport t(&h);
  h.responder = [](wire::ByteView m) -> Reply {
    if (m[0] == 2) return B{42};
    return std::nullopt;
  };
  Reply got;
  bool ran = false;
  t.send({1}, nullptr, nullptr);
  t.send(
      {},
      [&] {
        got = t.send({2}, nullptr, std::make_shared<ReplySlot>());
        ran = true;
      },
      nullptr);
  t.send({3}, nullptr, nullptr);
  t.drain();
  EXPECT_TRUE(ran);
  EXPECT_EQ(got, (Reply{B{42}}));
  // {3} was queued before the function's call, so it is performed first.
  EXPECT_EQ(h.calls(), (std::vector<B>{{1}, {3}, {2}}));
  EXPECT_EQ(h.posts(), 1);
  EXPECT_TRUE(t.pending.empty());
}

TEST(Transport, ACallQueuedDuringAWaitIsPostedOnTheWayOut) {
  TestHost h;
  transport t(&h);
  {
    std::lock_guard<std::mutex> lock(t.mu);
    t.waiting = 2;  // two nested main-thread waits in progress
  }
  t.send({1}, nullptr, nullptr);
  EXPECT_EQ(h.posts(), 0);  // the waiting main thread is kicked instead
  EXPECT_TRUE(t.kick.try_take().has_value());
  t.leaveWait();
  EXPECT_EQ(h.posts(), 0);  // the outer wait still drains
  t.leaveWait();
  EXPECT_EQ(h.posts(), 1);
  EXPECT_TRUE(t.posted);
  t.drain();
  EXPECT_EQ(h.calls(), (std::vector<B>{{1}}));
}

TEST(Transport, WaitDrainsQueuedCallsAndReturnsTheReply) {
  TestHost h;
  transport t(&h);
  t.send({1}, nullptr, nullptr);
  ReplySlot done;
  done.put(B{});
  t.enterWait();
  EXPECT_EQ(t.wait(done), (Reply{B{}}));  // an empty reply stays empty
  EXPECT_EQ(h.calls(), (std::vector<B>{{1}}));
  EXPECT_EQ(t.waiting, 0);
}

TEST(Transport, ARequestThatThrowsFailsAloneAndLeavesTheTransportUsable) {
  TestHost h;
  transport t(&h);
  h.responder = [](wire::ByteView m) -> Reply {
    if (m[0] == 2) throw std::runtime_error("host call broke");
    return B{7};
  };
  auto fnReply = std::make_shared<ReplySlot>();
  auto callReply = std::make_shared<ReplySlot>();
  {
    // Queued as waiting senders on other tasks would queue them.
    std::lock_guard<std::mutex> lock(t.mu);
    t.pending.push_back(
        request::function([] { throw std::logic_error("product code broke"); }, fnReply));
    t.pending.push_back(request::call({2}, callReply));
    t.pending.push_back(request::call({3}, nullptr));
    t.posted = true;
  }

  ::testing::internal::CaptureStderr();
  t.drain();
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("kivo: a function run on the host's main thread threw an exception: "
                        "product code broke\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("kivo: a host call threw an exception: host call broke\n"),
            std::string::npos)
      << logged;
  // Both waiters are answered (no reply) instead of blocking, and the call
  // queued behind them still ran.
  EXPECT_EQ(fnReply->try_take(), std::optional<Reply>(Reply{}));
  EXPECT_EQ(callReply->try_take(), std::optional<Reply>(Reply{}));
  EXPECT_EQ(h.calls(), (std::vector<B>{{2}, {3}}));
  EXPECT_TRUE(t.pending.empty());
  EXPECT_FALSE(t.posted);

  // No drain is left marked as running on this thread (a call from inside
  // a drain is never posted), and the next burst posts again.
  t.send({4}, nullptr, nullptr);
  EXPECT_EQ(h.posts(), 1);
  EXPECT_TRUE(t.posted);
}

TEST(Transport, AWaitLeftByAnExceptionIsStillLeft) {
  TestHost h;
  transport t(&h);
  ReplySlot done;
  done.put(B{1});
  t.enterWait();
  t.send(
      {}, [] { throw 42; }, nullptr);  // not a std::exception
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(t.wait(done), (Reply{B{1}}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "kivo: a function run on the host's main thread threw an exception\n"),
            std::string::npos);
  EXPECT_EQ(t.waiting, 0);
  t.send({5}, nullptr, nullptr);
  EXPECT_EQ(h.posts(), 1);
}

struct Rec {
  bool wait = true;
  void Encode(wire::Writer& w) const {
    w.Op(5);
    w.String("hello");
  }
  bool Wait() const { return wait; }
};
struct RecReply {
  std::string Text = "unset";
  int64_t N = -1;
  void Decode(wire::Reader& r) {
    Text = r.String();
    N = r.Int();
  }
};

TEST(Transport, CallEncodesOnceAndDecodesTheReplyOfAWaitingRecord) {
  TestHost h;
  transport t(&h);
  h.responder = [](wire::ByteView) -> Reply {
    wire::Writer w;
    w.String("ok");
    w.Int(-7);
    return w.Buf;
  };
  RecReply out;
  // On the draining thread the waiting call runs nested, so no second thread
  // is needed to see the decoded reply.
  t.send(
      {}, [&] { t.call(Rec{}, out); }, nullptr);
  t.drain();
  EXPECT_EQ(out.Text, "ok");
  EXPECT_EQ(out.N, -7);
  auto calls = h.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (B{5, 5, 'h', 'e', 'l', 'l', 'o'}));

  // A record that does not wait returns at once, its reply field untouched.
  RecReply untouched;
  t.call(Rec{false}, untouched);
  EXPECT_EQ(untouched.Text, "unset");
  t.drain();
}

// The C side of a host call: NULL is absent, a zero-length buffer is empty.
unsigned char* nextOut;
unsigned long nextLen;
void tableCall(const unsigned char*, long, unsigned char** out, unsigned long* outLen) {
  *out = nextOut;
  *outLen = nextLen;
}
void tablePost() {}
void tableLog(int, const unsigned char*, long) {}

TEST(CHost, KeepsAbsentAndEmptyRepliesApart) {
  kivo_host_table table{tableCall, tablePost, tableLog};
  kivo_set_host(&table);
  cHost h;
  const uint8_t msg[] = {2};

  nextOut = nullptr;
  nextLen = 0;
  EXPECT_EQ(h.call(msg), std::nullopt);

  nextOut = static_cast<unsigned char*>(std::malloc(1));
  nextLen = 0;
  EXPECT_EQ(h.call(msg), (Reply{B{}}));  // the buffer is freed by the core (ASan checks)

  nextOut = static_cast<unsigned char*>(std::malloc(3));
  std::memcpy(nextOut, "abc", 3);
  nextLen = 3;
  EXPECT_EQ(h.callHere(msg), (Reply{B{'a', 'b', 'c'}}));
  kivo_set_host(nullptr);
}

TEST(EventWaits, MatchesTheWaitingEvents) {
  std::vector<uint64_t> waits;
  for (uint64_t op = 0; op < 256; op++)
    if (EventWaits(op)) waits.push_back(op);
  EXPECT_EQ(waits, (std::vector<uint64_t>{3,  9,  23, 25, 26, 35, 46, 49, 50, 51,
                                          52, 53, 54, 55, 56, 57, 58, 59, 61, 62}));
}

}  // namespace
}  // namespace kivo::mobile
