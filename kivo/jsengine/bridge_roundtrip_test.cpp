// Both sides of the bridge together: the embedded script in a real
// JavaScript engine posts to the core's pageBridge, whose flushes are
// evaluated back in the same document. The test thread plays the main
// thread; bound methods run on tasks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "kivo/bind.h"
#include "kivo/internal/bridge/jsc_page.h"
#include "kivo/bind/pagebridge.h"

// Checks calls, events, cancellation and channels across the bridge by pumping messages both ways
// on the test thread. What the document posts piles up in doc->posts until window::until passes it
// to the bridge; work the bridge posts back waits in a locked queue that the same loop drains. A
// test therefore starts something in the document, then calls until with an expression that turns
// true when the answer has arrived. The fixture gives the document and the window the same id and
// secret.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace rttest {

struct Song {
  std::string title;
  int64_t ms = 0;
  std::vector<std::string> tags;
};
KIVO_RECORD(Song, KIVO_FIELD(title, "title"), KIVO_FIELD(ms, "ms,omitempty"),
            KIVO_FIELD(tags, "tags"));

struct Library {
  // Atomic, like waiting, because a task running Wait sets it while the test thread reads it.
  std::atomic<bool> sawCancel{false};
  std::atomic<int> waiting{0};

  // Works on its own copy: ms 1000 with by 500 gives 1500, and "longer" follows the tags already
  // there.
  Song Longer(Song s, int64_t by) {
    s.ms += by;
    s.tags.push_back("longer");
    return s;
  }
  kivo::Result<Song> Find(std::string title) {
    // The bytes are U+2028 in UTF-8, a line separator that older JavaScript rejects inside string
    // literals, so the text must survive the trip through an evaluated script.
    return kivo::Error::New("no song called " + title + " \xE2\x80\xA8 here");
  }
  std::string Wait(const kivo::CallContext& ctx) {
    waiting++;
    // Blocks until the call's context ends, so without an abort or some other cancellation this
    // method does not return.
    ctx.context()->Wait();
    sawCancel = true;
    return "cancelled";
  }
  kivo::Result<int> Count(kivo::Channel<int> ch, int n) {
    for (int i = 1; i <= n; i++) {
      // A failed Send stops the count: failing at i = 4 returns 3, the number sent before it,
      // along with the error.
      if (kivo::Error e = ch.Send(i)) return kivo::Result<int>(i - 1, e);
    }
    return n;
  }
};
KIVO_SERVICE(Library, KIVO_METHOD(Longer), KIVO_METHOD(Find), KIVO_METHOD(Wait),
             KIVO_METHOD(Count));

}  // namespace rttest

namespace kivo {
namespace {

using bridge::jstest::Page;

// The window: posts from the document go to the bridge, the bridge's
// scripts run in the document, its main-thread work waits in a queue.
class window : public bridgePage {
 public:
  int windowID() override { return 2; }
  const std::string& secret() override { return secret_; }
  bool untrusted() override { return false; }
  bool trusted() override { return true; }
  bool isOpen() override { return true; }
  void evalScript(const std::string& script) override {
    std::string r = doc->run(script);
    // A script from the bridge should yield no value; any other result fails the test and prints
    // the script.
    EXPECT_EQ(r, "undefined") << script;
  }
  // May be called from a task's thread, so it only queues; fn runs later, inside until.
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }

  // Plays the main thread until the expression is true in the document.
  // The deadline only guards against a hang; nothing is timed.
  bool until(const std::string& expr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      while (delivered_ < doc->posts.size()) bridge->handleMessage(doc->posts[delivered_++]);
      for (;;) {
        std::function<void()> fn;
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (queue_.empty()) break;
          // Moved out so that fn runs without the lock: it may call post, which takes the same
          // mutex.
          fn = std::move(queue_.front());
          queue_.pop_front();
        }
        fn();
      }
      if (doc->run(expr) == "true") return true;
      // Work just run may have made the document post again. Nothing signals cv_ for such posts,
      // so they are handled before sleeping.
      if (delivered_ < doc->posts.size()) continue;
      std::unique_lock<std::mutex> lock(mu_);
      if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return false;
    }
  }

  std::string secret_ = "ROUNDTRIPROUNDTRIPROUNDTRI";
  std::unique_ptr<Page> doc;
  std::shared_ptr<pageBridge> bridge;

 private:
  // Index of the first post not yet handed to the bridge; it lasts across calls to until, so no
  // post is delivered twice.
  size_t delivered_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before binding, so that each test starts without the previous one's Library.
    ipc.resetForTesting();
    lib = std::make_shared<rttest::Library>();
    ASSERT_TRUE(bind_detail::TryBind(lib).ok());
    win = std::make_shared<window>();
    win->bridge = std::make_shared<pageBridge>(win);
    win->bridge->resetPage(Context::Background());
    bridge::Config cfg;
    cfg.windowId = 2;
    cfg.secret = win->secret_;
    win->doc = std::make_unique<Page>(cfg);
  }
  void TearDown() override {
    // Tasks may still be inside bound methods, so the count of running calls must reach zero
    // before ipc is reset.
    win->bridge->closed();
    while (win->bridge->callsInFlight() > 0) std::this_thread::yield();
    ipc.resetForTesting();
  }

  std::shared_ptr<rttest::Library> lib;
  std::shared_ptr<window> win;
};

TEST_F(RoundTrip, CallsResolveAndRejectInThePage) {
  win->doc->run(
      "var song, failure;"
      "kivo.call('Library.Longer', {title: 'Ode', ms: 1000, tags: ['a']}, 500)"
      "  .then(function(s) { song = JSON.stringify(s); });"
      "kivo.call('Library.Find', 'x').catch(function(e) { failure = e.name + ': ' + e.message; "
      "});");
  ASSERT_TRUE(win->until("song !== undefined && failure !== undefined"));
  EXPECT_EQ(win->doc->run("song"), R"({"title":"Ode","ms":1500,"tags":["a","longer"]})");
  EXPECT_EQ(win->doc->run("failure"), "CallError: no song called x \xE2\x80\xA8 here");
}

TEST_F(RoundTrip, EventsReachTheDocumentOnceItIsReady) {
  win->doc->run("var got = []; kivo.on('news', function(p) { got.push(p.n); });");
  // Both events are emitted before until has delivered a single post from the document.
  ASSERT_TRUE(win->bridge->Emit("news", JSON{{"n", 1}}).ok());
  ASSERT_TRUE(win->bridge->Emit("news", JSON{{"n", 2}}).ok());
  // Held until the document's "dom-ready" reaches the core, then in order.
  ASSERT_TRUE(win->until("got.length === 2"));
  EXPECT_EQ(win->doc->run("got.join()"), "1,2");
}

TEST_F(RoundTrip, AbortCancelsTheRunningMethod) {
  win->doc->run(
      "var s = makeSignal(), why;"
      "kivo.callWith('Library.Wait', [], {signal: s}).catch(function(e) { why = e; });");
  // Already true, so this makes one pass: it delivers the call to the bridge and returns without
  // waiting for a result.
  ASSERT_TRUE(win->until("true"));
  while (lib->waiting < 1) std::this_thread::yield();
  EXPECT_FALSE(lib->sawCancel);
  win->doc->run("s.abort('user left')");
  ASSERT_TRUE(win->until("why === 'user left'"));
  while (win->bridge->callsInFlight() > 0) std::this_thread::yield();
  // The page's promise can reject before the method has returned, hence the wait for calls in
  // flight ahead of this check.
  EXPECT_TRUE(lib->sawCancel);
}

TEST_F(RoundTrip, AChannelStreamsMoreThanItsWindow) {
  // Several windows plus a remainder: a window of 10 would give 43 values.
  const int n = int(kChannelWindow) * 4 + 3;
  win->doc->run(
      "var seen = [], total;"
      "var ch = kivo.channel();"
      "kivo.call('Library.Count', ch, " +
      std::to_string(n) +
      ").then(function(v) { total = v; });"
      "(async function() { for await (var v of ch) seen.push(v); })();");
  ASSERT_TRUE(win->until("total !== undefined"));
  EXPECT_EQ(win->doc->run("total"), std::to_string(n));
  EXPECT_EQ(win->doc->run("seen.length"), std::to_string(n));
  // Value 1 must sit at index 0, 2 at index 1 and so on, which with the length check rules out
  // gaps, repeats and reordering.
  EXPECT_EQ(win->doc->run("seen.every(function(v, i) { return v === i + 1; })"), "true");
}

}  // namespace
}  // namespace kivo
