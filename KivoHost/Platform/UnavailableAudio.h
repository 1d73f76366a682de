// The audio system of a platform that has no sound output to play to: every
// attempt to sound fails with the reason it was made with ("no sound server
// (…)"), so the host answers the core's audio calls with that error.
// Formats and buffers are plain data and are made as usual; nothing is ever
// played, and a buffer scheduled anyway completes only when its player stops.
#pragma once

#include <string>

#include "KivoHost/Platform/Audio.h"

namespace KivoHost {

class UnavailableAudio : public AudioSystem {
 public:
  explicit UnavailableAudio(std::string reason);
  ~UnavailableAudio() override;

  const std::string& reason() const { return reason_; }

  AudioSession& sharedSession() override;
  std::shared_ptr<AudioEngine> makeEngine() override;
  std::shared_ptr<AudioPlayerNode> makePlayer() override;
  std::optional<AudioFormat> makeFormat(double sampleRate, uint32_t channels) override;
  std::shared_ptr<AudioPCMBuffer> makeBuffer(const AudioFormat& format,
                                             uint64_t frameCapacity) override;
  double now() const override;

 private:
  class Session;
  std::string reason_;
  std::unique_ptr<Session> session_;
};

}  // namespace KivoHost
