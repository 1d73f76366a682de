/*
 * Checks the fallback taken when no sound server can be reached, and the limits on formats and
 * buffer sizes. Neither test needs a running server: one points the client at a socket that does
 * not exist, the other calls only functions that check numbers.
 */
#include "KivoHost/Platform/Pulse/PulseAudio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "KivoHost/Platform/LogRecorder.h"
#include "KivoHost/Platform/UnavailableAudio.h"

namespace KivoHost {
namespace {

// No sound server at this address: an output that refuses to sound is
// installed, with the reason, said once.
TEST(PulseAudioTest, WithoutASoundServerEverySoundFailsWithOneLogLine) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/kivo-test-server", 1);
  LogRecorder::install();
  // Cleared after installing, so that the count below covers just this test.
  LogRecorder::clear();
  auto installed = PulseAudio::installOrUnavailable();
  auto unavailable = std::dynamic_pointer_cast<UnavailableAudio>(installed);
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(AudioSystem::shared(), installed);
  // rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(unavailable->reason().rfind("no sound server (", 0), 0u)
      << unavailable->reason();
  EXPECT_EQ(installed->makeEngine()->start(), unavailable->reason());
  EXPECT_FALSE(installed->makeEngine()->isRunning());
  EXPECT_EQ(installed->sharedSession().setActive(true), unavailable->reason());
  auto lines = LogRecorder::lines();
  // Still one line after the failed start() and setActive(): those return the reason without
  // logging it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, "audio");
  EXPECT_EQ(lines[0].text, "audio: " + unavailable->reason() + "; nothing can be played");
}

TEST(PulseAudioTest, FormatsTheServerCanCarry) {
  PulseAudio pulse;
  const struct {
    double rate;
    bool ok;
  } cases[] = {{48000, true}, {8000, true},     {1, true},    {0, false},
               {-1, false},   {44100.5, false}, {1e12, false}};
  for (const auto& c : cases) EXPECT_EQ(pulse.makeFormat(c.rate, 2).has_value(), c.ok) << c.rate;
  // 2^32 frames is one more than a 32-bit count can hold.
  EXPECT_EQ(pulse.makeBuffer({48000, 2}, uint64_t{1} << 32), nullptr);
}

}  // namespace
}  // namespace KivoHost
