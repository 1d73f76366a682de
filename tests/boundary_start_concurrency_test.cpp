// The whole boundary, both halves: the host starts the core through
// CoreLink, the core relays its output, asks the time zone and runs a small
// product main on its own thread; the test thread is the host's main thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "KivoHost/App/CoreLink.h"
#include "KivoHost/Platform/Sim/SimLog.h"
#include "KivoHost/Platform/Sim/SimMainQueue.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/start.h"
#include "kivo/main.h"

namespace {

using KivoHost::CoreLink;
using Bytes = std::vector<uint8_t>;
namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;

std::mutex callsMu;
std::vector<Bytes> calls;
std::atomic<int> handled{0};
std::atomic<bool> productDone{false};

struct Ask {
  uint8_t op;
  void Encode(wire::Writer& w) const { w.Op(op); }
  bool Wait() const { return true; }
};
struct Note {
  int64_t n;
  void Encode(wire::Writer& w) const {
    w.Op(40);
    w.Int(n);
  }
  bool Wait() const { return false; }
};
struct Text {
  std::string s;
  void Decode(wire::Reader& r) { s = r.String(); }
};

// A product main that plays a tiny backend loop: it answers BackPressed by
// asking the host a waiting question, burst-sends on Active, prints on
// Locale, and ends on Terminating.
// The backend lives as long as the process, as the application's does: it
// is never destroyed, not even at exit, where a product main still waiting
// on it (after a failed check) would hang the exit.
std::shared_ptr<mobile::Backend>& backend = *new std::shared_ptr<mobile::Backend>();

void productMain() {
  backend = mobile::Backend::New();
  mobile::Backend* b = backend.get();
  {
    std::lock_guard<std::mutex> lock(b->mu);
    b->looping = true;  // this loop plays Run's: it answers waiting events
  }
  // Events that arrived before the backend are already queued: look first,
  // then wait for the next token.
  for (bool running = true; running;) {
    for (;;) {
      mobile::event e;
      {
        std::lock_guard<std::mutex> lock(b->mu);
        if (b->events.empty()) break;
        e = std::move(b->events.front());
        b->events.pop_front();
      }
      mobile::Reply reply = wire::ByteVec{};
      switch (e.msg[0]) {
        case 23: {
          Text t;
          b->t->call(Ask{3}, t);
          wire::Writer w;
          w.Bool(t.s == "dark");
          reply = w.Buf;
          break;
        }
        case 2:
          for (int i = 0; i < 10; i++) b->t->call(Note{i});
          break;
        case 5:
          printf("hello from the core\n");  // no flush: each line is relayed as written
          fprintf(stderr, "[1234:0101/000000.1:ERROR:gpu.cc(1)] engine noise\n");
          fprintf(stderr, "plain\r\n");
          break;
        case 9:
          running = false;
          break;
      }
      handled++;
      if (e.done) e.done->put(std::move(reply));
      if (!running) break;
    }
    if (running) b->notify.take();
  }
  {
    std::lock_guard<std::mutex> lock(b->mu);
    b->stopped = true;
  }
  productDone = true;
}

std::optional<Bytes> dispatch(std::span<const uint8_t> m) {
  {
    std::lock_guard<std::mutex> lock(callsMu);
    calls.emplace_back(m.begin(), m.end());
  }
  KivoHost::WireWriter w;
  if (m[0] == 2) w.string("Asia/Tokyo");
  if (m[0] == 3) w.string("dark");
  if (m[0] == 40) return std::nullopt;
  return w.buf;
}

size_t callCount() {
  std::lock_guard<std::mutex> lock(callsMu);
  return calls.size();
}

bool logged(const std::string& text, KivoHost::LogLevel level) {
  for (const auto& e : KivoHost::SimLog::entries())
    if (e.text == text && e.level == level) return true;
  return false;
}

TEST(Boundary, StartRelayCallsAndEventsEndToEnd) {
  auto q = std::make_shared<KivoHost::SimMainQueue>();
  KivoHost::MainQueue::install(q);
  KivoHost::SimLog::install();
  CoreLink::setDispatch(dispatch);

  // Before the core has a backend: a waiting event has no answer, a
  // non-waiting one is kept for later.
  const uint8_t terminating[] = {9};
  EXPECT_EQ(CoreLink::ask(terminating), std::nullopt);
  const uint8_t active[] = {2, 1};
  EXPECT_EQ(CoreLink::ask(active), std::nullopt);

  unsetenv("TZ");
  kivo::SetProductMain(productMain);
  // The host may be started with its standard output closed: the saved
  // descriptor must not take that number, which the relay is about to take
  // over (the saved log would then feed the relay it is fed by).
  fflush(stdout);
  close(1);
  CoreLink::start();
  EXPECT_GT(CoreLink::savedStderr(), 2);
  // The time zone was asked on this thread, inside kivo_start, and taken.
  ASSERT_GE(callCount(), 1u);
  EXPECT_EQ(calls[0], (Bytes{2}));
  EXPECT_EQ(kivo::mobile::localZone(), "Asia/Tokyo");
  EXPECT_EQ(getenv("TZ"), nullptr);  // the environment is left alone
  EXPECT_GE(CoreLink::savedStderr(), 0);

  // The early ActiveEvent is handled once the backend exists: ten calls in a
  // burst, one post, one drain.
  ASSERT_TRUE(q->runUntil([] { return callCount() == 11; }));
  EXPECT_EQ(q->size(), 0u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(calls[1 + i], (Bytes{40, static_cast<uint8_t>(2 * i)}));

  // A waiting event on the main thread whose handler asks the host: the
  // question is performed by this waiting thread, then the answer returns.
  const uint8_t back[] = {23, 2};
  EXPECT_EQ(CoreLink::ask(back), (std::optional<Bytes>{Bytes{1}}));
  EXPECT_EQ(calls.back(), (Bytes{3}));

  // Output relay: both streams reach the unified log line by line, engine
  // noise is dropped.
  const uint8_t locale[] = {5};
  EXPECT_EQ(CoreLink::ask(locale), std::nullopt);
  ASSERT_TRUE(q->runUntil([] {
    return logged("hello from the core", KivoHost::LogLevel::Default) &&
           logged("plain", KivoHost::LogLevel::Error);
  }));
  for (const auto& e : KivoHost::SimLog::entries())
    EXPECT_EQ(e.text.find("engine noise"), std::string::npos);

  // Terminating is answered (with an empty reply) and the product ends.
  EXPECT_EQ(CoreLink::ask(terminating), (std::optional<Bytes>{Bytes{}}));
  ASSERT_TRUE(q->runUntil([] { return productDone.load(); }));
  // A stopped backend answers no waiting event.
  EXPECT_EQ(CoreLink::ask(back), std::nullopt);
}

}  // namespace
