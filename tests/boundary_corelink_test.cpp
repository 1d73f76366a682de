// The host's callbacks of the C boundary, on their own (the core is linked
// but not started).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "KivoHost/App/CoreLink.h"
#include "KivoHost/Platform/Sim/SimLog.h"
#include "KivoHost/Platform/Sim/SimMainQueue.h"

namespace KivoHost {
namespace {

// The headless platform's log and main queue, installed as a program entry
// installs its platform.
class HeadlessPlatform : public ::testing::Environment {
 public:
  void SetUp() override {
    SimLog::install();
    MainQueue::install(std::make_shared<SimMainQueue>());
  }
};
const auto* const headless = ::testing::AddGlobalTestEnvironment(new HeadlessPlatform);

std::string drainPipe(int fd) {
  std::string s;
  char buf[256];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

TEST(CoreLinkLog, WritesTheUnifiedLogAndTheSavedDescriptorNeverDescriptor2) {
  int saved[2], two[2];
  ASSERT_EQ(pipe2(saved, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(two, O_NONBLOCK), 0);
  int realTwo = dup(2);
  dup2(two[1], 2);
  SimLog::clear();
  CoreLink::setBundleIdentifier([] { return std::string("com.example.vantoro"); });
  CoreLink::setSavedStderr(saved[1]);

  const unsigned char bad[] = {'o', 'k', 0xFF};
  CoreLink::logCallback(1, bad, 3);
  CoreLink::logCallback(0, reinterpret_cast<const unsigned char*>("out"), 3);
  CoreLink::logCallback(0, nullptr, 4);  // nothing at all
  CoreLink::logCallback(0, reinterpret_cast<const unsigned char*>(""), 0);

  dup2(realTwo, 2);
  close(realTwo);
  close(two[1]);
  close(saved[1]);
  CoreLink::setSavedStderr(-1);
  EXPECT_EQ(drainPipe(two[0]), "");
  EXPECT_EQ(drainPipe(saved[0]), "ok\xEF\xBF\xBD\nout\n\n");
  auto e = SimLog::entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].subsystem, "com.example.vantoro");
  EXPECT_EQ(e[0].category, "app");
  EXPECT_EQ(e[0].level, LogLevel::Error);
  EXPECT_EQ(e[0].text, "ok\xEF\xBF\xBD");
  EXPECT_EQ(e[1].level, LogLevel::Default);
  EXPECT_EQ(e[1].text, "out");
  EXPECT_EQ(e[2].text, "");
  close(two[0]);
  close(saved[0]);

  // Without a bundle identifier the subsystem is "kivo".
  CoreLink::setBundleIdentifier(nullptr);
  EXPECT_EQ(CoreLink::log()->subsystem(), "kivo");
}

TEST(CoreLinkLog, TheBundleIdentifierMayItselfLog) {
  // Platform code behind the identifier logs on its first use: the relay
  // must not be holding its own lock then.
  SimLog::clear();
  int asked = 0;
  CoreLink::setBundleIdentifier([&] {
    if (asked++ == 0) CoreLink::logCallback(0, reinterpret_cast<const unsigned char*>("inner"), 5);
    return std::string("com.example.vantoro");
  });
  CoreLink::logCallback(0, reinterpret_cast<const unsigned char*>("outer"), 5);
  auto e = SimLog::entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].text, "inner");
  EXPECT_EQ(e[1].text, "outer");
  EXPECT_EQ(e[1].subsystem, "com.example.vantoro");
  CoreLink::setBundleIdentifier(nullptr);
}

TEST(CoreLinkCall, KeepsAbsentAndEmptyRepliesApart) {
  std::optional<CoreLink::Bytes> next;
  CoreLink::setDispatch([&](std::span<const uint8_t> m) {
    EXPECT_EQ(m.size(), 1u);
    return next;
  });
  const unsigned char msg[] = {2};
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  unsigned long len = 5;

  next = std::nullopt;
  CoreLink::callCallback(msg, 1, &out, &len);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0u);

  next = CoreLink::Bytes{};
  CoreLink::callCallback(msg, 1, &out, &len);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(len, 0u);
  free(out);

  next = CoreLink::Bytes{1, 2, 3};
  CoreLink::callCallback(msg, 1, &out, &len);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(len, 3u);
  EXPECT_EQ(out[2], 3);
  free(out);

  // A reply with nowhere to go is dropped; the pointer that exists is cleared.
  out = reinterpret_cast<unsigned char*>(1);
  CoreLink::callCallback(msg, 1, &out, nullptr);
  EXPECT_EQ(out, nullptr);

  CoreLink::setDispatch(nullptr);  // no performer: no reply
  CoreLink::callCallback(msg, 1, &out, &len);
  EXPECT_EQ(out, nullptr);
}

TEST(CoreLinkAsk, NoCoreBackendMeansNoReply) {
  // The core has no backend yet: a waiting event is dropped, and an empty
  // message is no message.
  const uint8_t terminating[] = {9};
  EXPECT_EQ(CoreLink::ask(terminating), std::nullopt);
  EXPECT_EQ(CoreLink::ask({}), std::nullopt);
}

}  // namespace
}  // namespace KivoHost
