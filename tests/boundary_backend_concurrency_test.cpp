// The mobile backend through the real C boundary: the scripted host of
// boundary_harness.h, the backend's loop on the core's main thread, and the
// test thread as the host's main thread.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "kivo/internal/mobile/start.h"
#include "tests/boundary_harness.h"

namespace {

using namespace harness;

class Env : public ::testing::Environment {
 public:
  void SetUp() override { startCore(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new Env);

// One backend at a time: created and run on the core's main thread, and
// dropped once its loop has ended, by this thread, the only one that drains,
// so the next test starts before any backend exists. (In the product the
// backend lives as long as the process.)
class Backend : public ::testing::Test {
 protected:
  void start(bool run = true) {
    rec = std::make_shared<Recorder>();
    onCore([&] {
      b = mobile::Backend::New();
      mainBeforeInit = b->IsMainThread();
      initErr = b->Init(rec, {});
    });
    ASSERT_TRUE(initErr.ok()) << initErr.text();
    if (run) {
      loop = startOnCore([this] { runErr = b->Run(); });
      serveUntil([&] { return rec->has("Ready"); });
    }
  }
  void TearDown() override {
    if (loop) stop();
    b.reset();
    ASSERT_EQ(mobile::Backend::Current(), nullptr);
  }
  void stop() {
    std::thread([b = b.get()] { b->Quit(); }).join();
    serveUntil([&] { return loop->load(); });
    loop.reset();
  }
  // Every event sent before it has been handled once it returns.
  void barrier() {
    ASSERT_EQ(ask(msg(23, [](wire::Writer& w) { w.Int(987654); })), (std::optional<Bytes>{{0}}));
  }
  // Runs fn on the core's main thread while the loop runs.
  void inLoop(std::function<void()> fn) {
    std::atomic<bool> done{false};
    rec->atDispatch([&] {
      fn();
      done = true;
      progress.try_put(true);
    });
    b->Signal();
    serveUntil([&] { return done.load(); });
  }

  std::shared_ptr<mobile::Backend> b;
  std::shared_ptr<Recorder> rec;
  std::shared_ptr<std::atomic<bool>> loop;
  kivo::Error initErr, runErr;
  bool mainBeforeInit = false;
};

TEST_F(Backend, EarlyEventsAreHandledAfterReadyInArrivalOrder) {
  ASSERT_EQ(mobile::Backend::Current(), nullptr);
  ask(msg(2, [](wire::Writer& w) { w.Bool(true); }));  // Active
  ask(msg(7, [](wire::Writer& w) {
    w.Strings(std::vector<std::string>{"file://", "file:///tmp/a%20b.txt", "https://x.example/",
                                       "file://r"});
  }));
  EXPECT_EQ(ask(msg(9)), std::nullopt);  // waiting, before the backend: no answer at all
  ask(msg(43, [](wire::Writer& w) { w.String("n1"); }));
  start();
  barrier();
  EXPECT_EQ(rec->log(), (std::vector<std::string>{"Ready", "Active", "URLs:https://x.example/",
                                                  "Files:/tmp/a b.txt", "Notification:n1"}));
  EXPECT_TRUE(runErr.ok());
}

TEST_F(Backend, InitAsksThemeAndAppInfoOnceAndAgainAfterALocaleChange) {
  size_t info0 = countCalls(1), theme0 = countCalls(3);
  themeDark = true;
  start();
  EXPECT_TRUE(mainBeforeInit);      // before Init every task is the main one
  EXPECT_FALSE(b->IsMainThread());  // now only the task that called Init is
  bool onMain = false;
  inLoop([&] { onMain = b->IsMainThread(); });
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(b->dark);
  EXPECT_EQ(countCalls(3), theme0 + 1);
  EXPECT_EQ(countCalls(1), info0 + 1);
  inLoop([&] {
    for (int i = 0; i < 3; i++) EXPECT_TRUE(b->WasEndedBySystem());
    EXPECT_EQ(b->appInfo().Identifier, "com.example.vantoro");
  });
  EXPECT_EQ(countCalls(1), info0 + 1);

  ask(msg(5));  // LocaleChanged
  barrier();
  EXPECT_TRUE(rec->has("Locale"));
  inLoop([&] {
    b->appInfo();
    b->appInfo();
  });
  EXPECT_EQ(countCalls(1), info0 + 2);

  themeDark = false;
  ask(msg(4));  // ThemeChanged asks the host again
  barrier();
  EXPECT_FALSE(b->dark);
  EXPECT_EQ(countCalls(3), theme0 + 2);
  EXPECT_TRUE(rec->has("Theme"));
  themeDark = true;
}

TEST_F(Backend, QuitFromAnotherTaskHandlesWhatIsQueuedFirstThenStops) {
  start();
  for (const char* id : {"a", "b", "c"}) ask(msg(43, [&](wire::Writer& w) { w.String(id); }));
  stop();
  auto log = rec->log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"Notification:a", "Notification:b", "Notification:c"}));
  // Stopped: a waiting event gets no reply, a non-waiting one is never handled.
  EXPECT_EQ(ask(msg(23, [](wire::Writer& w) { w.Int(1); })), std::nullopt);
  ask(msg(43, [&](wire::Writer& w) { w.String("late"); }));
  EXPECT_FALSE(rec->has("Notification:late"));
}

TEST_F(Backend, SignalsMergeAndDispatchRunsBeforeAndBetweenEvents) {
  start(false);  // driven by Step
  ask(msg(43, [&](wire::Writer& w) { w.String("a"); }));
  ask(msg(43, [&](wire::Writer& w) { w.String("b"); }));
  rec->onEvent = [this](const std::string& s) {
    if (s == "Notification:a") b->Signal();
  };
  onCore([&] {
    b->Signal();
    b->Signal();
    b->Step();
  });
  EXPECT_EQ(rec->log(),
            (std::vector<std::string>{"Dispatch", "Notification:a", "Dispatch", "Notification:b"}));
  rec->onEvent = nullptr;

  // A Wake before Step makes it return at once; a Step with nothing to do
  // returns after a later Wake.
  rec->clear();
  onCore([&] {
    b->Wake();
    b->Step();
  });
  EXPECT_TRUE(rec->log().empty());
  auto stepped = startOnCore([&] { b->Step(); });
  b->Wake();
  serveUntil([&] { return stepped->load(); });
  EXPECT_TRUE(rec->log().empty());
}

TEST_F(Backend, ALaunchIntoTheBackgroundIsNotAResume) {
  appBackground = true;
  start();
  appBackground = false;
  EXPECT_TRUE(b->StartedHidden());
  auto bg = [](bool v) { return msg(3, [v](wire::Writer& w) { w.Bool(v); }); };
  EXPECT_EQ(ask(bg(false)), (std::optional<Bytes>{Bytes{}}));  // empty, not absent
  EXPECT_FALSE(b->StartedHidden());
  ask(bg(true));
  ask(bg(true));
  ask(bg(false));
  ask(bg(false));
  EXPECT_EQ(rec->log(),
            (std::vector<std::string>{"Ready", "Power:suspend", "Power:resume", "Activated:0"}));
}

TEST_F(Backend, DispatchTable) {
  start();
  // Time zones: an empty or unknown one leaves the zone alone, both still
  // tell the application.
  setenv("TZ", "UTC", 1);
  for (const char* z : {"", "Nowhere/Atlantis", "../../etc/passwd", "Asia/Tokyo"})
    ask(msg(6, [z](wire::Writer& w) { w.String(z); }));
  barrier();
  EXPECT_EQ(kivo::mobile::localZone(), "Asia/Tokyo");
  EXPECT_STREQ(getenv("TZ"), "UTC");  // the environment is left alone
  int locales = 0;
  for (const auto& l : rec->log()) locales += l == "Locale";
  EXPECT_EQ(locales, 4);

  ask(msg(16, [](wire::Writer& w) {
    w.Bool(true);
    w.Bool(false);
  }));
  ask(msg(2, [](wire::Writer& w) { w.Bool(false); }));
  ask(msg(8));
  std::string plugin;
  Bytes data;
  inLoop([&] {  // the receiver is stored on the main task, where it is read
    b->OnPluginEvent([&](const std::string& p, const std::string& n, wire::ByteView d) {
      plugin = p + "/" + n;
      data.assign(d.begin(), d.end());
    });
  });
  ask(msg(15, [](wire::Writer& w) {
    w.String("Camera");
    w.String("frame");
    w.String(std::string("\x00\x01", 2));
  }));
  barrier();
  EXPECT_TRUE(rec->has("Network:10"));
  EXPECT_TRUE(rec->has("Resign"));
  EXPECT_TRUE(rec->has("Memory"));
  EXPECT_EQ(plugin, "Camera/frame");
  EXPECT_EQ(data, (Bytes{0, 1}));

  // A result goes to its continuation once; unknown and repeated numbers
  // are dropped.
  int64_t req = 0;
  std::vector<int64_t> got;
  inLoop([&] {
    req = b->addRequest([&](wire::Reader& r) {
      wire::MessageBoxResultEvent ev;
      ev.Decode(r);
      got.push_back(ev.req * 100 + ev.response);
    });
  });
  EXPECT_GE(req, 1);
  auto result = [](int64_t rq, int64_t resp) {
    return msg(40, [=](wire::Writer& w) {
      w.Int(rq);
      w.Int(resp);
    });
  };
  ask(result(req + 1, 7));
  ask(result(req, 2));
  ask(result(req, 3));
  barrier();
  EXPECT_EQ(got, (std::vector<int64_t>{req * 100 + 2}));

  // Scheme cancel runs once.
  int cancels = 0;
  inLoop([&] { b->schemes[5] = {[&] { cancels++; }}; });
  for (int i = 0; i < 2; i++) ask(msg(37, [](wire::Writer& w) { w.Int(5); }));
  barrier();
  EXPECT_EQ(cancels, 1);
}

// A window's receiver that handles BackPressed only.
class BackOnly : public mobile::eventTarget {
 public:
  bool handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) override {
    if (op != 23) return false;
    id = r.Int();
    reply.Bool(true);
    return true;
  }
  int64_t id = 0;
};

TEST_F(Backend, WindowEventsGoToTheirWindowOthersGetDefaultReplies) {
  start();
  auto target = std::make_shared<BackOnly>();
  int64_t tabs = 0, win = 0;
  inLoop([&] {
    tabs = b->newID();
    win = b->newID();
    b->windows[win] = target;
  });
  EXPECT_EQ(tabs, 1);  // one counter for tab bars and windows, from 1
  EXPECT_EQ(win, 2);
  EXPECT_EQ(ask(msg(23, [&](wire::Writer& w) { w.Int(win); })), (std::optional<Bytes>{{1}}));
  EXPECT_EQ(target->id, win);
  // A known window that does not handle the event: its default reply.
  EXPECT_EQ(ask(msg(25, [&](wire::Writer& w) { w.Int(win); })), (std::optional<Bytes>{{1}}));

  struct {
    uint8_t op;
    Bytes reply;
  } cases[] = {
      {23, {0}},    {25, {1}},          {26, {0}},          {35, {0}},       {46, {}},
      {49, {0}},    {56, Bytes(39, 0)}, {50, Bytes(39, 0)}, {57, {0, 0, 0}}, {58, Bytes(34, 0)},
      {59, {0, 0}}, {61, {0}},          {62, {0}},          {9, {}},
  };
  for (const auto& c : cases) {
    if (c.op == 9) continue;  // Terminating ends the session: below
    EXPECT_EQ(ask(msg(c.op, [](wire::Writer& w) { w.Int(77); })), (std::optional<Bytes>{c.reply}))
        << int(c.op);
  }
  // Non-waiting events for unknown windows are dropped without a reply.
  EXPECT_EQ(ask(msg(10, [](wire::Writer& w) { w.Int(77); })), std::nullopt);
  EXPECT_EQ(ask(msg(200)), std::nullopt);  // an opcode cut inside its uvarint
  // Opcodes beyond the catalogue are ignored, even those whose low byte is
  // an event's number: 259 (Background true), 265 (Terminating), 257 (Ready).
  for (const Bytes& m : {Bytes{0x83, 0x02, 0x01}, Bytes{0x89, 0x02}, Bytes{0x81, 0x02}})
    EXPECT_EQ(ask(m), std::nullopt);
  barrier();
  EXPECT_FALSE(rec->has("Power:suspend"));
  EXPECT_FALSE(rec->has("Terminating"));
  auto log = rec->log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Ready"), 1);
  EXPECT_EQ(ask(msg(9)), (std::optional<Bytes>{Bytes{}}));
  EXPECT_TRUE(rec->has("Terminating"));
}

// A window that notes, in the handler's log, the app-wide notices it gets
// and the events sent to it.
class Noting : public mobile::eventTarget {
 public:
  Noting(std::shared_ptr<Recorder> rec, std::string name)
      : rec_(std::move(rec)), name_(std::move(name)) {}
  bool handleEvent(uint64_t op, wire::Reader&, wire::Writer&) override {
    rec_->add(name_ + ":event" + std::to_string(op));
    return true;
  }
  void themeChanged() override { rec_->add(name_ + ":theme"); }
  void memoryWarning() override { rec_->add(name_ + ":memory"); }
  void foreground() override { rec_->add(name_ + ":foreground"); }

 private:
  std::shared_ptr<Recorder> rec_;
  std::string name_;
};

TEST_F(Backend, AppWideEventsReachEveryWindowAfterTheHandler) {
  appBackground = true;
  start();
  appBackground = false;
  EXPECT_EQ(ask(msg(12)), std::nullopt);  // StatusBarTapped with nothing shown: dropped
  barrier();
  inLoop([&] {
    b->windows[1] = std::make_shared<Noting>(rec, "a");
    b->windows[2] = std::make_shared<Noting>(rec, "b");
    b->windows[3] = nullptr;  // a number whose window is not made yet
    b->shown = {2, 1};        // a in front
  });
  rec->clear();
  auto bg = [](bool v) { return msg(3, [v](wire::Writer& w) { w.Bool(v); }); };
  ask(bg(false));  // the launch itself: skipped frames are asked for, no resume
  ask(msg(4));
  ask(msg(8));
  ask(msg(12));
  ask(bg(true));
  ask(bg(false));
  barrier();
  EXPECT_EQ(rec->log(), (std::vector<std::string>{
                            "a:foreground", "b:foreground", "Theme", "a:theme", "b:theme", "Memory",
                            "a:memory", "b:memory", "a:event12", "Power:suspend", "a:foreground",
                            "b:foreground", "Power:resume", "Activated:1"}));
}

TEST_F(Backend, EventsFromAnotherHostThreadWhileTheMainThreadWaits) {
  start();
  constexpr int kOther = 500, kWaiting = 200;
  std::thread other([] {
    for (int i = 0; i < kOther; i++)
      ask(msg(43, [i](wire::Writer& w) { w.String("o" + std::to_string(i)); }), false);
  });
  for (int i = 0; i < kWaiting; i++)
    ASSERT_EQ(ask(msg(23, [](wire::Writer& w) { w.Int(424242); })), (std::optional<Bytes>{{0}}));
  other.join();
  barrier();
  std::vector<std::string> seen;
  for (const auto& l : rec->log())
    if (l.starts_with("Notification:o")) seen.push_back(l);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kOther));
  for (int i = 0; i < kOther; i++) EXPECT_EQ(seen[i], "Notification:o" + std::to_string(i));
}

}  // namespace
