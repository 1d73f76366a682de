/*
 * Stands in for an audio system where no sound can be played: starting an engine, setting a
 * category or activating the session returns the stored reason. Formats, buffers and the clock
 * work normally, so callers get as far as the first of those calls. Players keep the completions
 * of scheduled buffers until stop is called.
 */
#include "KivoHost/Platform/UnavailableAudio.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace KivoHost {

namespace {

class Engine : public AudioEngine {
 public:
  explicit Engine(std::string reason) : reason_(std::move(reason)) {}
  void attach(const std::shared_ptr<AudioPlayerNode>&) override {}
  void connectToMainMixer(const std::shared_ptr<AudioPlayerNode>&, const AudioFormat&) override {}
  AudioFailure start() override { return reason_; }
  void stop() override {}
  bool isRunning() const override { return false; }

 private:
  std::string reason_;
};

class Player : public AudioPlayerNode {
 public:
  void scheduleBuffer(std::shared_ptr<const AudioPCMBuffer>,
                      std::function<void()> completion) override {
    // The completion is held whether or not play is called; an empty one is dropped, since calling
    // it in stop would throw.
    std::lock_guard<std::mutex> lock(mu_);
    if (completion) waiting_.push_back(std::move(completion));
  }
  void play() override {}
  void stop() override {
    // The callbacks are swapped out and run after the lock is released, because the mutex is not
    // recursive and a callback may schedule another buffer or call stop. A completion added
    // meanwhile waits for the next stop.
    std::vector<std::function<void()>> flushed;
    {
      std::lock_guard<std::mutex> lock(mu_);
      flushed.swap(waiting_);
    }
    for (auto& f : flushed) f();
  }

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace

class UnavailableAudio::Session : public AudioSession {
 public:
  explicit Session(std::string reason) : reason_(std::move(reason)) {}
  std::string category() const override { return kAudioCategorySoloAmbient; }
  AudioFailure setCategory(const std::string&) override { return reason_; }
  AudioFailure setActive(bool active) override {
    if (!active) return std::nullopt;  // nothing to let go of
    return reason_;
  }

 private:
  std::string reason_;
};

UnavailableAudio::UnavailableAudio(std::string reason)
    : reason_(std::move(reason)), session_(std::make_unique<Session>(reason_)) {}
// Defined here because the unique_ptr needs the complete Session type to delete it.
UnavailableAudio::~UnavailableAudio() = default;

AudioSession& UnavailableAudio::sharedSession() { return *session_; }
std::shared_ptr<AudioEngine> UnavailableAudio::makeEngine() {
  return std::make_shared<Engine>(reason_);
}
std::shared_ptr<AudioPlayerNode> UnavailableAudio::makePlayer() {
  return std::make_shared<Player>();
}

std::optional<AudioFormat> UnavailableAudio::makeFormat(double sampleRate, uint32_t channels) {
  if (!std::isfinite(sampleRate) || sampleRate <= 0 || channels == 0) return std::nullopt;
  return AudioFormat{sampleRate, channels};
}

std::shared_ptr<AudioPCMBuffer> UnavailableAudio::makeBuffer(const AudioFormat& format,
                                                             uint64_t frameCapacity) {
  // The capacity is checked before it is narrowed to 32 bits; 4294967296 would otherwise turn into
  // 0.
  if (frameCapacity == 0 || frameCapacity > std::numeric_limits<uint32_t>::max())
    return nullptr;
  return std::make_shared<AudioPCMBuffer>(format, static_cast<uint32_t>(frameCapacity));
}

double UnavailableAudio::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace KivoHost
