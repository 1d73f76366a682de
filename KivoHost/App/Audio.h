// The host's PCM output: one stereo stream that a caller opens at a rate of
// its choosing, writes blocks of interleaved float frames to, and closes.
//
// The three calls arrive on the main thread, which must never wait on the
// player: the blocks the player may hold are bounded, and a write that
// finds them all taken answers at once instead of waiting for one to
// finish ("audio: the queue is full", or "audio: the engine stopped" once
// the player has finished nothing for a second).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "KivoHost/Platform/Audio.h"
#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Replies.h"

namespace KivoHost {

class Sound {
 public:
  // The most blocks queued at once, whatever `ahead` asks for.
  static constexpr int kMaxBlocks = 32;
  // A full queue whose player finished nothing for this long has stopped.
  static constexpr double kStallSeconds = 1.0;

  explicit Sound(std::shared_ptr<AudioSystem> system);

  // Made on first use over the installed audio system.
  static Sound& shared();
  // Drops the shared object; for a fresh process state in tests.
  static void resetShared();

  // The blocks a stream opened with `ahead` may queue.
  static int blocksAhead(int64_t ahead);

  AudioOpenReply open(const AudioOpenCall& call);
  AudioWriteReply write(const AudioWriteCall& call);
  void close();

 private:
  // What the queued blocks leave free; shared with their completions, which
  // run on the engine's threads and touch nothing else.
  struct Room {
    std::mutex mu;
    int free = 0;
    double fullSince = 0;  // when the last free block was taken
  };

  std::shared_ptr<AudioSystem> system_;
  std::shared_ptr<AudioEngine> engine_;
  std::shared_ptr<AudioPlayerNode> player_;
  std::optional<AudioFormat> format_;
  std::shared_ptr<Room> room_;
  bool attached_ = false;
  std::optional<AudioFormat> connected_;  // the format the player is connected with
};

}  // namespace KivoHost
