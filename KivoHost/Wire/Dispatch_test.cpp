#include "KivoHost/Wire/Dispatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "KivoHost/App/HostTestFixture.h"

namespace KivoHost {
namespace {

using testing::HostFixture;

// The real host, with the requirements under test recorded.
class RecordingHost : public Host {
 public:
  void showWindow(const ShowWindowCall& c) override { shown.push_back(c.id); }
  void setStack(const SetStackCall& c) override {
    stacks.push_back(c.id);
    stackTitles = c.titles;
  }
  void audioClose() override { ++audioCloses; }
  std::vector<int64_t> shown, stacks;
  std::vector<std::string> stackTitles;
  int audioCloses = 0;
};

class DispatchTest : public HostFixture {
 protected:
  std::optional<Bytes> run(const Bytes& b) { return dispatchCall(rec, b); }
  RecordingHost rec;
};

TEST_F(DispatchTest, ShowWindowReachesTheRequirementAndAnswersNone) {
  EXPECT_EQ(run({0x0A, 0x02}), std::nullopt);
  // The opcode is a uvarint: a two-byte form of 10 is ShowWindow too.
  EXPECT_EQ(run({0x8A, 0x00, 0x04}), std::nullopt);
  EXPECT_EQ(rec.shown, (std::vector<int64_t>{1, 2}));
}

TEST_F(DispatchTest, SetStackAndAudioCloseAnswerAnEmptyReplyNotAnAbsentOne) {
  auto reply = run({0x18, 0x02, 0x00, 0x00});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->empty());
  EXPECT_EQ(rec.stacks, (std::vector<int64_t>{1}));
  EXPECT_TRUE(rec.stackTitles.empty());

  reply = run({70});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->empty());
  EXPECT_EQ(rec.audioCloses, 1);
}

TEST_F(DispatchTest, NonCallsAnswerNoneAndDoNothing) {
  const std::vector<Bytes> cases = {
      {},                  // empty message
      {0x57},              // opcode 87
      {0x00},              // opcode 0
      {0x80},              // the opcode never ends
      {0xFF, 0xFF, 0xFF},  // nor here
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x0A, 0x02},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c), std::nullopt) << ::testing::PrintToString(c);
  EXPECT_EQ(dispatchCall(rec, std::span<const uint8_t>()), std::nullopt);  // no storage
  // Groups beyond 64 bits are dropped: the long form above still ends on a
  // value outside 1 to 86 and reaches no requirement.
  EXPECT_TRUE(rec.shown.empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(DispatchTest, TimeZoneAnswersTheIdentifierAsOneString) {
  start(SimDevice{.timeZone = "UTC"});
  EXPECT_EQ(call({0x02}), (Bytes{0x03, 'U', 'T', 'C'}));
}

TEST_F(DispatchTest, TextServicesAnswerTheirPlaceholders) {
  struct Case {
    Bytes call;
    Bytes reply;
  };
  const std::vector<Case> cases = {
      {{81, 0x05, 'S', 'e', 'r', 'i', 'f'}, Bytes(48, 0)},  // TextMetrics: six zero floats
      {{82}, {0x00}},                                       // MeasureText: no widths
      {{83}, {0x00}},                                       // TextAdvances: no advances
      {{84}, {0, 0, 0, 0, 0, 0}},                           // DrawText: four ints, false, no pixels
      {{85}, {0x00, 0x00}},                                 // RegisterFont: two empty strings
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.call), c.reply) << int(c.call[0]);
}

TEST_F(DispatchTest, AKnownCallWithoutAReplyAnswersNone) {
  EXPECT_EQ(call({0x04, 0x04, 'd', 'a', 'r', 'k'}), std::nullopt);
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old ? old : ""});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name, it->value.c_str(), 1);
      else
        unsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST_F(DispatchTest, AppInfoAnswersTheFoldersTheLocaleAndRestoring) {
  EnvGuard env;
  env.set("HOME", "/home/ana");
  env.set("XDG_DATA_HOME", "/srv/data");
  env.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  env.set("XDG_DOCUMENTS_DIR", nullptr);
  env.set("TMPDIR", nullptr);
  start(SimDevice{.locale = "fr_CH"});

  auto reply = call({0x01});
  ASSERT_TRUE(reply.has_value());
  WireReader r(*reply);
  // The headless system's bundle.
  EXPECT_EQ(r.string(), "Vantoro");
  EXPECT_EQ(r.string(), "1.0");
  EXPECT_EQ(r.string(), "app.vantoro");
  EXPECT_EQ(r.string(), "/srv/data");
  EXPECT_EQ(r.string(), "/home/ana/.cache");
  EXPECT_EQ(r.string(), "/tmp");
  EXPECT_EQ(r.string(), "/home/ana/Documents");
  std::filesystem::path resources = r.string();
  EXPECT_TRUE(resources.is_absolute()) << resources;
  EXPECT_TRUE(std::filesystem::exists(resources / program_invocation_short_name)) << resources;
  EXPECT_EQ(r.strings(), std::vector<std::string>{"en-US"});  // languages
  EXPECT_EQ(r.string(), "fr_CH");
  EXPECT_EQ(r.int64(), 1);   // the week starts on Monday
  EXPECT_EQ(r.int64(), 24);  // hour cycle
  EXPECT_EQ(r.string(), "iOS");
  EXPECT_EQ(r.string(), "17.5");
  EXPECT_EQ(r.string(), "iPhone");
  EXPECT_TRUE(r.boolean());   // restoring
  EXPECT_FALSE(r.boolean());  // background
  EXPECT_EQ(r.remaining(), 0u);

  env.set("TMPDIR", "/var/tmp/run");
  env.set("XDG_DOCUMENTS_DIR", "/srv/docs");
  env.set("HOME", nullptr);
  reply = call({0x01});
  ASSERT_TRUE(reply.has_value());
  r = WireReader(*reply);
  for (int i = 0; i < 5; ++i) r.string();
  EXPECT_EQ(r.string(), "/var/tmp/run");
  EXPECT_EQ(r.string(), "/srv/docs");
}

TEST_F(DispatchTest, ATruncatedCallRunsWithZeroFields) {
  // CreateWindow cut after its ID: a window 1 with every option off.
  EXPECT_EQ(call({0x07, 0x02}), (Bytes{0x00, 0x00}));
  auto w = host()->find(1);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->ownScene);
  EXPECT_FALSE(w->backgroundColor.has_value());
}

}  // namespace
}  // namespace KivoHost
