/*
 * Runs the PCM output on a simulated audio system whose clock the tests move by hand. A typical
 * test opens the shared Sound, writes blocks, advances the clock, then compares the error text
 * with what the simulated session, engine and player recorded. Together they pin which error each
 * state of the stream gives and what an open leaves behind when it fails halfway. The last test
 * sends the same calls through the encoded call table.
 */
#include "KivoHost/App/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Sim/SimAudio.h"
#include "KivoHost/Platform/UnavailableAudio.h"

namespace KivoHost {
namespace {

using testing::HostFixture;

// Interleaved stereo frames as the wire carries them, plus `extra` bytes.
Bytes Frames(const std::vector<std::pair<float, float>>& frames, size_t extra = 0) {
  // A frame takes 8 bytes, left float first, so two frames and 4 extra bytes make 20. The 0xAB
  // filler survives in the extra tail alone.
  Bytes b(frames.size() * 8 + extra, 0xAB);
  for (size_t i = 0; i < frames.size(); ++i) {
    std::memcpy(&b[8 * i], &frames[i].first, 4);
    std::memcpy(&b[8 * i + 4], &frames[i].second, 4);
  }
  return b;
}

// `n` frames of silence: a block that plays n / rate seconds.
Bytes Silence(size_t n) { return Bytes(n * 8, 0); }

class SoundTest : public HostFixture {
 protected:
  SimAudio& sim() { return app->audio(); }
  Sound& sound() { return Sound::shared(); }
  std::string open(int64_t rate, int64_t ahead = 0) {
    return sound().open({.rate = rate, .ahead = ahead}).error;
  }
  std::string write(Bytes b) { return sound().write({.samples = std::move(b)}).error; }
};

// A stream needs both a format and a room to take writes. Close drops the room and keeps the
// format, so the last write is refused for the missing room.
TEST_F(SoundTest, WriteOutsideAnOpenStreamIsClosed) {
  EXPECT_EQ(write(Silence(1)), "audio: closed");
  ASSERT_EQ(open(48000), "");
  EXPECT_EQ(write(Silence(1)), "");
  sound().close();
  EXPECT_EQ(write(Silence(1)), "audio: closed");
  // Close keeps the session as it was.
  EXPECT_EQ(sim().session().category(), kAudioCategoryAmbient);
  EXPECT_TRUE(sim().session().active());
  EXPECT_FALSE(sim().engine()->isRunning());
}

TEST_F(SoundTest, OpenSetsUpSessionEngineAndPlayer) {
  ASSERT_EQ(open(44100), "");
  EXPECT_EQ(sim().session().category(), kAudioCategoryAmbient);
  EXPECT_TRUE(sim().session().active());
  EXPECT_EQ(sim().engine()->attachments(), 1);
  EXPECT_EQ(sim().engine()->connections(), (std::vector<AudioFormat>{{44100, 2}}));
  EXPECT_TRUE(sim().engine()->isRunning());
  EXPECT_TRUE(sim().player()->playing());
}

// Open replaces the category when it is solo ambient and leaves others alone; the zero count shows
// that the setter did not run at all.
TEST_F(SoundTest, AnAppChosenCategoryIsKept) {
  sim().session().presetCategory(kAudioCategoryPlayback);
  ASSERT_EQ(open(44100), "");
  EXPECT_EQ(sim().session().category(), kAudioCategoryPlayback);
  EXPECT_EQ(sim().session().categoryChanges, 0);
}

TEST_F(SoundTest, SamplesAreDeinterleavedExactly) {
  ASSERT_EQ(open(8000), "");
  // Under 8 bytes there is no whole frame, and the write succeeds before it takes a slot. Eight
  // such writes pass although ahead 0 gives 2 slots, and both slots remain for the real blocks
  // below.
  for (size_t bytes = 0; bytes < 8; ++bytes) EXPECT_EQ(write(Bytes(bytes, 1)), "") << bytes;
  EXPECT_EQ(sim().player()->scheduledCount(), 0);
  // 12 bytes: one frame, the last 4 bytes ignored.
  EXPECT_EQ(write(Frames({{0.25f, -1.5f}}, 4)), "");
  EXPECT_EQ(sim().player()->scheduledCount(), 1);
  float tiny = 1e-40f;  // subnormal: copied, not converted
  EXPECT_EQ(write(Frames({{tiny, 3.0f}, {-0.0f, 1e30f}})), "");
  sim().advance(1);
  EXPECT_EQ(sim().player()->playedLeft(), (std::vector<float>{0.25f, tiny, -0.0f}));
  EXPECT_EQ(sim().player()->playedRight(), (std::vector<float>{-1.5f, 3.0f, 1e30f}));
  // Negative zero compares equal to zero, so the vector check above cannot see a lost sign.
  EXPECT_TRUE(std::signbit(sim().player()->playedLeft()[2]));
}

// The count is ahead / 10 in integer division, but 2 below 20 and 32 at the most: 25 gives 2, 30
// gives 3, and 1 << 40 is capped before it is narrowed to int.
TEST_F(SoundTest, AheadBoundsTheQueuedBlocks) {
  const struct {
    int64_t ahead;
    int blocks;
  } cases[] = {{0, 2},  {10, 2},   {19, 2},  {20, 2},   {25, 2},
               {30, 3}, {100, 10}, {-40, 2}, {320, 32}, {1LL << 40, Sound::kMaxBlocks}};
  for (const auto& c : cases) {
    ASSERT_EQ(open(48000, c.ahead), "");
    // A stalled player gives no slot back, so the loop ends after exactly the room's count. The
    // clock stands still as well, which keeps the refusal at "full" instead of "stopped".
    sim().player()->setStalled(true);
    int accepted = 0;
    std::string err;
    while ((err = write(Silence(480))).empty()) ++accepted;
    EXPECT_EQ(accepted, c.blocks) << "ahead " << c.ahead;
    EXPECT_EQ(err, "audio: the queue is full");
    sound().close();  // flushes the player
    EXPECT_EQ(sim().player()->queued(), 0u);
  }
}

TEST_F(SoundTest, AFullQueueWaitsForThePlayerWithoutBlocking) {
  ASSERT_EQ(open(1000), "");
  // Two half-second blocks fill the queue.
  EXPECT_EQ(write(Silence(500)), "");
  EXPECT_EQ(write(Silence(500)), "");
  EXPECT_EQ(write(Silence(500)), "audio: the queue is full");
  // At 1000 Hz, 500 frames last 0.5 s. One completion raises the free count from 0 to 1, and the
  // next write takes it again.
  sim().advance(0.5);  // the first finished: room for one
  EXPECT_EQ(write(Silence(500)), "");
  EXPECT_EQ(write(Silence(500)), "audio: the queue is full");
}

TEST_F(SoundTest, AFullQueueWithAStalledPlayerReportsTheEngineStoppedAfterASecond) {
  ASSERT_EQ(open(1000), "");
  sim().player()->setStalled(true);
  EXPECT_EQ(write(Silence(10)), "");
  EXPECT_EQ(write(Silence(10)), "");
  // The stall time counts from the write that took the last slot, and refused writes do not
  // restart it. At 0.999 s the queue is merely full; at 1.0 s the inclusive limit is reached.
  sim().advance(0.999);
  EXPECT_EQ(write(Silence(10)), "audio: the queue is full");
  sim().advance(0.001);
  EXPECT_EQ(write(Silence(10)), "audio: the engine stopped");
  // The player comes back: the queue drains and writes go through again.
  sim().player()->setStalled(false);
  sim().advance(1);
  EXPECT_EQ(write(Silence(10)), "");
}

TEST_F(SoundTest, ASystemStopHoldsUntilTheNextOpen) {
  ASSERT_EQ(open(48000), "");
  sim().engine()->systemStop();
  // A write checks the engine before the room, so this refusal takes no slot. Writing does not
  // restart the engine; open does.
  EXPECT_EQ(write(Silence(1)), "audio: the engine stopped");
  EXPECT_EQ(write(Silence(1)), "audio: the engine stopped");
  ASSERT_EQ(open(48000), "");
  EXPECT_EQ(write(Silence(1)), "");
}

TEST_F(SoundTest, FailuresOfOpen) {
  // An unrepresentable rate, after the session was switched and activated.
  for (int64_t rate : {int64_t{0}, int64_t{-44100}, int64_t{1} << 40}) {
    // Open returns here before it stores a format or a room, so the write after the loop still
    // finds the stream closed.
    EXPECT_EQ(open(rate), "audio: no such format") << rate;
    EXPECT_EQ(sim().session().category(), kAudioCategoryAmbient);
    EXPECT_TRUE(sim().session().active());
  }
  EXPECT_EQ(write(Silence(1)), "audio: closed");

  sim().session().failCategory = "The category is not allowed.";
  // The loop left the category at ambient, which open would not touch. It has to be solo ambient
  // again for the failing setter to be reached.
  sim().session().presetCategory(kAudioCategorySoloAmbient);
  EXPECT_EQ(open(48000), "audio: The category is not allowed.");
  sim().session().failCategory.reset();
  sim().session().failActivation = "Session activation failed.";
  EXPECT_EQ(open(48000), "audio: Session activation failed.");
  sim().session().failActivation.reset();

  // Failing at the engine's start leaves the stream half open: writes pass
  // the closed check and meet the stopped engine.
  sim().engine()->failStart = "The engine could not start.";
  EXPECT_EQ(open(48000), "audio: The engine could not start.");
  EXPECT_EQ(write(Silence(1)), "audio: the engine stopped");
}

// A platform with no sound output: opening answers its reason, and nothing
// is written.
TEST_F(SoundTest, WithoutASoundOutputOpenAnswersTheReason) {
  Sound unavailable(std::make_shared<UnavailableAudio>("no sound server (refused)"));
  EXPECT_EQ(unavailable.open({.rate = 48000}).error, "audio: no sound server (refused)");
  EXPECT_EQ(unavailable.write({.samples = Silence(1)}).error, "audio: closed");
}

TEST_F(SoundTest, ARefusedBufferIsReported) {
  ASSERT_EQ(open(48000), "");
  // The buffer is requested before a slot is taken, so a refusal leaves the room's count
  // unchanged.
  sim().refuseBuffers = true;
  EXPECT_EQ(write(Silence(4)), "audio: no buffer for the block");
  EXPECT_EQ(sim().player()->scheduledCount(), 0);
}

TEST_F(SoundTest, ReopeningAttachesOnceAndReconnectsOnlyForANewRate) {
  ASSERT_EQ(open(48000), "");
  sound().close();
  // Close keeps the attachment and the connection, so reopening at 48000 matches the stored format
  // and skips both steps. The later 22050 differs and connects again.
  ASSERT_EQ(open(48000), "");
  EXPECT_EQ(write(Frames({{0.5f, 0.5f}})), "");
  sim().advance(1);
  EXPECT_EQ(sim().player()->playedLeft(), (std::vector<float>{0.5f}));
  EXPECT_EQ(sim().engine()->attachments(), 1);
  EXPECT_EQ(sim().engine()->connections().size(), 1u);
  ASSERT_EQ(open(22050), "");
  EXPECT_EQ(sim().engine()->attachments(), 1);
  EXPECT_EQ(sim().engine()->connections(), (std::vector<AudioFormat>{{48000, 2}, {22050, 2}}));
}

TEST_F(SoundTest, BlocksQueuedBeforeAReopenFreeTheirOwnRoom) {
  ASSERT_EQ(open(1000), "");
  EXPECT_EQ(write(Silence(100)), "");
  EXPECT_EQ(write(Silence(100)), "");
  ASSERT_EQ(open(1000), "");  // a new room of 2; the old blocks still queued
  EXPECT_EQ(write(Silence(100)), "");
  EXPECT_EQ(write(Silence(100)), "");
  // Each block lasts 0.1 s. The first two completions give back to the old room, so the new one
  // still has 0 free with 2 blocks waiting. The third, at 0.3 s, frees the first new slot.
  sim().advance(0.2);  // the two old blocks finish
  EXPECT_EQ(sim().player()->queued(), 2u);
  EXPECT_EQ(write(Silence(100)), "audio: the queue is full");
  sim().advance(0.1);
  EXPECT_EQ(write(Silence(100)), "");
}

// Through the call table: the three calls reach the shared sound.
TEST_F(HostFixture, AudioCallsReachTheSound) {
  auto errorOf = [](const std::optional<Bytes>& reply) {
    EXPECT_TRUE(reply.has_value());
    WireReader r(*reply);
    return r.string();
  };
  EXPECT_EQ(errorOf(call(69, [](WireWriter& w) { w.bytes(Silence(1)); })), "audio: closed");
  EXPECT_EQ(errorOf(call(68,
                         [](WireWriter& w) {
                           w.int64(48000);
                           w.int64(0);
                         })),
            "");
  EXPECT_EQ(errorOf(call(69, [](WireWriter& w) { w.bytes(Frames({{1.0f, -1.0f}})); })), "");
  EXPECT_EQ(app->audio().player()->scheduledCount(), 1);
  EXPECT_EQ(call({70}), Bytes{});
  EXPECT_EQ(errorOf(call(69, [](WireWriter& w) { w.bytes(Silence(1)); })), "audio: closed");
  EXPECT_EQ(errorOf(call({68})), "audio: no such format");  // rate 0
}

}  // namespace
}  // namespace KivoHost
