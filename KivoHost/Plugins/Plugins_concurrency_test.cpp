// Plug-ins answer and emit from their own threads while the main queue
// runs: every call gets one result, and an event a thread emits after its
// answer reaches the core after that answer.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Plugins/KivoPlugin.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {
namespace {

// Answers each call from a new thread, so call returns before the answer exists and the completion
// runs off the main queue.
class Threaded : public KivoPlugin {
 public:
  void call(const std::string& method, const PluginArguments&, PluginCompletion done) override {
    // mu keeps call and join from touching the vector at once; the worker threads do not take it,
    // so join can hold it while it waits.
    std::lock_guard<std::mutex> lock(mu);
    threads.emplace_back([method, done] {
      // The answer comes before the emit on one thread; that is the order the test looks for in
      // what was sent.
      done(method);
      done("again");  // dropped
      PluginHost::emit("t", "after", method);
    });
  }
  void join() {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& t : threads) t.join();
    threads.clear();
  }
  std::mutex mu;
  std::vector<std::thread> threads;
};

TEST(PluginThreads, AnswersAndEventsFromManyThreadsArriveOnceAndInOrder) {
  SimApplication app;
  std::mutex mu;
  std::vector<Bytes> sent;
  auto previous = setEventSender([&](std::span<const uint8_t> m) {
    // The sender shares this lock with count, so the size can be polled while messages are still
    // being added.
    std::lock_guard<std::mutex> lock(mu);
    sent.emplace_back(m.begin(), m.end());
    return std::optional<Bytes>(Bytes{});
  });
  auto plugin = std::make_shared<Threaded>();
  PluginHost::registerPlugin("t", plugin);

  constexpr int kCalls = 24, kLoose = 4, kLooseEvents = 50;
  std::vector<std::thread> loose;
  for (int i = 0; i < kLoose; i++) {
    loose.emplace_back([] {
      for (int k = 0; k < kLooseEvents; k++) PluginHost::emit("t", "tick", k);
    });
  }
  // The method is the request number as text, so the answer to call 7 is "7" and can be matched to
  // its request.
  for (int i = 1; i <= kCalls; i++) {
    WireWriter w;
    w.op(67);
    w.int64(i);
    w.string("t");
    w.string(std::to_string(i));
    w.string("{}");
    dispatchCall(*Host::shared(), w.buf);
  }
  auto count = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return sent.size();
  };
  // 2 * 24 + 4 * 50 = 248: a result and an "after" per call, 50 ticks per loose thread, and
  // nothing for the second answers.
  const size_t want = 2 * kCalls + kLoose * kLooseEvents;
  EXPECT_TRUE(app.queue().runUntil([&] { return count() == want; }));
  for (auto& t : loose) t.join();
  plugin->join();
  // With all threads joined, one last run brings in any surplus message before the size is
  // checked.
  app.queue().runPending();

  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(sent.size(), want);
  for (int i = 1; i <= kCalls; i++) {
    auto text = "\"" + std::to_string(i) + "\"";
    auto result = std::find(sent.begin(), sent.end(), Event::pluginResult(i, text, "", ""));
    auto after = std::find(sent.begin(), sent.end(), Event::pluginEvent("t", "after", text));
    ASSERT_NE(result, sent.end()) << i;
    ASSERT_NE(after, sent.end()) << i;
    EXPECT_LT(result, after) << i;
  }
  // The sender refers to this test's locals, so the previous one goes back before they end.
  setEventSender(previous);
  PluginHost::reset();
  Host::resetShared();
  Navigation::resetShared();
}

}  // namespace
}  // namespace KivoHost
