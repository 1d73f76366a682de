#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kivo/boundary.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/testhost.h"
#include "kivo/internal/mobile/ui.h"
#include "kivo/internal/platform/counting_handler.h"

namespace kivo::mobile {
namespace {

using B = wire::ByteVec;
using testing::TestHost;

// Plays the core's main task: takes events off the backend and answers the
// waiting ones with what `handler` returns.
class CoreLoop {
 public:
  CoreLoop(Backend& b, std::function<Reply(const B&)> handler)
      : b_(b), handler_(std::move(handler)), thread_([this] { run(); }) {
    std::lock_guard<std::mutex> lock(b_.mu);
    b_.looping = true;  // as Run's loop does
  }
  ~CoreLoop() {
    stop_ = true;
    b_.notify.try_put(true);
    thread_.join();
  }
  int handled() const { return handled_; }

 private:
  void run() {
    while (!stop_) {
      b_.notify.take();
      for (;;) {
        event e;
        {
          std::lock_guard<std::mutex> lock(b_.mu);
          if (b_.events.empty()) break;
          e = std::move(b_.events.front());
          b_.events.pop_front();
        }
        Reply r = handler_(e.msg);
        ++handled_;
        if (e.done) e.done->put(std::move(r));
      }
    }
  }
  Backend& b_;
  std::function<Reply(const B&)> handler_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handled_{0};
  std::thread thread_;
};

TEST(Deliver, AWaitingEventBeforeRunWaitsInABoundedQueueAndIsAnsweredWhenHandled) {
  auto b = Backend::New();
  ASSERT_FALSE(b->looping);
  auto handler = std::make_shared<platform::testing::CountingAppHandler>();
  b->h = handler;
  auto queued = [&] {
    std::lock_guard<std::mutex> lock(b->mu);
    return b->events.size();
  };
  // A TerminatingEvent during start-up waits for the loop, which answers it.
  Reply got;
  std::thread sender([&] { got = deliver(B{9}, false); });
  while (queued() < 1) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(b->mu);
    EXPECT_NE(b->events.front().done, nullptr);
  }
  EXPECT_TRUE(b->handleAll());  // as Run's loop does
  sender.join();
  EXPECT_EQ(got, Reply(B{}));  // answered (empty), not "no reply"
  EXPECT_EQ(handler->calls.load(), 1);

  // Until Run the queue is bounded like the list before the backend: past
  // it events are dropped (logged once) and a waiting one is answered at
  // once with no reply.
  ::testing::internal::CaptureStderr();
  for (size_t i = 0; i < kEarlyEventsMax + 3; i++) deliver(B{2, 1}, false);
  EXPECT_EQ(deliver(B{9}, false), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kivo: " + std::to_string(kEarlyEventsMax) +
                " events arrived before the app started; later ones are dropped\n");
  EXPECT_EQ(queued(), kEarlyEventsMax);

  // The product's main returning without Run answers what still waits.
  {
    std::lock_guard<std::mutex> lock(b->mu);
    b->events.clear();
  }
  std::thread late([&] { got = deliver(B{9}, false); });
  while (queued() < 1) std::this_thread::yield();
  productMainReturned();
  late.join();
  EXPECT_EQ(got, Reply(B{}));
  EXPECT_EQ(deliver(B{9}, false), std::nullopt);  // stopped: at once
}

TEST(Backend, BeforeInitOnlyTheProductsMainTaskIsTheMainThread) {
  auto b = Backend::New();
  EXPECT_TRUE(b->IsMainThread());  // started without kivo_start: every thread
  std::atomic<bool> mainSaw{false}, taskSaw{true};
  std::thread productMain([&] {
    setProductMainTask(taskNumber());
    mainSaw = b->IsMainThread();
    std::thread task([&] { taskSaw = b->IsMainThread(); });
    task.join();
  });
  productMain.join();
  EXPECT_TRUE(mainSaw);
  EXPECT_FALSE(taskSaw);
  EXPECT_FALSE(b->IsMainThread());
  setProductMainTask(0);
}

// A host with a transport-backed backend; the test thread is the host's
// main thread and drains when posted.
class WithBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    h.onPost = [this] { postedSignal.try_put(true); };
    setTheHost(&h);
    b = Backend::New();
    setTheHost(nullptr);
    ASSERT_NE(b->t, nullptr);
  }
  void TearDown() override { b.reset(); }
  // Drains for every post until `done` is set.
  void serveUntil(const std::atomic<bool>& done) {
    while (!done) {
      auto [p, stop] = TakeEither(postedSignal, stopSignal);
      if (p) kivo_drain();
    }
  }
  TestHost h;
  WakeSlot postedSignal, stopSignal;
  std::shared_ptr<Backend> b;
};

struct Ask {  // a waiting call record
  uint8_t op;
  void Encode(wire::Writer& w) const { w.Op(op); }
  bool Wait() const { return true; }
};
struct Answer {
  std::string Text = "unset";
  bool Flag = true;
  void Decode(wire::Reader& r) {
    Text = r.String();
    Flag = r.Bool();
  }
};

TEST_F(WithBackend, AWaitingEventOnTheMainThreadServesTheHandlersWaitingCall) {
  h.responder = [](wire::ByteView m) -> Reply {
    wire::Writer w;
    w.String(m[0] == 3 ? "dark" : "?");
    w.Bool(false);
    return w.Buf;
  };
  CoreLoop loop(*b, [&](const B& ev) -> Reply {
    Answer a;
    b->t->call(Ask{3}, a);  // the host's main thread is blocked in kivo_event
    return B{ev[0], static_cast<uint8_t>(a.Text == "dark" && !a.Flag)};
  });
  const unsigned char msg[] = {23, 4};  // BackPressedEvent
  unsigned char* out = nullptr;
  unsigned long outLen = 0;
  kivo_event(msg, 2, 1, &out, &outLen);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(outLen, 2u);
  EXPECT_EQ(out[0], 23);
  EXPECT_EQ(out[1], 1);
  kivo_free(out);
  EXPECT_EQ(h.calls(), (std::vector<B>{{3}}));
  EXPECT_EQ(h.posts(), 0);  // performed by the waiting thread, never posted
}

TEST_F(WithBackend, AbsentAndEmptyRepliesStayApartBothWays) {
  // Host to core: the handler's waiting call sees none, empty or bytes.
  std::atomic<int> mode{0};
  h.responder = [&](wire::ByteView) -> Reply {
    if (mode == 0) return std::nullopt;
    if (mode == 1) return B{};
    return B{0};
  };
  std::vector<Reply> seen;
  CoreLoop loop(*b, [&](const B& ev) -> Reply {
    seen.push_back(b->t->send({7}, nullptr, std::make_shared<ReplySlot>()));
    return ev[1] ? Reply(B{}) : Reply(B{ev[1]});
  });
  for (int m = 0; m < 3; m++) {
    mode = m;
    const unsigned char msg[] = {9, static_cast<unsigned char>(m == 1)};
    unsigned char* out = nullptr;
    unsigned long outLen = 7;
    kivo_event(msg, 2, 1, &out, &outLen);
    // Core to host: an empty reply is a real one-byte buffer of length 0.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outLen, m == 1 ? 0u : 1u);
    kivo_free(out);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::nullopt);
  EXPECT_EQ(seen[1], (Reply{B{}}));
  EXPECT_EQ(seen[2], (Reply{B{0}}));
  // A waiting record decodes an absent reply as zero values too.
  mode = 0;
  Answer a;
  std::atomic<bool> done{false};
  std::thread task([&] {
    b->t->call(Ask{1}, a);
    done = true;
    stopSignal.try_put(true);
  });
  serveUntil(done);
  task.join();
  EXPECT_EQ(a.Text, "unset");  // nothing decoded: the fields keep their values
}

TEST_F(WithBackend, AWaitingEventFromAnotherThreadIsAnsweredWhileTheMainThreadDrains) {
  CoreLoop loop(*b, [&](const B&) -> Reply {
    b->t->call(Ask{2});  // needs the main thread's drain, reached through post
    return B{1};
  });
  std::atomic<bool> done{false};
  Reply got;
  std::thread sender([&] {
    got = deliver(B{61}, false);
    done = true;
    stopSignal.try_put(true);
  });
  serveUntil(done);
  sender.join();
  EXPECT_EQ(got, (Reply{B{1}}));
  EXPECT_EQ(h.posts(), 1);
}

TEST_F(WithBackend, RunOnUIWaitsForTheDrainAndPostToUIDoesNot) {
  std::atomic<int> ran{0};
  std::atomic<bool> done{false};
  std::thread task([&] {
    PostToUI([&] { ran += 1; });
    RunOnUI([&] { ran += 10; });
    EXPECT_EQ(ran.load(), 11);  // both ran, in order, before RunOnUI returned
    done = true;
    stopSignal.try_put(true);
  });
  serveUntil(done);
  task.join();
  // On the process's main thread (this one) RunOnUI runs at once.
  RunOnUI([&] { ran += 100; });
  EXPECT_EQ(ran.load(), 111);
}

TEST_F(WithBackend, InitAsksForTheApplicationThenTheTheme) {
  // After the time zone (asked before the product's main), the host hears
  // AppInfo and then Theme: it may answer the theme from what it set up for
  // the application information.
  std::atomic<bool> done{false};
  Error err;
  std::thread core([&] {
    err = b->Init(std::make_shared<platform::testing::CountingAppHandler>(), {});
    done = true;
    stopSignal.try_put(true);
  });
  serveUntil(done);
  core.join();
  EXPECT_FALSE(err);
  std::vector<int> ops;
  for (const B& c : h.calls()) ops.push_back(c.empty() ? -1 : c[0]);
  EXPECT_EQ(ops, (std::vector<int>{1, 3}));  // AppInfo, Theme
}

struct Tell {  // a call record that does not wait
  uint8_t op;
  void Encode(wire::Writer& w) const { w.Op(op); }
  bool Wait() const { return false; }
};

// The host's call 70 sends a waiting event from inside its handler, as a
// surface does when a call makes it ask the core for its text. Every call
// is recorded with how many calls 70 it ran inside.
class CallHandlerSendsEvent : public WithBackend {
 protected:
  void SetUp() override {
    WithBackend::SetUp();
    h.responder = [this](wire::ByteView m) -> Reply {
      performed.push_back({m[0], depth});
      if (m[0] != 70) return B{};
      depth++;
      const unsigned char ev[] = {23, 4};  // BackPressedEvent waits
      unsigned char* out = nullptr;
      unsigned long outLen = 0;
      kivo_event(ev, 2, 1, &out, &outLen);
      if (out) eventReply.assign(out, out + outLen);
      kivo_free(out);
      depth--;
      return std::nullopt;
    };
  }
  std::vector<std::pair<int, int>> performed;  // opcode, depth
  int depth = 0;
  B eventReply;
};

TEST_F(CallHandlerSendsEvent, CallsQueuedMeanwhileWaitUntilTheCallReturns) {
  CoreLoop loop(*b, [&](const B&) -> Reply {
    b->t->call(Tell{72});  // made while answering
    return B{1};
  });
  b->t->call(Tell{70});
  b->t->call(Tell{71});  // queued behind the call that will send the event
  kivo_drain();
  EXPECT_EQ(eventReply, B{1});
  // Neither the call queued earlier nor the one the handler made runs inside
  // call 70; both follow it in queue order, in the same drain.
  EXPECT_EQ(performed, (std::vector<std::pair<int, int>>{{70, 0}, {71, 0}, {72, 0}}));
  EXPECT_EQ(h.posts(), 1);
}

TEST_F(CallHandlerSendsEvent, AWaitingCallOfTheHandlerStillRunsInQueueOrder) {
  Answer a;
  CoreLoop loop(*b, [&](const B&) -> Reply {
    b->t->call(Tell{72});
    b->t->call(Ask{3}, a);  // the event cannot be answered without it
    b->t->call(Tell{73});
    return B{2};
  });
  h.responder = [inner = h.responder](wire::ByteView m) -> Reply {
    Reply r = inner(m);  // records the call
    if (m[0] != 3) return r;
    wire::Writer w;
    w.String("answered");
    w.Bool(false);
    return w.Buf;
  };
  b->t->call(Tell{70});
  b->t->call(Tell{71});
  kivo_drain();
  EXPECT_EQ(eventReply, B{2});
  EXPECT_EQ(a.Text, "answered");
  // Call 3 and what was queued ahead of it run inside call 70, so the
  // handler can go on; the call made after it waits for call 70 to return.
  EXPECT_EQ(performed,
            (std::vector<std::pair<int, int>>{{70, 0}, {71, 1}, {72, 1}, {3, 1}, {73, 0}}));
}

TEST_F(CallHandlerSendsEvent, AWaitingEventInsideACallOfTheMainTaskIsAnsweredAtOnceAndStillHandled) {
  // The core's main task itself waits for call 70, inside which the host
  // sends a waiting event: the main task cannot take the event before the
  // call returns, so the event is answered at once with no reply (and the
  // host applies its default) instead of both sides waiting for ever.
  std::atomic<bool> returned{false};
  Reply reply;
  std::thread core([&] {
    b->mainID = taskNumber();
    reply = b->t->send(B{70}, nullptr, std::make_shared<ReplySlot>());
    returned = true;
    stopSignal.try_put(true);
  });
  serveUntil(returned);
  core.join();
  EXPECT_TRUE(eventReply.empty());
  EXPECT_EQ(performed, (std::vector<std::pair<int, int>>{{70, 0}}));
  // The event still reaches the core, in order, without a reply slot.
  std::lock_guard<std::mutex> lock(b->mu);
  ASSERT_EQ(b->events.size(), 1u);
  EXPECT_EQ(b->events.front().msg, (B{23, 4}));
  EXPECT_EQ(b->events.front().done, nullptr);
}

TEST_F(CallHandlerSendsEvent, AWaitingEventInsideAnotherTasksCallStillWaitsForItsAnswer) {
  // The same event inside a call of another task: the main task is free
  // to answer it, so the host waits for the answer.
  b->mainID = 1;  // not this thread's task
  CoreLoop loop(*b, [&](const B&) -> Reply { return B{5}; });
  b->t->call(Tell{70});
  kivo_drain();
  EXPECT_EQ(eventReply, B{5});
}

}  // namespace
}  // namespace kivo::mobile
