// The response stream alone, read as the engine reads it (asynchronously,
// in small pieces), with no display or engine.
#include "KivoHost/Platform/WebKitGTK/SchemeStream.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KivoHost {
namespace {

struct Read {
  bool done = false;
  gssize n = 0;
  std::optional<GQuark> domain;
  int code = 0;
};

// Starts one asynchronous read of up to `count` bytes into `buf`.
void StartRead(GInputStream* s, char* buf, size_t count, GCancellable* c, Read* out) {
  g_input_stream_read_async(
      s, buf, count, G_PRIORITY_DEFAULT, c,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        auto* out = static_cast<Read*>(p);
        GError* e = nullptr;
        out->n = g_input_stream_read_finish(G_INPUT_STREAM(o), r, &e);
        if (e) {
          out->domain = e->domain;
          out->code = e->code;
          g_error_free(e);
        }
        out->done = true;
      },
      out);
}

void Spin(const bool& until) {
  for (int i = 0; i < 1000 && !until; i++) g_main_context_iteration(nullptr, FALSE);
}

TEST(SchemeStream, ReadsWhatIsWrittenInAnyPiecesThenItsEnd) {
  auto feed = std::make_shared<SchemeFeed>();
  int stops = 0;
  feed->onStopped = [&] { stops++; };
  GInputStream* s = SchemeFeed::NewStream(feed);
  std::string got;
  char buf[7];
  Read r;
  StartRead(s, buf, sizeof buf, nullptr, &r);  // waits: nothing written yet
  Spin(r.done);
  EXPECT_FALSE(r.done);
  const std::string text = "the quick brown fox jumps";
  feed->push({reinterpret_cast<const uint8_t*>(text.data()), 10});
  feed->push({reinterpret_cast<const uint8_t*>(text.data()) + 10, text.size() - 10});
  feed->finish();
  for (;;) {
    Spin(r.done);
    ASSERT_TRUE(r.done);
    ASSERT_FALSE(r.domain);
    if (r.n == 0) break;
    got.append(buf, static_cast<size_t>(r.n));
    r = Read{};
    StartRead(s, buf, sizeof buf, nullptr, &r);
  }
  EXPECT_EQ(got, text);
  g_input_stream_close(s, nullptr, nullptr);
  g_object_unref(s);
  EXPECT_EQ(stops, 0) << "a stream read to its end was not stopped";
}

// Reads as the engine does: each read's callback starts the next one, until
// the end or an error.
struct Chain {
  GInputStream* s = nullptr;
  char buf[7];
  std::string got;
  bool ended = false, failed = false;
  int calls = 0;
  bool insideStart = false;  // a callback ran inside g_input_stream_read_async

  void start() {
    insideStart = true;
    g_input_stream_read_async(
        s, buf, sizeof buf, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* o, GAsyncResult* r, gpointer p) {
          auto* c = static_cast<Chain*>(p);
          c->calls++;
          if (c->insideStart) c->failed = true;
          GError* e = nullptr;
          gssize n = g_input_stream_read_finish(G_INPUT_STREAM(o), r, &e);
          if (e) {
            g_error_free(e);
            c->failed = true;
            return;
          }
          if (n == 0) {
            c->ended = true;
            return;
          }
          c->got.append(c->buf, static_cast<size_t>(n));
          c->start();
        },
        this);
    insideStart = false;
  }
};

TEST(SchemeStream, AWriteReachesTheWaitingReaderAtOnceNeverInsideItsOwnRead) {
  auto feed = std::make_shared<SchemeFeed>();
  Chain c;
  c.s = SchemeFeed::NewStream(feed);
  c.start();
  const std::string text = "forty-two bytes, read seven at a time....";
  // Without a turn of the main loop: every read the callbacks start is
  // answered within the write, which keeps nothing back.
  feed->push({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_EQ(c.got, text);
  EXPECT_EQ(feed->buffered(), 0u);
  EXPECT_FALSE(c.failed);
  feed->finish();
  EXPECT_TRUE(c.ended);

  // Bytes already there when a read starts: answered on a later turn, not
  // inside the call that started it.
  auto ahead = std::make_shared<SchemeFeed>();
  Chain d;
  d.s = SchemeFeed::NewStream(ahead);
  ahead->push({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  ahead->finish();
  d.start();
  EXPECT_EQ(d.calls, 0);
  Spin(d.ended);
  EXPECT_EQ(d.got, text);
  EXPECT_TRUE(d.ended);
  EXPECT_FALSE(d.failed);
  g_object_unref(c.s);
  g_object_unref(d.s);
}

TEST(SchemeStream, TheEngineGivingUpIsOneStop) {
  enum class How { Cancel, CloseEarly, DropEarly };
  for (How how : {How::Cancel, How::CloseEarly, How::DropEarly}) {
    SCOPED_TRACE(static_cast<int>(how));
    auto feed = std::make_shared<SchemeFeed>();
    int stops = 0;
    feed->onStopped = [&] { stops++; };
    GInputStream* s = SchemeFeed::NewStream(feed);
    char buf[8];
    Read r;
    GCancellable* c = g_cancellable_new();
    if (how == How::Cancel) {
      StartRead(s, buf, sizeof buf, c, &r);
      g_cancellable_cancel(c);
      Spin(r.done);
      ASSERT_TRUE(r.done);
      EXPECT_EQ(r.domain, G_IO_ERROR);
      EXPECT_EQ(r.code, G_IO_ERROR_CANCELLED);
    } else if (how == How::CloseEarly) {
      g_input_stream_close(s, nullptr, nullptr);
    }
    g_object_unref(s);
    g_object_unref(c);
    EXPECT_EQ(stops, 1);
    // Writes after the stop go nowhere and break nothing.
    uint8_t b = 1;
    feed->push({&b, 1});
    feed->finish();
  }
}

TEST(SchemeStream, AFailureReachesTheReaderAfterTheDataBeforeIt) {
  auto feed = std::make_shared<SchemeFeed>();
  int stops = 0;
  feed->onStopped = [&] { stops++; };
  GInputStream* s = SchemeFeed::NewStream(feed);
  uint8_t data[3] = {'a', 'b', 'c'};
  feed->push(data);
  feed->fail("the backend went away");
  char buf[16];
  Read r;
  StartRead(s, buf, sizeof buf, nullptr, &r);
  Spin(r.done);
  EXPECT_EQ(r.n, 3);
  r = Read{};
  StartRead(s, buf, sizeof buf, nullptr, &r);
  Spin(r.done);
  EXPECT_EQ(r.domain, G_IO_ERROR);
  EXPECT_EQ(r.code, G_IO_ERROR_FAILED);
  g_object_unref(s);
  EXPECT_EQ(stops, 0) << "the host ended it: no stop to report";
}

TEST(SchemeStream, TheFeedSaysWhenTheEngineHasReadDownToALevel) {
  auto feed = std::make_shared<SchemeFeed>();
  GInputStream* s = SchemeFeed::NewStream(feed);
  std::vector<uint8_t> bytes(40000, 'z');
  feed->push(bytes);  // no read waiting: all of it is held
  int told = 0;
  feed->whenBufferedAtMost(10000, [&] { told++; });
  EXPECT_EQ(told, 0);
  char buf[8192];
  for (int i = 0; i < 3; i++) {
    Read r;
    StartRead(s, buf, sizeof buf, nullptr, &r);
    Spin(r.done);
    ASSERT_EQ(r.n, 8192);
  }
  EXPECT_EQ(told, 0);  // 15424 left
  Read r;
  StartRead(s, buf, sizeof buf, nullptr, &r);
  Spin(r.done);
  EXPECT_EQ(told, 1);  // 7232 left
  feed->whenBufferedAtMost(10000, [&] { told++; });
  EXPECT_EQ(told, 2);  // already there: at once
  g_object_unref(s);
}

TEST(SchemeStream, AnEngineThatStopsReadingHoldsBoundedBytesAndIsStopped) {
  // A read of each chunk, then none: the engine is busy or gone.
  auto feed = std::make_shared<SchemeFeed>(/*maxBuffered=*/64 * 1024);
  int stops = 0;
  feed->onStopped = [&] { stops++; };
  GInputStream* s = SchemeFeed::NewStream(feed);
  char buf[8192];
  Read r;
  StartRead(s, buf, sizeof buf, nullptr, &r);
  std::vector<uint8_t> chunk(16 * 1024, 'x');
  feed->push(chunk);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.n, 8192);
  size_t most = 0;
  for (int i = 0; i < 100; i++) {
    feed->push(chunk);
    most = std::max(most, feed->buffered());
  }
  EXPECT_LE(most, 64u * 1024);
  EXPECT_EQ(feed->buffered(), 0u) << "what could not be delivered is dropped";
  EXPECT_EQ(stops, 1);
  // A read that comes back later learns that the response failed.
  r = Read{};
  StartRead(s, buf, sizeof buf, nullptr, &r);
  Spin(r.done);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.domain, G_IO_ERROR);
  EXPECT_EQ(r.code, G_IO_ERROR_FAILED);
  g_object_unref(s);
  EXPECT_EQ(stops, 1);

  // An engine that keeps reading is never cut off, however much goes by.
  auto steady = std::make_shared<SchemeFeed>(/*maxBuffered=*/64 * 1024);
  Chain c;
  c.s = SchemeFeed::NewStream(steady);
  c.start();
  std::string text(1 << 20, 'y');
  for (size_t at = 0; at < text.size(); at += 40000) {
    size_t n = std::min<size_t>(40000, text.size() - at);
    steady->push({reinterpret_cast<const uint8_t*>(text.data()) + at, n});
  }
  steady->finish();
  EXPECT_TRUE(c.ended);
  EXPECT_FALSE(c.failed);
  EXPECT_EQ(c.got.size(), text.size());
  g_object_unref(c.s);
}

}  // namespace
}  // namespace KivoHost
