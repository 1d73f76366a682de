#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KivoHost/App/Audio.h"
#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Sim/SimAudio.h"

namespace KivoHost {
namespace {

using testing::HostFixture;

// Completions arrive on the engine's own thread while the main thread keeps
// writing: every accepted block plays, and the room never lets more than
// its count wait.
TEST_F(HostFixture, BlocksFinishOnAnotherThreadWhileTheMainThreadWrites) {
  SimAudio& sim = app->audio();
  Sound& sound = Sound::shared();
  ASSERT_EQ(sound.open({.rate = 1000, .ahead = 30}).error, "");
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    while (!stop) sim.advance(0.004);
  });
  constexpr int kBlocks = 300;
  int accepted = 0, full = 0;
  while (accepted < kBlocks) {
    std::string err = sound.write({.samples = Bytes(4 * 8, 0)}).error;  // 4 ms a block
    if (err.empty()) {
      ++accepted;
      EXPECT_LE(sim.player()->queued(), 3u);
    } else {
      ASSERT_EQ(err, "audio: the queue is full");
      ++full;
      std::this_thread::yield();
    }
  }
  while (sim.player()->queued() > 0) std::this_thread::yield();
  stop = true;
  engine.join();
  EXPECT_EQ(sim.player()->playedLeft().size(), size_t{kBlocks} * 4);
  sound.close();
}

}  // namespace
}  // namespace KivoHost
