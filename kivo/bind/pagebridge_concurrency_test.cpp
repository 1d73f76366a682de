// Bound calls through the core side of the bridge, with a fake page that
// records the scripts it is asked to run and a main queue the test drains.
#include "kivo/bind/pagebridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <set>
#include <stdexcept>
#include <thread>

namespace pbtest {

// Released by the test; calls of Gate wait for it.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock<std::mutex> lock(mu);
    waiting++;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void waitForWaiters(int n) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu);
    open = true;
    cv.notify_all();
  }
};

struct Probe {
  Latch gate;
  std::atomic<int> started{0};
  std::atomic<bool> sawCancel{false};

  int64_t Add(int64_t a, int64_t b) { return a + b; }
  std::string Wait(const kivo::CallContext& ctx) {
    started++;
    ctx.context()->Wait();
    sawCancel = true;
    return "ended";
  }
  bool StartedCancelled(const kivo::CallContext& ctx) { return ctx.Done(); }
  std::string Who(const kivo::CallContext& ctx) {
    return std::string(kivo::CallingWindow(ctx) ? "window" : "none") +
           (ctx.Trusted() ? " trusted" : "");
  }
  void Gate() { gate.wait(); }
  kivo::Result<int> Stream(const kivo::CallContext& ctx, kivo::Channel<int> ch, int n) {
    int sent = 0;
    for (int i = 1; i <= n; i++) {
      if (kivo::Error e = ch.Send(i)) return kivo::Result<int>(sent, e);
      sent++;
    }
    (void)ctx;
    return sent;
  }
  std::string Hold(const kivo::CallContext& ctx, kivo::Channel<std::string> ch) {
    ctx.context()->Wait();  // until the page closes the channel
    return ch.Closed() ? "closed" : "open";
  }
  void Boom() { throw std::runtime_error("bad \"state\"\n"); }
  // Waits for `held`, then tells whether its call was cancelled meanwhile.
  Latch held;
  bool CancelledWhileHeld(const kivo::CallContext& ctx) {
    held.wait();
    return ctx.Done();
  }
  // Fills the channel's window, waits for `burst`, then sends as many again.
  Latch burst;
  std::atomic<int> bursts{0};
  kivo::Result<int> Burst(kivo::Channel<int> ch) {
    const int window = int(kivo::kChannelWindow);
    for (int i = 1; i <= 2 * window; i++) {
      if (i == window + 1) burst.wait();
      if (kivo::Error e = ch.Send(i)) return kivo::Result<int>(i - 1, e);
      bursts++;
    }
    return 2 * window;
  }
};
KIVO_SERVICE(Probe, KIVO_METHOD(Add), KIVO_METHOD(Wait), KIVO_METHOD(StartedCancelled),
             KIVO_METHOD(Who), KIVO_METHOD(Gate), KIVO_METHOD(Stream), KIVO_METHOD(Hold),
             KIVO_METHOD(Boom), KIVO_METHOD(CancelledWhileHeld), KIVO_METHOD(Burst));

}  // namespace pbtest

namespace kivo {
namespace {

using ::testing::HasSubstr;

class fakePage : public bridgePage {
 public:
  int windowID() override { return 7; }
  // The test's thread plays the main thread.
  bool onMainThread() override { return std::this_thread::get_id() == main_; }
  const std::string& secret() override { return secret_; }
  bool untrusted() override { return untrusted_; }
  bool trusted() override { return trusted_; }
  bool isOpen() override { return open_; }
  // While the host thread runs, a script from the main thread joins its
  // queue behind the makers taken before it, as the host's one queue of
  // calls keeps them.
  void evalScript(const std::string& script) override {
    {
      std::lock_guard<std::mutex> lock(hostMu_);
      if (hostRunning_) {
        makers_.push_back({[script] { return script; }, false});
        hostCv_.notify_all();
        return;
      }
    }
    record(script);
  }
  void record(const std::string& script) {
    std::lock_guard<std::mutex> lock(scriptsMu_);
    scripts.push_back(script);
  }
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mu_);
    posted_++;
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }

  // Runs what was posted to the main thread, until nothing is left.
  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

  // Plays the main thread until n scripts have been run in the page.
  // The wait guards against a hang only; nothing here is timed.
  bool waitScripts(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      drain();
      if (scripts.size() >= n) return true;
      std::unique_lock<std::mutex> lock(mu_);
      if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return false;
    }
  }

  // The platform's way to send from any task: a thread of its own takes
  // the makers in order and makes each script when it gets to it, as the
  // host's drain does. It takes `accept` of them, then refuses.
  evalLaterFunc evalLater() override {
    if (!later_) return nullptr;
    return [this](std::function<std::string()> make) {
      std::lock_guard<std::mutex> lock(hostMu_);
      if (accept_ == 0) return false;
      accept_--;
      makers_.push_back({std::move(make), true});
      hostCv_.notify_all();
      return true;
    };
  }
  void startHost(int accept = -1) {
    later_ = true;
    accept_ = accept;
    {
      std::lock_guard<std::mutex> lock(hostMu_);
      hostRunning_ = true;
    }
    host_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(hostMu_);
      for (;;) {
        hostCv_.wait(lock, [&] { return (stop_ || !makers_.empty()) && !paused_; });
        if (makers_.empty()) {
          hostRunning_ = false;
          return;
        }
        auto [make, taken] = std::move(makers_.front());
        makers_.pop_front();
        if (taken) hostRan_++;
        lock.unlock();
        std::string script = make();
        if (!script.empty()) record(script);
        lock.lock();
      }
    });
  }
  // Ends the host thread once it has made what it was given.
  void stopHost() {
    {
      std::lock_guard<std::mutex> lock(hostMu_);
      stop_ = true;
      hostCv_.notify_all();
    }
    if (host_.joinable()) host_.join();
  }
  // Holds the host thread's makers until released, to run them late.
  void holdHost() {
    std::lock_guard<std::mutex> lock(hostMu_);
    paused_ = true;
  }
  void releaseHost() {
    std::lock_guard<std::mutex> lock(hostMu_);
    paused_ = false;
    hostCv_.notify_all();
  }
  int hostRan() {
    std::lock_guard<std::mutex> lock(hostMu_);
    return hostRan_;
  }
  size_t scriptCount() {
    std::lock_guard<std::mutex> lock(scriptsMu_);
    return scripts.size();
  }
  size_t posted() {
    std::lock_guard<std::mutex> lock(mu_);
    return posted_;
  }

  // Plays the main thread until the page has received n messages.
  bool waitMessages(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (messages().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      drain();
      std::this_thread::yield();
    }
    return true;
  }

  // Every message the page received, in order.
  std::vector<JSON> messages() {
    std::vector<std::string> copy;
    {
      std::lock_guard<std::mutex> lock(scriptsMu_);
      copy = scripts;
    }
    std::vector<JSON> out;
    for (const std::string& s : copy) {
      const std::string pre = "__kivo.receive([", post = "])";
      EXPECT_EQ(s.rfind(pre, 0), 0u) << s;
      auto j = ParseJSON("[" + s.substr(pre.size(), s.size() - pre.size() - post.size()) + "]");
      EXPECT_TRUE(j.ok()) << s;
      if (j.ok())
        for (auto& m : *j) out.push_back(m);
    }
    return out;
  }

  const std::thread::id main_ = std::this_thread::get_id();
  std::string secret_ = "SECRETSECRETSECRETSECRET12";
  bool untrusted_ = false;
  bool trusted_ = true;
  bool open_ = true;
  std::vector<std::string> scripts;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  size_t posted_ = 0;
  std::mutex scriptsMu_;
  bool later_ = false;
  std::mutex hostMu_;
  std::condition_variable hostCv_;
  // What the host thread runs in order: makers taken from evalLater (true)
  // and scripts the main thread sent (false).
  std::deque<std::pair<std::function<std::string()>, bool>> makers_;
  bool hostRunning_ = false;
  int accept_ = -1;
  int hostRan_ = 0;
  bool stop_ = false;
  bool paused_ = false;
  std::thread host_;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipc.resetForTesting();
    probe = std::make_shared<pbtest::Probe>();
    ASSERT_TRUE(bind_detail::TryBind(probe).ok());
    page = std::make_shared<fakePage>();
    bridge = std::make_shared<pageBridge>(page);
    // The window as the page context carries it (never dereferenced here).
    static char token;
    window = std::shared_ptr<Window>(reinterpret_cast<Window*>(&token), [](Window*) {});
    bridge->resetPage(Context::WithValue(Context::Background(), &callerKey, window));
  }
  void TearDown() override {
    probe->gate.release();
    bridge->closed();
    // Let every call task finish before the service goes away.
    while (bridge->callsInFlight() > 0) std::this_thread::yield();
    page->stopHost();
    ipc.resetForTesting();
  }

  std::optional<docMessage> send(const std::string& json) {
    return bridge->handleMessage(page->secret_ + json);
  }
  std::string call(int id, const std::string& method, const std::string& args,
                   const std::string& extra = "") {
    return R"({"t":"call","id":)" + std::to_string(id) + R"(,"k":"K","m":")" + method +
           R"(","a":)" + args + extra + "}";
  }
  // Sends one call and returns the one script that answers it.
  std::string roundTrip(const std::string& json) {
    size_t before = page->scripts.size();
    send(json);
    if (!page->waitScripts(before + 1)) return "<no reply>";
    return page->scripts.back();
  }

  std::shared_ptr<pbtest::Probe> probe;
  std::shared_ptr<fakePage> page;
  std::shared_ptr<pageBridge> bridge;
  std::shared_ptr<Window> window;
};

TEST_F(PageBridgeTest, ReplyShapes) {
  struct Case {
    std::string json;
    std::string reply;
  };
  const Case cases[] = {
      {call(1, "Probe.Add", "[2,3]"), R"({"t":"reply","id":1,"k":"K","ok":true,"v":5})"},
      {call(2, "Probe.Add", "[2]", R"(,"extra":{"x":1})"),
       R"({"t":"reply","id":2,"k":"K","ok":true,"v":2})"},
      {call(3, "Probe.Add", "[2.7]"),
       R"({"t":"reply","id":3,"k":"K","ok":false,"e":"invalid argument 1: json: cannot decode number 2.7 into int64_t"})"},
      {call(4, "Probe.Who", "[]"),
       R"({"t":"reply","id":4,"k":"K","ok":true,"v":"window trusted"})"},
      {call(5, "Probe.Nope", "[]"),
       R"({"t":"reply","id":5,"k":"K","ok":false,"e":"method Probe.Nope is not bound"})"},
      {call(6, "plugin:Camera.Take", "[]"),
       R"({"t":"reply","id":6,"k":"K","ok":false,"e":"the Camera plugin is not used: call kivo.Use with it before App.Run"})"},
      {call(7, "Probe.Boom", "[]"),
       R"({"t":"reply","id":7,"k":"K","ok":false,"e":"panic: bad \"state\"\n"})"},
      {call(8, "Probe.Stream", "[0]"),
       R"({"t":"reply","id":8,"k":"K","ok":false,"e":"invalid argument 1: not a Channel"})"},
      {call(9, "Probe.Stream", "[-3]"),
       R"({"t":"reply","id":9,"k":"K","ok":false,"e":"invalid argument 1: not a Channel"})"},
      {R"({"t":"call","id":10,"k":"K\u2028","m":"Probe.Add","a":[1,1]})",
       R"({"t":"reply","id":10,"k":"K\u2028","ok":true,"v":2})"},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(roundTrip(c.json), "__kivo.receive([" + c.reply + "])");
  std::string log = testing::internal::GetCapturedStderr();
  // The exception's text is quoted in the log, never written raw.
  EXPECT_THAT(log, HasSubstr("kivo: panic in Probe.Boom: \"bad \\\"state\\\"\\n\"\n"));
}

TEST_F(PageBridgeTest, RefusedAndIgnoredMessages) {
  page->trusted_ = false;
  EXPECT_EQ(roundTrip(call(1, "Probe.Add", "[1,2]")),
            std::string("__kivo.receive([") + R"({"t":"reply","id":1,"k":"K","ok":false,"e":")" +
                kNotTrustedPageText + "\"}])");
  // Its task ends just after the reply is queued.
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  page->untrusted_ = true;
  EXPECT_EQ(roundTrip(call(2, "Probe.Add", "[1,2]")),
            std::string("__kivo.receive([") + R"({"t":"reply","id":2,"k":"K","ok":false,"e":")" +
                kUntrustedPageText + "\"}])");
  // Untrusted pages are answered at once, without a task.
  EXPECT_EQ(bridge->callsInFlight(), 0u);
  size_t scripts = page->scripts.size();
  // Too long for an untrusted page, a wrong secret, malformed calls: no
  // answer at all.
  EXPECT_FALSE(send(call(3, "Probe.Add", "[\"" + std::string(5000, 'x') + "\"]")));
  page->untrusted_ = false;
  page->trusted_ = true;
  EXPECT_FALSE(bridge->handleMessage("WRONG" + call(4, "Probe.Add", "[1,2]")));
  EXPECT_FALSE(bridge->handleMessage(call(5, "Probe.Add", "[1,2]")));
  testing::internal::CaptureStderr();
  send(R"({"t":"call","id":"six","k":"K","m":"Probe.Add","a":[]})");
  send(R"({"t":"call","id":7,"k":"K","m":"Probe.Add","a":{"secret":1}})");
  send(R"({"t":"call","id":8,"k":"K","k":"K2","m":"Probe.Add","a":[]})");
  // A well-formed call afterwards shows the earlier ones were dropped.
  EXPECT_EQ(roundTrip(call(9, "Probe.Add", "[4,4]")),
            R"(__kivo.receive([{"t":"reply","id":9,"k":"K","ok":true,"v":8}]))");
  // The dropped calls ran on tasks of their own: wait until they are done.
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(page->scripts.size(), scripts + 1);
  EXPECT_THAT(log, HasSubstr("kivo: malformed call from window 7: field callMessage.id: json: "
                             "cannot decode string into uint64_t"));
  EXPECT_THAT(log, HasSubstr("kivo: malformed call from window 7: json: duplicate key \"k\""));
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(PageBridgeTest, TheWholeSecretAndTheWholeTextCount) {
  // A prefix of the secret's length that is not the secret: no call runs.
  EXPECT_FALSE(bridge->handleMessage(std::string(page->secret_.size(), 'X') +
                                     call(1, "Probe.Add", "[1,2]")));
  EXPECT_THAT(roundTrip(call(2, "Probe.Add", "[1,2]")), HasSubstr(R"("id":2,)"));
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  page->drain();
  ASSERT_EQ(page->messages().size(), 1u);
  page->scripts.clear();
  // An untrusted page's limit counts the text as posted, secret included.
  page->untrusted_ = true;
  auto sized = [&](int id, size_t total) {
    std::string pad(total - page->secret_.size() - call(id, "Probe.Add", "[\"\"]").size(), 'x');
    std::string json = call(id, "Probe.Add", "[\"" + pad + "\"]");
    EXPECT_EQ(page->secret_.size() + json.size(), total);
    return json;
  };
  send(sized(3, 4097));
  EXPECT_EQ(roundTrip(sized(4, 4096)),
            std::string("__kivo.receive([") + R"({"t":"reply","id":4,"k":"K","ok":false,"e":")" +
                kUntrustedPageText + "\"}])");
  // Only the second answer came: the first was dropped unread.
  EXPECT_EQ(page->scripts.size(), 1u);
}

TEST_F(PageBridgeTest, ACancelWithAnotherKeyLeavesTheRunningCall) {
  send(call(1, "Probe.CancelledWhileHeld", "[]", R"(,"cancel":true)"));
  probe->held.waitForWaiters(1);  // running: its cancel is registered
  send(R"({"t":"cancel","id":1,"k":"OTHER"})");
  probe->held.release();
  ASSERT_TRUE(page->waitScripts(1));
  EXPECT_EQ(page->scripts.back(),
            R"(__kivo.receive([{"t":"reply","id":1,"k":"K","ok":true,"v":false}]))");
}

TEST_F(PageBridgeTest, AcknowledgementsCountOnlyWithTheChannelsKeyAndUpToWhatWasSent) {
  const size_t window = kChannelWindow;
  auto ack = [&](const std::string& key, uint64_t n) {
    send(R"({"t":"chan-ack","c":5,"k":")" + key + R"(","n":)" + std::to_string(n) + "}");
  };
  send(call(1, "Probe.Burst", "[5]"));
  probe->burst.waitForWaiters(1);
  ASSERT_TRUE(page->waitMessages(window));
  // Another key's acknowledgement of everything frees nothing: the sender
  // stays at a full window.
  ack("OTHER", window);
  probe->burst.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(probe->bursts.load(), int(window));
  // An acknowledgement past what was sent counts as all that was sent; the
  // sender can send a whole window again (unclamped, the counters would
  // wrap and it would wait for ever).
  ack("K", 1000 * window);
  ASSERT_TRUE(page->waitMessages(2 * window + 2));  // the values, the end, the reply
  EXPECT_EQ(page->messages().back()["v"], int(2 * window));
}

TEST_F(PageBridgeTest, DocumentMessagesGoBackToTheWindow) {
  auto m = send(R"({"t":"theme-color","v":"#ff0000ff","x":1.5,"unknown":[1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->t, "theme-color");
  EXPECT_EQ(m->v, "#ff0000ff");
  EXPECT_EQ(m->x, 1.5);
  EXPECT_FALSE(send(R"({"t":"theme-color","v":5})"));  // undecodable: ignored
  EXPECT_FALSE(send("not json"));
  auto ready = send(R"({"t":"dom-ready"})");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->t, "dom-ready");
}

TEST_F(PageBridgeTest, EventsWaitForTheDocumentRepliesDoNot) {
  for (int i = 0; i < 3; i++) ASSERT_TRUE(bridge->Emit("kivo:test", i).ok());
  EXPECT_EQ(roundTrip(call(1, "Probe.Add", "[1,1]")),
            R"(__kivo.receive([{"t":"reply","id":1,"k":"K","ok":true,"v":2}]))");
  send(R"({"t":"dom-ready"})");
  ASSERT_TRUE(page->waitScripts(2));
  EXPECT_EQ(page->scripts[1],
            R"(__kivo.receive([{"t":"event","n":"kivo:test","p":0},)"
            R"({"t":"event","n":"kivo:test","p":1},{"t":"event","n":"kivo:test","p":2}]))");
  // Once ready, events go at once; several queued before a flush go in one script.
  ASSERT_TRUE(bridge->Emit("a", std::string("x\xE2\x80\xA9")).ok());
  ASSERT_TRUE(bridge->Emit("b", true).ok());
  page->drain();
  ASSERT_EQ(page->scripts.size(), 3u);
  EXPECT_EQ(
      page->scripts[2],
      R"(__kivo.receive([{"t":"event","n":"a","p":"x\u2029"},{"t":"event","n":"b","p":true}]))");
  EXPECT_EQ(bridge->Emit("c", std::nan("")).text(),
            "kivo: cannot encode event \"c\": json: unsupported value: NaN");

  // A new document: events wait again, and past 1024 the oldest go.
  bridge->resetPage(Context::Background());
  for (int i = 0; i < 1030; i++) ASSERT_TRUE(bridge->Emit("e", i).ok());
  page->drain();
  EXPECT_EQ(page->scripts.size(), 3u);
  send(R"({"t":"dom-ready"})");
  ASSERT_TRUE(page->waitScripts(4));
  auto all = page->messages();
  std::vector<JSON> last(all.begin() + 6, all.end());
  ASSERT_EQ(last.size(), 1024u);
  EXPECT_EQ(last.front()["p"], 6);
  EXPECT_EQ(last.back()["p"], 1029);

  // A closed window runs nothing.
  page->open_ = false;
  ASSERT_TRUE(bridge->Emit("e", 1).ok());
  page->drain();
  EXPECT_EQ(page->scripts.size(), 4u);
}

TEST_F(PageBridgeTest, CancellationBeforeAndAfterTheCall) {
  // A cancel first: the call's context is cancelled as soon as it registers.
  send(R"({"t":"cancel","id":1,"k":"K"})");
  EXPECT_EQ(roundTrip(call(1, "Probe.StartedCancelled", "[]", R"(,"cancel":true)")),
            R"(__kivo.receive([{"t":"reply","id":1,"k":"K","ok":true,"v":true}]))");
  // Without "cancel" the call has no cancel of its own.
  send(R"({"t":"cancel","id":2,"k":"K"})");
  EXPECT_EQ(roundTrip(call(2, "Probe.StartedCancelled", "[]")),
            R"(__kivo.receive([{"t":"reply","id":2,"k":"K","ok":true,"v":false}]))");
  // An early cancel of another document's key does not count.
  send(R"({"t":"cancel","id":3,"k":"OTHER"})");
  EXPECT_EQ(roundTrip(call(3, "Probe.StartedCancelled", "[]", R"(,"cancel":true)")),
            R"(__kivo.receive([{"t":"reply","id":3,"k":"K","ok":true,"v":false}]))");

  // A cancel while the call runs; one with the wrong key first changes nothing.
  send(call(4, "Probe.Wait", "[]", R"(,"cancel":true)"));
  while (probe->started < 1) std::this_thread::yield();
  send(R"({"t":"cancel","id":4,"k":"OTHER"})");
  EXPECT_FALSE(probe->sawCancel);
  send(R"({"t":"cancel","id":4,"k":"K"})");
  ASSERT_TRUE(page->waitScripts(4));
  EXPECT_EQ(page->scripts.back(),
            R"(__kivo.receive([{"t":"reply","id":4,"k":"K","ok":true,"v":"ended"}]))");

  // Navigation cancels what the old document started.
  send(call(5, "Probe.Wait", "[]"));
  while (probe->started < 2) std::this_thread::yield();
  bridge->resetPage(Context::Background());
  ASSERT_TRUE(page->waitScripts(5));
  EXPECT_THAT(page->scripts.back(), HasSubstr(R"("id":5,"k":"K","ok":true,"v":"ended")"));
}

TEST_F(PageBridgeTest, EarlyCancelsAreRememberedUpToTheLimit) {
  const int n = int(kBridgeTableLimit) + 6;
  for (int id = 1; id <= n; id++)
    send(R"({"t":"cancel","id":)" + std::to_string(id) + R"(,"k":"K"})");
  // The oldest six were forgotten; the rest still cancel their calls.
  EXPECT_THAT(roundTrip(call(6, "Probe.StartedCancelled", "[]", R"(,"cancel":true)")),
              HasSubstr(R"("v":false)"));
  EXPECT_THAT(roundTrip(call(7, "Probe.StartedCancelled", "[]", R"(,"cancel":true)")),
              HasSubstr(R"("v":true)"));
  EXPECT_THAT(roundTrip(call(n, "Probe.StartedCancelled", "[]", R"(,"cancel":true)")),
              HasSubstr(R"("v":true)"));
}

TEST_F(PageBridgeTest, CallsInFlightAreBounded) {
  for (size_t i = 1; i <= kMaxCallsInFlight; i++) send(call(int(i), "Probe.Gate", "[]"));
  probe->gate.waitForWaiters(int(kMaxCallsInFlight));
  EXPECT_EQ(bridge->callsInFlight(), kMaxCallsInFlight);
  EXPECT_EQ(
      roundTrip(call(9999, "Probe.Add", "[1,2]")),
      R"(__kivo.receive([{"t":"reply","id":9999,"k":"K","ok":false,"e":"kivo: too many calls in flight (256); wait for earlier calls to return"}]))");
  probe->gate.release();
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  page->drain();
  EXPECT_EQ(page->messages().size(), kMaxCallsInFlight + 1);
  EXPECT_EQ(roundTrip(call(10000, "Probe.Add", "[1,2]")),
            R"(__kivo.receive([{"t":"reply","id":10000,"k":"K","ok":true,"v":3}]))");
}

TEST_F(PageBridgeTest, ChannelsStreamWithFlowControl) {
  // More values than the window: the sender waits for acknowledgements.
  const int n = int(kChannelWindow) * 3;
  send(call(1, "Probe.Stream", "[5," + std::to_string(n) + "]"));
  std::vector<int> got;
  uint64_t taken = 0;
  bool ended = false, replied = false;
  while (!replied) {
    ASSERT_TRUE(page->waitScripts(page->scripts.size() + 1));
    auto msgs = page->messages();
    got.clear();
    ended = replied = false;
    for (const JSON& m : msgs) {
      if (m["t"] == "reply") {
        EXPECT_TRUE(ended) << "the end message comes before the reply";
        EXPECT_EQ(m["v"], n);
        replied = true;
      } else if (m.contains("end")) {
        ended = true;
      } else {
        EXPECT_EQ(m["c"], 5);
        EXPECT_EQ(m["k"], "K");
        got.push_back(m["p"].get<int>());
        // The page takes each value and acknowledges those that ask.
        if (m.contains("a") && got.size() > taken) {
          taken = got.size();
          send(R"({"t":"chan-ack","c":5,"k":"K","n":)" + std::to_string(taken) + "}");
        }
      }
    }
  }
  ASSERT_EQ(got.size(), size_t(n));
  for (int i = 0; i < n; i++) EXPECT_EQ(got[i], i + 1);
}

TEST_F(PageBridgeTest, ASendOnTheMainThreadNeverWaitsForThePage) {
  // A method run on the main thread fills the window, then its next send
  // fails at once: the page's acknowledgements could only come on this
  // thread, which would be waiting.
  const int window = int(kChannelWindow);
  bridge->runCallHere(call(1, "Probe.Stream", "[5," + std::to_string(window + 10) + "]"));
  ASSERT_TRUE(page->waitMessages(size_t(window) + 2));  // the values, the end, the reply
  auto msgs = page->messages();
  EXPECT_EQ(msgs.back()["t"], "reply");
  EXPECT_EQ(msgs.back()["e"], errChannelSendOnMain.text());
  EXPECT_EQ(msgs[size_t(window) - 1]["p"], window);
}

TEST_F(PageBridgeTest, ThePageClosingAChannelStopsTheCall) {
  send(call(1, "Probe.Hold", "[3]"));
  // An acknowledgement or close with another key is not for this channel.
  send(R"({"t":"chan-close","c":3,"k":"OTHER"})");
  // Whether it lands before or after the call registers the channel, the
  // call ends.
  send(R"({"t":"chan-close","c":3,"k":"K"})");
  ASSERT_TRUE(page->waitScripts(1));
  EXPECT_THAT(page->scripts.back(), HasSubstr(R"("id":1,"k":"K","ok":true,"v":"closed")"));

  // Closed by the page before the call arrived: closed at once.
  send(R"({"t":"chan-close","c":4,"k":"K"})");
  EXPECT_THAT(roundTrip(call(2, "Probe.Hold", "[4]")),
              HasSubstr(R"("id":2,"k":"K","ok":true,"v":"closed")"));
}

// With the platform's evalLater, the task that answers sends the answer
// itself: nothing goes through the main thread, and what was queued while
// the platform was busy goes in one script.
TEST_F(PageBridgeTest, AnswersGoFromTheirTasksInQueueOrder) {
  page->startHost();
  const int calls = 200;
  const int n = int(kChannelWindow) / 2 - 1;  // never waits for an acknowledgement
  send(R"({"t":"dom-ready"})");
  page->drain();
  page->holdHost();
  send(call(1, "Probe.Stream", "[5," + std::to_string(n) + "]"));
  for (int i = 2; i <= calls; i++) send(call(i, "Probe.Add", "[" + std::to_string(i) + ",1]"));
  ASSERT_TRUE(bridge->Emit("kivo:test", 1).ok());
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  page->releaseHost();
  ASSERT_TRUE(page->waitMessages(size_t(calls + n + 2)));
  EXPECT_EQ(page->posted(), 0u);
  // Held back while the platform was busy, so fewer scripts than messages.
  EXPECT_LT(page->scriptCount(), size_t(calls));

  std::vector<int> streamed;
  std::set<int> answered;
  bool ended = false;
  for (const JSON& m : page->messages()) {
    if (m["t"] == "chan") {
      if (m.contains("end")) {
        ended = true;
      } else {
        EXPECT_FALSE(ended);
        streamed.push_back(m["p"].get<int>());
      }
    } else if (m["t"] == "reply") {
      int id = m["id"].get<int>();
      EXPECT_TRUE(answered.insert(id).second) << "answered twice: " << id;
      if (id == 1) {
        EXPECT_TRUE(ended) << "the stream ends before its call's answer";
        EXPECT_EQ(m["v"], n);
      } else {
        EXPECT_EQ(m["v"], id + 1);
      }
    }
  }
  EXPECT_EQ(answered.size(), size_t(calls));
  ASSERT_EQ(streamed.size(), size_t(n));
  for (int i = 0; i < n; i++) EXPECT_EQ(streamed[i], i + 1);
}

// A platform that stops taking scripts (its window going) hands the sending
// back to the main thread without losing or reordering anything. It takes
// one script only: the stream needs the page's acknowledgement of that
// script's values before it sends the rest, so at least one more script
// must be sent, and that one through the main thread, however the values
// happen to batch.
TEST_F(PageBridgeTest, RefusedEvalLaterFallsBackToTheMainThread) {
  page->startHost(1);
  const int n = int(kChannelWindow) * 2;
  send(R"({"t":"dom-ready"})");
  page->drain();
  send(call(1, "Probe.Stream", "[5," + std::to_string(n) + "]"));
  std::vector<int> got;
  uint64_t taken = 0;
  bool replied = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!replied && std::chrono::steady_clock::now() < deadline) {
    page->drain();
    got.clear();
    for (const JSON& m : page->messages()) {
      if (m["t"] == "reply") {
        replied = true;
      } else if (m["t"] == "chan" && !m.contains("end")) {
        got.push_back(m["p"].get<int>());
        if (m.contains("a") && got.size() > taken) {
          taken = got.size();
          send(R"({"t":"chan-ack","c":5,"k":"K","n":)" + std::to_string(taken) + "}");
        }
      }
    }
    std::this_thread::yield();
  }
  ASSERT_TRUE(replied);
  EXPECT_EQ(page->hostRan(), 1);
  EXPECT_GT(page->posted(), 0u);
  ASSERT_EQ(got.size(), size_t(n));
  for (int i = 0; i < n; i++) EXPECT_EQ(got[i], i + 1);
}

// A script made after the window closed sends nothing.
TEST_F(PageBridgeTest, NothingIsSentOnceTheWindowClosed) {
  page->startHost();
  send(R"({"t":"dom-ready"})");
  page->drain();
  page->holdHost();
  send(call(1, "Probe.Add", "[1,1]"));
  while (bridge->callsInFlight() > 0) std::this_thread::yield();
  bridge->closed();
  page->releaseHost();
  page->stopHost();
  EXPECT_EQ(page->hostRan(), 1);
  EXPECT_EQ(page->scriptCount(), 0u);
  EXPECT_EQ(page->posted(), 0u);
}

}  // namespace
}  // namespace kivo
