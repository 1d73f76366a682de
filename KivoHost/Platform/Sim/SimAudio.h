// A headless audio system: the session keeps its category and activation,
// the engine its attachments and connections, and the player plays its
// scheduled buffers on a virtual clock that only advance moves, recording
// every sample it plays. Tests inject failures and stop the engine the way
// the system would (an interruption).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Audio.h"

namespace KivoHost {

class SimAudioSession : public AudioSession {
 public:
  std::string category() const override { return category_; }
  AudioFailure setCategory(const std::string& category) override;
  AudioFailure setActive(bool active) override;

  bool active() const { return active_; }
  // The app sets its own category (without counting as the host's change).
  void presetCategory(std::string c) { category_ = std::move(c); }
  std::optional<std::string> failCategory, failActivation;
  int categoryChanges = 0;

 private:
  std::string category_ = kAudioCategorySoloAmbient;
  bool active_ = false;
};

class SimAudioPlayerNode : public AudioPlayerNode {
 public:
  void scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                      std::function<void()> completion) override;
  void play() override;
  void stop() override;

  bool playing() const;
  size_t queued() const;  // buffers scheduled and not finished
  // Every sample played so far, a plane a channel.
  std::vector<float> playedLeft() const;
  std::vector<float> playedRight() const;
  int scheduledCount() const;

  // Plays for `seconds` at each buffer's own rate; completions run on the
  // calling thread. A stalled player plays nothing.
  void play(double seconds);
  void setStalled(bool on);

 private:
  struct Entry {
    std::shared_ptr<const AudioPCMBuffer> buffer;
    std::function<void()> completion;
    uint32_t done = 0;  // frames played
  };
  mutable std::mutex mu_;
  std::deque<Entry> queue_;
  bool playing_ = false;
  bool stalled_ = false;
  int scheduled_ = 0;
  std::vector<float> left_, right_;
};

class SimAudioEngine : public AudioEngine {
 public:
  void attach(const std::shared_ptr<AudioPlayerNode>& player) override;
  void connectToMainMixer(const std::shared_ptr<AudioPlayerNode>& player,
                          const AudioFormat& format) override;
  AudioFailure start() override;
  void stop() override { running_ = false; }
  bool isRunning() const override { return running_; }

  // The system stops the engine (an interruption, a route change).
  void systemStop() { running_ = false; }

  int attachments() const { return static_cast<int>(attached_.size()); }
  const std::vector<AudioFormat>& connections() const { return connections_; }
  int starts() const { return starts_; }
  std::optional<std::string> failStart;

 private:
  friend class SimAudio;
  bool running_ = false;
  std::vector<std::shared_ptr<SimAudioPlayerNode>> attached_;
  int starts_ = 0;
  std::vector<AudioFormat> connections_;
};

class SimAudio : public AudioSystem {
 public:
  // The widest rate the model represents.
  static constexpr double kMaxRate = 384000;

  AudioSession& sharedSession() override { return session_; }
  std::shared_ptr<AudioEngine> makeEngine() override;
  std::shared_ptr<AudioPlayerNode> makePlayer() override;
  std::optional<AudioFormat> makeFormat(double sampleRate, uint32_t channels) override;
  std::shared_ptr<AudioPCMBuffer> makeBuffer(const AudioFormat& format,
                                             uint64_t frameCapacity) override;
  double now() const override;

  // Moves the virtual clock; players of running engines play meanwhile.
  void advance(double seconds);

  SimAudioSession& session() { return session_; }
  // The engine and player made last (the host's sound makes one of each).
  std::shared_ptr<SimAudioEngine> engine() const {
    return engines_.empty() ? nullptr : engines_.back();
  }
  std::shared_ptr<SimAudioPlayerNode> player() const {
    return players_.empty() ? nullptr : players_.back();
  }
  bool refuseBuffers = false;

  // Installs a fresh model as the process's audio system and returns it.
  static std::shared_ptr<SimAudio> install();

 private:
  mutable std::mutex mu_;
  double now_ = 0;
  SimAudioSession session_;
  std::vector<std::shared_ptr<SimAudioEngine>> engines_;
  std::vector<std::shared_ptr<SimAudioPlayerNode>> players_;
};

}  // namespace KivoHost
