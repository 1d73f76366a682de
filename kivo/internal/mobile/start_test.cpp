#include "kivo/internal/mobile/start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivo/base/slot.h"
#include "kivo/boundary.h"
#include "kivo/internal/mobile/testhost.h"

namespace kivo::mobile {
namespace {

TEST(ChromiumLine, RejectsOnlyBracketedEngineDiagnostics) {
  struct {
    const char* line;
    bool rejected;
  } cases[] = {
      {"[1234:0101/120000.123:ERROR:gpu_init.cc(42)] GPU failed", true},
      {"[0101/120000:WARNING:foo.cc(1)] x", true},
      {"[pid:INFO:x] y", true},
      {"[9:VERBOSE1:x.cc(3)] y", true},
      {"[INFO:x.cc(1)] starting", true},  // marker at the start, without its colon
      {"[ERROR] disk full", false},       // "ERROR" alone is not "ERROR:"
      {"[WARNING:] y", true},
      {"[VERBOSE2] y", true},
      {"[the app] started", false},  // plain words
      {"[unclosed :ERROR: bracket", false},
      {"x [1:ERROR:y] z", false},  // must start with the bracket
      {"[]", false},
      {"[", false},
      {"", false},
      {"plain line", false},
      {"[a] b :ERROR: c]", false},  // the marker must be inside the first bracket
  };
  for (const auto& c : cases) EXPECT_EQ(chromiumLine(c.line), c.rejected) << c.line;
}

std::vector<std::string> relay(const std::string& input) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  std::thread writer([&] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(p[1], input.data() + off, input.size() - off);
      ASSERT_GT(n, 0);
      off += static_cast<size_t>(n);
    }
    close(p[1]);
  });
  std::vector<std::string> lines;
  relayLines(p[0], [&](std::string_view l) { lines.emplace_back(l); });
  writer.join();
  return lines;
}

TEST(RelayLines, SplitsAtNewlinesAndDropsTheCarriageReturnBeforeThem) {
  EXPECT_EQ(relay("one\r\ntwo\n\nthree\rfour\nlast"),
            (std::vector<std::string>{"one", "two", "", "three\rfour", "last"}));
}

TEST(RelayLines, AnOverlongLineIsCutAndTheRelayKeepsReading) {
  // Three MiB in one line: the writer must never block for good, and the
  // lines after it still arrive.
  std::string big(3 * kRelayLineMax, 'x');
  auto lines = relay("before\n" + big + "\nafter\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1].size(), kRelayLineMax);
  EXPECT_EQ(lines[2], "after");
  // Exactly the limit still fits in one line.
  lines = relay(std::string(kRelayLineMax, 'y') + "\nz\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kRelayLineMax);
  EXPECT_EQ(lines[1], "z");
}

// The relay's lines, as the host's log callback receives them.
std::mutex relayedMu;
std::vector<std::string> relayed;
WakeSlot relayedOne;
void logLine(int, const unsigned char* data, long len) {
  {
    std::lock_guard<std::mutex> lock(relayedMu);
    relayed.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  }
  relayedOne.try_put(true);
}

TEST(RedirectOutput, AStreamThatWasClosedIsRelayedToo) {
  // A process started with the stream closed: the pipe is handed that very
  // number, and must not end up reading from its own write end.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);  // now the lowest free descriptor
  kivo_host_table table{nullptr, nullptr, logLine};
  kivo_set_host(&table);
  ASSERT_TRUE(redirectOutput(fd, 0));
  const char text[] = "through the relay\n[1:2:INFO:x.cc(1)] noise\nlast\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(relayedMu);
      if (relayed.size() >= 2) break;
    }
    relayedOne.take();
  }
  close(fd);  // the relay sees the end and stops, without another line
  kivo_set_host(nullptr);
  std::lock_guard<std::mutex> lock(relayedMu);
  EXPECT_EQ(relayed, (std::vector<std::string>{"through the relay", "last"}));
}

class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    had_ = tz != nullptr;
    if (had_) saved_ = tz;
    setenv("TZ", "UTC", 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // The zone the core took: its own record, and ICU's default.
  static std::string tz() {
    std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    z->getID(id);
    std::string icu;
    id.toUTF8String(icu);
    EXPECT_EQ(icu, localZone().empty() ? icu : localZone());
    // The environment is never written: other threads read it freely.
    EXPECT_STREQ(getenv("TZ"), "UTC");
    return icu;
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(TimeZone, OnlyZoneFilesBelowTheZoneFolderAreTaken) {
  struct {
    const char* zone;
    bool taken;
  } cases[] = {
      {"Europe/Paris", true},
      {"Asia/Tokyo", true},
      {"", false},
      {"Nowhere/Atlantis", false},
      {"Europe", false},    // a folder, not a zone
      {"zone.tab", false},  // a table beside the zones
      {"../../etc/passwd", false},
      {"Europe/../Asia/Tokyo", false},
      {"/etc/localtime", false},
  };
  std::string last = "UTC";
  ASSERT_TRUE(setLocalZone(last));
  for (const auto& c : cases) {
    EXPECT_EQ(setLocalZone(c.zone), c.taken) << c.zone;
    if (c.taken) last = c.zone;
    EXPECT_EQ(tz(), last) << c.zone;
  }
}

TEST_F(TimeZone, AskTimeZoneCallsTheHostDirectly) {
  testing::TestHost h;
  std::string answer = "Asia/Tokyo";
  h.responder = [&](wire::ByteView) -> Reply {
    wire::Writer w;
    w.String(answer);
    return w.Buf;
  };
  askTimeZone(h);
  EXPECT_EQ(h.callsHere(), 1);
  EXPECT_EQ(h.calls(), (std::vector<wire::ByteVec>{{2}}));
  EXPECT_EQ(tz(), "Asia/Tokyo");
  // ICU's local time follows it: nine hours ahead.
  std::unique_ptr<icu::TimeZone> local(icu::TimeZone::createDefault());
  EXPECT_EQ(local->getRawOffset(), 9 * 3600 * 1000);

  answer = "Not/AZone";
  askTimeZone(h);
  EXPECT_EQ(tz(), "Asia/Tokyo");  // unknown: the local zone stays
  h.responder = nullptr;          // no reply at all
  askTimeZone(h);
  EXPECT_EQ(tz(), "Asia/Tokyo");
}

}  // namespace
}  // namespace kivo::mobile
