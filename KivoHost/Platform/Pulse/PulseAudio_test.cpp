#include "KivoHost/Platform/Pulse/PulseAudio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "KivoHost/Platform/Sim/SimAudio.h"
#include "KivoHost/Platform/Sim/SimLog.h"

namespace KivoHost {
namespace {

// No sound server at this address: the model takes over, and says so once.
TEST(PulseAudioTest, WithoutASoundServerTheModelIsInstalledWithOneLogLine) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/kivo-test-server", 1);
  SimLog::install();
  SimLog::clear();
  auto installed = PulseAudio::installOrModel();
  EXPECT_NE(std::dynamic_pointer_cast<SimAudio>(installed), nullptr);
  EXPECT_EQ(AudioSystem::shared(), installed);
  auto lines = SimLog::entries();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, "audio");
  EXPECT_EQ(lines[0].text.rfind("audio: no sound server (", 0), 0u) << lines[0].text;
  EXPECT_NE(lines[0].text.find("); sound plays into the headless model"), std::string::npos);
}

TEST(PulseAudioTest, FormatsTheServerCanCarry) {
  PulseAudio pulse;
  const struct {
    double rate;
    bool ok;
  } cases[] = {{48000, true}, {8000, true},     {1, true},    {0, false},
               {-1, false},   {44100.5, false}, {1e12, false}};
  for (const auto& c : cases) EXPECT_EQ(pulse.makeFormat(c.rate, 2).has_value(), c.ok) << c.rate;
  EXPECT_EQ(pulse.makeBuffer({48000, 2}, uint64_t{1} << 32), nullptr);
}

}  // namespace
}  // namespace KivoHost
