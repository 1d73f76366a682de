// The application's lifecycle and main loop, each test over a fresh
// application whose Run owns a thread of its own (the main thread), while
// the test thread plays another task or the platform.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/deliver.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/nativecalls.h"
#include "kivo/app/test_backend.h"
#include "kivo/app/windowlist.h"

namespace kivo {
namespace {

using apptest::AppThread;
using apptest::FakeWindow;
using apptest::FreshApp;
using apptest::TestBackend;
using ::testing::ElementsAre;

// Records on the main thread and checks that it is the main thread.
class Journal {
 public:
  // A call from the wrong thread sets a flag that stays set, and the entry is still recorded; the
  // test asks offMain once at its end.
  void add(std::string what) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!isMainThread()) offMain_ = true;
    entries_.push_back(std::move(what));
  }
  // Returns a copy made under the lock, so the test thread can walk it while the main thread still
  // adds.
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }
  bool offMain() {
    std::lock_guard<std::mutex> lock(mu_);
    return offMain_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
  bool offMain_ = false;
};

// Follows seven entries through the start. handleReady calls the listener and both queued
// callbacks directly, so "before-run", though posted first, comes after them. "late" is registered
// when the application is already ready, so WhenReady posts it and it lands behind "posted".
TEST(App, ReadyRunsListenersThenCallbacksInOrderAndLaterOnesFromTheLoop) {
  auto b = FreshApp();
  Journal j;
  bool readyInside = false, readyChDone = false;
  App.OnReady([&] { j.add("onReady"); });
  App.WhenReady([&] {
    j.add("first");
    readyInside = App.IsReady();
    // The gate must already be open when the callbacks run, or a task started from one would still
    // wait.
    readyChDone = appState().readyCh->Done();
    loop.post([&] { j.add("posted"); });
    App.WhenReady([&] {
      j.add("late");
      App.Quit();
    });
    j.add("first-end");
  });
  App.WhenReady([&] { j.add("second"); });
  EXPECT_FALSE(App.IsReady());
  // Has to be set before the thread starts, since Run copies it into the options ahead of Init.
  appState().dmabuf = "never";
  // Posted before Run: drained once the loop starts, after the ready
  // sequence, ahead of what the ready callbacks post.
  EXPECT_TRUE(loop.post([&] { j.add("before-run"); }));

  AppThread run;
  // An Error converts to true when it holds a failure, so EXPECT_FALSE here means that Run ended
  // well.
  EXPECT_FALSE(run.wait());
  EXPECT_THAT(j.entries(), ElementsAre("onReady", "first", "first-end", "second", "before-run",
                                       "posted", "late"));
  EXPECT_FALSE(j.offMain());
  EXPECT_TRUE(readyInside);
  EXPECT_TRUE(readyChDone);
  EXPECT_EQ(b->options().Name, "Vantoro");
  EXPECT_EQ(b->options().ActivationPolicy, "regular");
  EXPECT_EQ(b->options().DMABUFRenderer, "never");
  EXPECT_FALSE(b->options().Background);
}

TEST(App, RunTwiceIsRefusedWithoutTouchingTheBackend) {
  auto b = FreshApp();
  Error inside;
  App.WhenReady([&] {
    // This call is on the main thread and passes the thread check, so it reaches the running flag.
    inside = App.Run();
    App.Quit();
  });
  AppThread run;
  EXPECT_FALSE(run.wait());
  EXPECT_EQ(inside.text(), "kivo: App.Run called twice");
  // From another task the thread is wrong before anything else.
  EXPECT_EQ(App.Run().text(), "kivo: App.Run must be called from the main thread");
  // Neither refused call got as far as the backend; the one Init belongs to the first Run.
  EXPECT_EQ(b->initCalls(), 1);
}

TEST(App, InitFailureIsReturnedUnchangedAndStartsNothing) {
  auto b = FreshApp();
  b->initError =
      Error::New("kivo: the app runs outside its host; build it with kivo build -platform ios");
  bool ready = false;
  App.WhenReady([&] { ready = true; });
  AppThread run;
  // Compares the whole error, as Run must hand it on without wrapping it.
  EXPECT_EQ(run.wait(), b->initError);
  EXPECT_FALSE(appState().initialized);
  EXPECT_FALSE(b->ran());
  EXPECT_FALSE(ready);
}

// A backend whose loop ends before the application became ready.
class EndsBeforeReady : public TestBackend {
 public:
  // Returns without calling the handler, so handleReady is not reached and only finish can open
  // the gate.
  Error Run() override { return Error::New("kivo: the loop ended early"); }
};

// waitReady must return in each of three cases: true after a normal start, false when Init fails
// or the loop ends early. In the failing cases the gate is opened by Run's error path and by
// finish.
TEST(App, WaitingForReadinessEndsWhenTheApplicationEndsWithoutIt) {
  enum class Start { Ready, InitFails, LoopEndsEarly };
  for (Start how : {Start::Ready, Start::InitFails, Start::LoopEndsEarly}) {
    auto b = FreshApp();
    if (how == Start::InitFails) b->initError = Error::New("kivo: no host");
    if (how == Start::LoopEndsEarly) {
      auto early = std::make_shared<EndsBeforeReady>();
      // Replaces the backend from FreshApp; it must happen before the thread below starts Run,
      // which picks its backend up.
      SetBackendFactory([early] { return early; });
    }
    if (how == Start::Ready) App.WhenReady([] { App.Quit(); });
    // -1 stands for no answer yet, so a waiter that never returned cannot be taken for a false.
    std::atomic<int> waited{-1};
    std::thread task([&] { waited = waitReady() ? 1 : 0; });
    AppThread run;
    Error err = run.wait();
    task.join();  // would hang if the end did not release the waiter
    EXPECT_EQ(waited.load(), how == Start::Ready ? 1 : 0) << static_cast<int>(how);
    EXPECT_EQ(err.ok(), how == Start::Ready) << static_cast<int>(how);
  }
}

// The loop's own failure does not skip the cleanup: OnQuit fires once and ended is set, and only
// then is the error returned.
TEST(App, BackendRunErrorIsReturnedAfterFinish) {
  auto b = FreshApp();
  b->runError = Error::New("loop broke");
  int quits = 0;
  App.OnQuit([&] { quits++; });
  App.WhenReady([] { App.Quit(); });
  AppThread run;
  EXPECT_EQ(run.wait(), b->runError);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(appState().ended);
}

TEST(App, OnMainOnAndOffTheMainThreadAndAfterFinish) {
  auto b = FreshApp();
  std::atomic<bool> inlineRan{false};
  Slot<bool> readyNow;
  App.WhenReady([&] {
    bool ranBeforeReturn = false;
    // On the main thread onMain runs the function before it returns; posting and waiting there
    // would block the very thread that has to do the work.
    onMain([&] { ranBeforeReturn = true; });
    inlineRan = ranBeforeReturn;
    readyNow.put(true);
  });
  AppThread run;
  readyNow.take();
  EXPECT_TRUE(inlineRan);
  EXPECT_FALSE(isMainThread());

  bool onMainThread = false;
  onMain([&] { onMainThread = isMainThread(); });
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(onMainValue([] { return std::string("from main"); }), "from main");
  // The exception is carried to the calling thread and thrown there, not on the main thread.
  EXPECT_THROW(onMain([] { throw std::runtime_error("product code failed"); }), std::runtime_error);
  // The main loop survived the failure.
  EXPECT_EQ(onMainValue([] { return 7; }), 7);

  App.Quit();
  EXPECT_FALSE(run.wait());
  bool ranAfter = false;
  onMain([&] { ranAfter = true; });
  EXPECT_FALSE(ranAfter);
  // With the loop shut down the function does not run, and the result is the type's default value,
  // 0 and not 5.
  EXPECT_EQ(onMainValue([] { return 5; }), 0);
  EXPECT_FALSE(loop.post([&] { ranAfter = true; }));
  // ready is still set after the end, so this goes to the closed loop, which drops it, and not
  // into the queue.
  App.WhenReady([&] { ranAfter = true; });
  App.Quit();  // dropped, does not hang
  EXPECT_FALSE(ranAfter);
}

// Four tasks post 100 entries each, and each task's last entry posts a tail, 404 in all. Order is
// promised within one task only; how the tasks interleave is left open.
TEST(MainLoop, WorkFromManyTasksRunsOnTheMainThreadInPostingOrder) {
  auto b = FreshApp();
  Journal j;
  constexpr int kTasks = 4, kPosts = 100;
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  AppThread run;
  started.take();
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        loop.post([&, t, i] {
          j.add(std::to_string(t) + ":" + std::to_string(i));
          // Posted while draining: runs in the same drain, after this one.
          if (i == kPosts - 1) loop.post([&, t] { j.add(std::to_string(t) + ":tail"); });
        });
      }
    });
  }
  for (auto& t : tasks) t.join();
  onMain([] {});  // everything posted before this has run
  // The tails are posted from inside the drain and may land behind the first onMain, so a second
  // one waits for them.
  onMain([] {});
  App.Quit();
  EXPECT_FALSE(run.wait());

  std::map<int, int> next;
  std::map<int, bool> tail;
  for (const auto& e : j.entries()) {
    // An entry such as "2:57" gives task 2 and the rest "57". Reading a single digit works for at
    // most ten tasks.
    int t = e[0] - '0';
    std::string rest = e.substr(2);
    if (rest == "tail") {
      // The tail was posted by entry 99, so all 100 entries of its task must have been seen before
      // it.
      EXPECT_EQ(next[t], kPosts) << e;
      tail[t] = true;
      continue;
    }
    EXPECT_EQ(std::stoi(rest), next[t]) << e;
    next[t]++;
  }
  for (int t = 0; t < kTasks; ++t) {
    EXPECT_EQ(next[t], kPosts);
    EXPECT_TRUE(tail[t]);
  }
  EXPECT_FALSE(j.offMain());
}

// The main thread looks for an answer before sleeping only while one call
// is out, started within the window.
TEST(MainLoop, ExpectsAnAnswerOnlyWhileOneRecentCallIsOut) {
  // A loop object of its own, so that no other work changes the number of calls out. That number
  // goes 0, 1, 2, 1, 0 below, and the answer is true only at 1.
  mainLoop l;
  const auto hour = std::chrono::hours(1);
  EXPECT_FALSE(l.expecting(hour));
  l.expectPost();
  EXPECT_TRUE(l.expecting(hour));
  EXPECT_FALSE(l.expecting(std::chrono::nanoseconds(0)));  // older than no time at all
  l.expectPost();
  EXPECT_FALSE(l.expecting(hour));  // a burst: answers keep coming
  l.postExpected();
  EXPECT_TRUE(l.expecting(hour));
  l.postExpected();
  EXPECT_FALSE(l.expecting(hour));
}

// A ready callback waits for a result while the main thread keeps running other work. Without the
// stepping inside await, the onMain below would never run and both threads would hang.
TEST(Await, OnTheMainThreadStepsUntilWakeEndsAStep) {
  auto b = FreshApp();
  auto q = std::make_shared<Slot<int>>();
  std::atomic<bool> loopWorkRan{false};
  int got = 0;
  bool workSeenBeforeResult = false;
  App.WhenReady([&] {
    got = await(*q);
    // Copied directly after await returns, to prove that the loop work ran during the wait and not
    // later.
    workSeenBeforeResult = loopWorkRan;
    App.Quit();
  });
  AppThread run;
  // A completion on another thread, once the main thread waits in Step;
  // main-loop work still runs meanwhile.
  b->waitUntilStepping();
  onMain([&] { loopWorkRan = true; });
  // The main thread has to be back in a step before the delivery, so that waking a sleeping step
  // is what gets tested; this is also why at least two steps are counted.
  b->waitUntilStepping();
  deliver(*q, 42);
  EXPECT_FALSE(run.wait());
  EXPECT_EQ(got, 42);
  EXPECT_TRUE(workSeenBeforeResult);
  EXPECT_GE(b->steps(), 2);
}

// No application runs here: off the main thread await needs no loop and simply blocks until
// another thread delivers.
TEST(Await, OffTheMainThreadBlocksUntilDelivered) {
  auto b = FreshApp();
  Slot<Error> q;
  std::thread completion([&] { deliver(q, errDestroyed); });
  EXPECT_EQ(await(q), errDestroyed);
  completion.join();
  EXPECT_EQ(errDestroyed.text(), "kivo: window has been destroyed");
  // A second delivery (a completion racing a close) does not block.
  deliver(q, Error());
  // The slot already holds the success from the line before. This delivery is dropped, so the
  // await below still gets the success and not "late".
  deliver(q, Error::New("late"));
  EXPECT_FALSE(await(q));
}

// Counts the four quit notices. The counters are atomic because the main thread raises them while
// the test thread reads; the listeners capture this, so the object must stay in place until Run
// has returned.
struct Counts {
  std::atomic<int> beforeQuit{0}, willQuit{0}, canceled{0}, quit{0};
  void watch() {
    App.OnBeforeQuit([this](QuitEvent&) { beforeQuit++; });
    App.OnWillQuit([this](QuitEvent&) { willQuit++; });
    App.OnQuitCanceled([this] { canceled++; });
    App.OnQuit([this] { quit++; });
  }
};

TEST(Quit, AWindowThatRefusesStopsTheQuitAfterTheEarlierWindowsClosed) {
  auto b = FreshApp();
  Counts c;
  c.watch();
  std::vector<std::shared_ptr<FakeWindow>> ws;
  for (int i = 0; i < 3; ++i) {
    ws.push_back(std::make_shared<FakeWindow>(windows.nextID()));
    windows.add(ws.back());
  }
  std::atomic<bool> refuse{true};
  bool quittingSeen = false;
  // The second of three windows refuses, which splits them into one closed, one refusing and one
  // not asked.
  ws[1]->onClose.add([&](CloseEvent& e) {
    quittingSeen = appState().quitting;
    if (refuse) e.PreventDefault();
  });
  Slot<bool> canceled;
  App.OnQuitCanceled([&] { canceled.put(true); });
  App.WhenReady([] { App.Quit(); });
  AppThread run;
  canceled.take();
  // The canceled notice is sent from inside prepareQuit. Checking through onMain waits until that
  // work is over, and reads the windows on the thread that changes them.
  onMain([&] {
    EXPECT_TRUE(quittingSeen);
    EXPECT_FALSE(appState().quitting);
    EXPECT_FALSE(appState().stopping);
    EXPECT_EQ(ws[0]->destroyed, 1);
    EXPECT_EQ(ws[1]->destroyed, 0);
    EXPECT_EQ(ws[2]->destroyed, 0);
    EXPECT_EQ(c.willQuit, 0);
    // Pending native requests must survive a refused quit; they are closed only after everyone has
    // agreed.
    EXPECT_FALSE(nativeCalls.isClosed());
  });
  EXPECT_EQ(c.canceled, 1);

  refuse = false;
  App.Quit();
  EXPECT_FALSE(run.wait());
  EXPECT_EQ(ws[1]->destroyed, 1);
  EXPECT_EQ(ws[2]->destroyed, 1);
  // Two attempts give two before-quit notices, but only the second attempt gets past the windows
  // and sends will-quit.
  EXPECT_EQ(c.beforeQuit, 2);
  EXPECT_EQ(c.willQuit, 1);
  EXPECT_EQ(c.canceled, 1);
  EXPECT_EQ(c.quit, 1);
}

// Runs once with the refusal at before-quit and once at will-quit; both must lead to a canceled
// notice and leave a later quit possible.
TEST(Quit, PreventedNoticesCancelTheQuit) {
  for (bool atWillQuit : {false, true}) {
    auto b = FreshApp();
    Counts c;
    c.watch();
    auto w = std::make_shared<FakeWindow>(windows.nextID());
    windows.add(w);
    // Switched off by the test thread while the listener on the main thread may read it, hence
    // atomic.
    std::atomic<bool> refuse{true};
    auto prevent = [&](QuitEvent& e) {
      if (refuse) e.PreventDefault();
    };
    if (atWillQuit) {
      App.OnWillQuit(prevent);
    } else {
      App.OnBeforeQuit(prevent);
    }
    Slot<bool> canceled;
    App.OnQuitCanceled([&] { canceled.put(true); });
    App.WhenReady([] { App.Quit(); });
    AppThread run;
    canceled.take();
    // Refused at the first notice, no window is touched; at the second,
    // the windows are already gone.
    EXPECT_EQ(onMainValue([&] { return w->destroyed; }), atWillQuit ? 1 : 0);
    // If the flag stayed set, prepareQuit would turn away the second quit without an event, and
    // the wait below would hang.
    EXPECT_FALSE(onMainValue([] { return appState().quitting.load(); }));
    refuse = false;
    App.Quit();
    EXPECT_FALSE(run.wait());
    EXPECT_EQ(c.quit, 1) << atWillQuit;
  }
}

// A relaunch that a listener refuses must leave no trace; otherwise the plain quit at the end
// would start the program again from finish.
TEST(Quit, ARefusedRelaunchLeavesALaterQuitAPlainOne) {
  auto b = FreshApp();
  std::atomic<bool> refuse{true};
  App.OnBeforeQuit([&](QuitEvent& e) {
    if (refuse) e.PreventDefault();
  });
  Slot<bool> canceled;
  App.OnQuitCanceled([&] { canceled.put(true); });
  App.WhenReady([] { App.Relaunch({"--again"}); });
  AppThread run;
  canceled.take();
  // The canceled notice comes before Relaunch clears its fields. Asking through onMain queues
  // behind that work, so the cleared values are what is read.
  EXPECT_FALSE(onMainValue([] {
    std::lock_guard<std::mutex> lock(appState().mu);
    return appState().relaunch || !appState().relaunchArgs.empty();
  }));
  refuse = false;
  App.Quit();
  EXPECT_FALSE(run.wait());
}

// Holds the application between consent and the end of the loop, where a further request must be
// answered at once and without asking anyone again.
TEST(Quit, QuitRequestedWhileStoppingAnswersTrueWithoutEvents) {
  auto b = FreshApp();
  b->setIgnoreQuit(true);  // a loop that does not stop when told
  Counts c;
  c.watch();
  Slot<bool> stopping;
  App.WhenReady([&] {
    App.Quit();
    // Posted behind the quit, so it reads the flag after stopLoop has run.
    loop.post([&] { stopping.put(appState().stopping); });
  });
  AppThread run;
  EXPECT_TRUE(stopping.take());
  EXPECT_EQ(b->quitCalls(), 1);
  EXPECT_TRUE(b->ask<bool>([](platform::AppHandler& h) { return h.QuitRequested(); }));
  App.Quit();  // stopping: straight to the backend's Quit
  onMain([] {});
  // One call from the first quit and one from the second. The platform's request in between added
  // none, as it only returns an answer.
  EXPECT_EQ(b->quitCalls(), 2);
  EXPECT_EQ(c.beforeQuit, 1);
  EXPECT_EQ(c.willQuit, 1);
  b->setIgnoreQuit(false);
  EXPECT_FALSE(run.wait());
}

// The platform asks whether it may quit and gets the answer as a return value: false with a
// canceled notice on refusal, true once the listeners agree.
TEST(Quit, QuitRequestedByThePlatform) {
  auto b = FreshApp();
  Counts c;
  c.watch();
  std::atomic<bool> refuse{true};
  App.OnBeforeQuit([&](QuitEvent& e) {
    if (refuse) e.PreventDefault();
  });
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  AppThread run;
  started.take();
  auto ask = [&] {
    return b->ask<bool>([](platform::AppHandler& h) { return h.QuitRequested(); });
  };
  EXPECT_FALSE(ask());
  EXPECT_EQ(c.canceled, 1);
  refuse = false;
  EXPECT_TRUE(ask());
  // The platform ends the loop itself once it may.
  EXPECT_TRUE(appState().stopping);
  // Consent has the same effects as in an ordinary quit: prepareQuit has already closed the native
  // calls although the loop still runs.
  EXPECT_TRUE(nativeCalls.isClosed());
  b->Quit();
  EXPECT_FALSE(run.wait());
  EXPECT_EQ(c.quit, 1);
}

TEST(Quit, LastWindowClosed) {
  // Without listeners the application quits.
  {
    auto b = FreshApp();
    auto w = std::make_shared<FakeWindow>(windows.nextID());
    windows.add(w);
    // Nothing here calls Quit; that Run returns at all shows that closing the last window started
    // one.
    App.WhenReady([&] { w->close(); });
    AppThread run;
    EXPECT_FALSE(run.wait());
  }
  // With listeners they decide.
  {
    auto b = FreshApp();
    auto w = std::make_shared<FakeWindow>(windows.nextID());
    windows.add(w);
    int allClosed = 0;
    App.OnWindowAllClosed([&] {
      allClosed++;
      App.Quit();
    });
    std::atomic<int> beforeQuit{0};
    App.OnBeforeQuit([&](QuitEvent&) { beforeQuit++; });
    App.WhenReady([&] { w->close(); });
    AppThread run;
    EXPECT_FALSE(run.wait());
    EXPECT_EQ(allClosed, 1);
    // With a listener registered no quit is posted besides its own, so the before-quit listeners
    // are asked once.
    EXPECT_EQ(beforeQuit, 1);
  }
}

TEST(Quit, PendingNativeRequestsFailWithLoopStopped) {
  auto b = FreshApp();
  Slot<Error> early, late;
  // A request begun before Run gets an id other than 0 and stays pending until the quit closes the
  // native calls, which completes it with errLoopStopped.
  uint64_t req = nativeCalls.begin([&](nativeResult r) { early.put(r.err); });
  EXPECT_NE(req, 0u);
  App.WhenReady([] { App.Quit(); });
  AppThread run;
  EXPECT_EQ(early.take(), errLoopStopped);
  EXPECT_FALSE(run.wait());
  // After the close, begin returns 0 and still calls its callback with the error, so a caller does
  // not wait for an answer that cannot come.
  EXPECT_EQ(nativeCalls.begin([&](nativeResult r) { late.put(r.err); }), 0u);
  EXPECT_EQ(late.take().text(), "kivo: the event loop has stopped");
  nativeCalls.complete(req, nativeResult{});  // already completed: ignored
}

// The before-quit listener, the will-quit listener and the first window all refuse, and none of it
// counts: both windows are destroyed, no canceled notice appears, and each quit event is marked as
// SessionEnding.
TEST(Terminating, EndsTheSessionWhateverTheListenersSay) {
  auto b = FreshApp();
  std::vector<std::string> seen;
  App.OnBeforeQuit([&](QuitEvent& e) {
    seen.push_back(e.SessionEnding ? "before:ending" : "before");
    e.PreventDefault();
  });
  App.OnWillQuit([&](QuitEvent& e) {
    seen.push_back(e.SessionEnding ? "will:ending" : "will");
    e.PreventDefault();
  });
  App.OnQuit([&] { seen.push_back("quit"); });
  App.OnQuitCanceled([&] { seen.push_back("canceled"); });
  auto w1 = std::make_shared<FakeWindow>(windows.nextID());
  auto w2 = std::make_shared<FakeWindow>(windows.nextID());
  windows.add(w1);
  windows.add(w2);
  w1->onClose.add([&](CloseEvent& e) {
    seen.push_back("close1");
    e.PreventDefault();
  });
  w2->onClose.add([&](CloseEvent&) { seen.push_back("close2"); });
  Slot<bool> started;
  App.WhenReady([&] { started.put(true); });
  AppThread run;
  started.take();
  // ask wants a value back, so true only signals that Terminating has returned.
  b->ask<bool>([](platform::AppHandler& h) {
    h.Terminating();
    return true;
  });
  // The loop is closed before Run has returned: Terminating does not leave that to the cleanup
  // after it.
  EXPECT_TRUE(loop.isClosed());
  EXPECT_FALSE(loop.post([] {}));
  // Terminating does not make the backend's loop return by itself; this call does, and finish then
  // adds the last entry, "quit".
  b->Quit();
  EXPECT_FALSE(run.wait());
  // The window listeners run on the main thread, so `seen` is read after
  // Run returned.
  EXPECT_THAT(seen, ElementsAre("before:ending", "close1", "close2", "will:ending", "quit"));
  EXPECT_EQ(w1->destroyed, 1);
  EXPECT_EQ(w2->destroyed, 1);
}

}  // namespace
}  // namespace kivo
