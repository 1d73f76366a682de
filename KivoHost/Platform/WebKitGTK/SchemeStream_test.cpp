// The response stream alone, read as the engine reads it (asynchronously,
// in small pieces), with no display or engine.
#include "KivoHost/Platform/WebKitGTK/SchemeStream.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace KivoHost
