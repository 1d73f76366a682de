// The platform's audio output: the application's audio session, an engine
// with a main mixer, a buffer player node, stream formats and PCM buffers.
// Only what the host's sound output relies on.
//
// The process has one installed audio system; a program entry or a test
// fixture installs it (the headless model's SimApplication installs a fresh
// SimAudio). Asking before one is installed is a fatal error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KivoHost {

// The session categories the host tells apart; any other stays as it is.
inline constexpr char kAudioCategorySoloAmbient[] = "AVAudioSessionCategorySoloAmbient";
inline constexpr char kAudioCategoryAmbient[] = "AVAudioSessionCategoryAmbient";
inline constexpr char kAudioCategoryPlayback[] = "AVAudioSessionCategoryPlayback";

// A failed platform operation: its localized description.
using AudioFailure = std::optional<std::string>;

class AudioSession {
 public:
  virtual ~AudioSession() = default;
  virtual std::string category() const = 0;
  virtual AudioFailure setCategory(const std::string& category) = 0;
  virtual AudioFailure setActive(bool active) = 0;
};

// 32-bit float samples, one plane a channel.
struct AudioFormat {
  double sampleRate = 0;
  uint32_t channels = 0;
  bool operator==(const AudioFormat&) const = default;
};

class AudioPCMBuffer {
 public:
  AudioPCMBuffer(AudioFormat format, uint32_t capacity)
      : format_(format),
        capacity_(capacity),
        planes_(format.channels, std::vector<float>(capacity)) {}

  const AudioFormat& format() const { return format_; }
  uint32_t frameCapacity() const { return capacity_; }
  uint32_t frameLength() const { return length_; }
  void setFrameLength(uint32_t n) { length_ = n <= capacity_ ? n : capacity_; }
  // One plane of frameCapacity samples a channel.
  std::vector<std::vector<float>>& floatChannelData() { return planes_; }
  const std::vector<std::vector<float>>& floatChannelData() const { return planes_; }

 private:
  AudioFormat format_;
  uint32_t capacity_;
  uint32_t length_ = 0;
  std::vector<std::vector<float>> planes_;
};

class AudioPlayerNode {
 public:
  virtual ~AudioPlayerNode() = default;
  // `completion` runs on a thread of the engine's choosing once the buffer
  // has played, or when stop flushes it.
  virtual void scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                              std::function<void()> completion) = 0;
  virtual void play() = 0;
  // Flushes every scheduled buffer (their completions run).
  virtual void stop() = 0;
};

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  virtual void attach(const std::shared_ptr<AudioPlayerNode>& player) = 0;
  // Connects the player to the main mixer node with `format`; connecting
  // again replaces the earlier connection.
  virtual void connectToMainMixer(const std::shared_ptr<AudioPlayerNode>& player,
                                  const AudioFormat& format) = 0;
  virtual AudioFailure start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  virtual AudioSession& sharedSession() = 0;
  virtual std::shared_ptr<AudioEngine> makeEngine() = 0;
  virtual std::shared_ptr<AudioPlayerNode> makePlayer() = 0;
  // None when the platform cannot represent the format.
  virtual std::optional<AudioFormat> makeFormat(double sampleRate, uint32_t channels) = 0;
  // None when the platform refuses the buffer. The capacity is a 64-bit
  // count so that no caller truncates it on the way in.
  virtual std::shared_ptr<AudioPCMBuffer> makeBuffer(const AudioFormat& format,
                                                     uint64_t frameCapacity) = 0;
  // The host clock, in seconds (virtual in the headless model).
  virtual double now() const = 0;

  // The installed system; fatal ("kivo: no audio system is installed")
  // before one is installed.
  static std::shared_ptr<AudioSystem> shared();
  static void install(std::shared_ptr<AudioSystem> system);
};

}  // namespace KivoHost
