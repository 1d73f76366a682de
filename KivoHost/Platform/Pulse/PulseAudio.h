// The audio system over a real sound server, through PulseAudio's simple
// API: each started engine opens one playback stream in the format its
// player is connected with, and a thread of its own writes the player's
// buffers to it, interleaved, then runs their completions.
#pragma once

#include <memory>
#include <optional>

#include "KivoHost/Platform/Audio.h"

namespace KivoHost {

class PulseAudio : public AudioSystem {
 public:
  PulseAudio();
  ~PulseAudio() override;

  // Installs this system when a sound server answers; otherwise installs
  // an output that fails every attempt to sound with "no sound server (…)"
  // (UnavailableAudio) and writes one log line that says why.
  // Returns what it installed. The log must be installed first.
  static std::shared_ptr<AudioSystem> installOrUnavailable();

  AudioSession& sharedSession() override;
  std::shared_ptr<AudioEngine> makeEngine() override;
  std::shared_ptr<AudioPlayerNode> makePlayer() override;
  std::optional<AudioFormat> makeFormat(double sampleRate, uint32_t channels) override;
  std::shared_ptr<AudioPCMBuffer> makeBuffer(const AudioFormat& format,
                                             uint64_t frameCapacity) override;
  double now() const override;

 private:
  class Session;
  std::unique_ptr<Session> session_;
};

}  // namespace KivoHost
