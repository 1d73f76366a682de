/*
 * Plays PCM buffers through a PulseAudio stream. The host queues buffers on a player; a started
 * engine runs a worker thread that takes them one at a time, writes them to the stream and then
 * runs their completions. The player's mutex guards the queue between the two threads, while the
 * engine's quit_ and running_ flags are atomics. A player must be attached and connected with a
 * format before the engine starts. Whether this system or a failing substitute gets installed is
 * settled by first probing for a server.
 */
#include "KivoHost/Platform/Pulse/PulseAudio.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/UnavailableAudio.h"

namespace KivoHost {

namespace {

// The narrowing casts rely on the ranges that makeFormat checks before it calls this.
pa_sample_spec specOf(const AudioFormat& f) {
  pa_sample_spec s{};
  s.format = PA_SAMPLE_FLOAT32NE;
  s.rate = static_cast<uint32_t>(f.sampleRate);
  s.channels = static_cast<uint8_t>(f.channels);
  return s;
}

// A buffer queue filled by the host and drained by the engine's worker; mu_ guards both queue_ and
// playing_.
class Player : public AudioPlayerNode {
 public:
  struct Entry {
    std::shared_ptr<const AudioPCMBuffer> buffer;
    std::function<void()> completion;
  };

  void scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                      std::function<void()> completion) override {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back({std::move(buffer), std::move(completion)});
    cv_.notify_all();
  }
  void play() override {
    std::lock_guard<std::mutex> lock(mu_);
    playing_ = true;
    cv_.notify_all();
  }
  // Completions of the flushed buffers run on the caller's thread after the lock is released, so
  // one may schedule another buffer without deadlock. A buffer the worker has already taken is not
  // among them; the worker completes it.
  void stop() override {
    std::deque<Entry> flushed;
    {
      std::lock_guard<std::mutex> lock(mu_);
      playing_ = false;
      flushed.swap(queue_);
    }
    for (auto& e : flushed)
      if (e.completion) e.completion();
  }

  // The next buffer to play, or none once `quit` is set.
  std::optional<Entry> next(const std::atomic<bool>& quit) {
    std::unique_lock<std::mutex> lock(mu_);
    // Buffers scheduled before play() wait here until playing_ is set. Quitting wins over buffers
    // still queued, which stay in the queue.
    cv_.wait(lock, [&] { return quit.load() || (playing_ && !queue_.empty()); });
    if (quit) return std::nullopt;
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    return e;
  }
  // Taking the mutex matters. The engine sets quit_ without it, and a worker that has just tested
  // quit_ holds it until it sleeps, so the wake-up cannot slip in between and be lost.
  void wake() {
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Entry> queue_;
  bool playing_ = false;
};

// Owns the stream and the worker thread; both are made in start() and released in stop(), which
// the destructor also calls.
class Engine : public AudioEngine {
 public:
  ~Engine() override { stop(); }

  void attach(const std::shared_ptr<AudioPlayerNode>& player) override {
    // A node of another kind leaves player_ null, which start() reports as a failure.
    player_ = std::dynamic_pointer_cast<Player>(player);
  }
  void connectToMainMixer(const std::shared_ptr<AudioPlayerNode>&,
                          const AudioFormat& format) override {
    // The open stream keeps its old format; the flag makes the next start() reopen it even while
    // the engine is running.
    if (format_ != format) reconnect_ = true;
    format_ = format;
  }
  AudioFailure start() override {
    if (running_ && !reconnect_) return std::nullopt;
    // Also clears up after a failed write, which ends running_ but leaves the thread and the
    // stream in place.
    stop();
    if (!player_ || !format_) return "The engine has no connected player.";
    pa_sample_spec spec = specOf(*format_);
    int err = 0;
    stream_ = pa_simple_new(nullptr, "kivo", PA_STREAM_PLAYBACK, nullptr, "sound", &spec, nullptr,
                            nullptr, &err);
    if (!stream_) return std::string(pa_strerror(err));
    reconnect_ = false;
    // Both flags are set before the thread exists, because run() reads them from its first pass.
    quit_ = false;
    running_ = true;
    worker_ = std::thread([this] { run(); });
    return std::nullopt;
  }
  void stop() override {
    if (worker_.joinable()) {
      quit_ = true;
      player_->wake();
      // The worker writes to stream_, so it must have ended before the stream is freed. The join
      // waits for a write and completion in progress, so stop() must come from another thread than
      // the worker's.
      worker_.join();
    }
    if (stream_) {
      // Drops audio the server has buffered but not yet played, so the sound ends now.
      pa_simple_flush(stream_, nullptr);
      pa_simple_free(stream_);
      stream_ = nullptr;
    }
    running_ = false;
  }
  bool isRunning() const override { return running_; }

 private:
  void run() {
    std::vector<float> frames;
    while (auto e = player_->next(quit_)) {
      const auto& b = *e->buffer;
      const auto& planes = b.floatChannelData();
      frames.resize(static_cast<size_t>(b.frameLength()) * 2);
      for (uint32_t i = 0; i < b.frameLength(); ++i) {
        frames[2 * i] = planes[0][i];
        frames[2 * i + 1] = planes[1][i];
      }
      int err = 0;
      // A server that goes away stops the engine, as the system would.
      if (running_ &&
          pa_simple_write(stream_, frames.data(), frames.size() * sizeof(float), &err) < 0)
        running_ = false;
      // Runs once the write has returned, which can be before the sound is heard. After a failed
      // write, later buffers are not written but still complete, so nobody waits for them in vain.
      if (e->completion) e->completion();
    }
  }

  std::shared_ptr<Player> player_;
  std::optional<AudioFormat> format_;
  bool reconnect_ = false;
  pa_simple* stream_ = nullptr;
  std::thread worker_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> running_{false};
};

}  // namespace

// Linux has no audio session: the category and activation are kept for the
// host to read back, and nothing else depends on them.
class PulseAudio::Session : public AudioSession {
 public:
  std::string category() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return category_;
  }
  AudioFailure setCategory(const std::string& c) override {
    std::lock_guard<std::mutex> lock(mu_);
    category_ = c;
    return std::nullopt;
  }
  AudioFailure setActive(bool) override { return std::nullopt; }

 private:
  mutable std::mutex mu_;
  std::string category_ = kAudioCategorySoloAmbient;
};

PulseAudio::PulseAudio() : session_(std::make_unique<Session>()) {}
PulseAudio::~PulseAudio() = default;

namespace {

// Whether a sound server answers, and why not when none does. Asked without
// starting one: a program that finds no server plays into the model rather
// than leave a daemon of its own behind.
bool serverAnswers(std::string* why) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "kivo");
  bool up = false;
  if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    // Each pass looks at the state and then blocks for the next event, until the context is ready
    // or has failed.
    for (;;) {
      pa_context_state_t st = pa_context_get_state(ctx);
      if (st == PA_CONTEXT_READY) {
        up = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(st)) break;
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
  }
  // The error is read from the context, so this comes before the context is released.
  if (!up) *why = pa_strerror(pa_context_errno(ctx));
  pa_context_disconnect(ctx);
  pa_context_unref(ctx);
  pa_mainloop_free(loop);
  return up;
}

}  // namespace

std::shared_ptr<AudioSystem> PulseAudio::installOrUnavailable() {
  std::string why;
  std::shared_ptr<AudioSystem> system;
  if (serverAnswers(&why)) {
    system = std::make_shared<PulseAudio>();
  } else {
    std::string reason = "no sound server (" + why + ")";
    UnifiedLog::make("kivo", "audio")
        ->log(LogLevel::Error, "audio: " + reason + "; nothing can be played");
    system = std::make_shared<UnavailableAudio>(std::move(reason));
  }
  AudioSystem::install(system);
  return system;
}

AudioSession& PulseAudio::sharedSession() { return *session_; }
std::shared_ptr<AudioEngine> PulseAudio::makeEngine() { return std::make_shared<Engine>(); }
std::shared_ptr<AudioPlayerNode> PulseAudio::makePlayer() { return std::make_shared<Player>(); }

std::optional<AudioFormat> PulseAudio::makeFormat(double sampleRate, uint32_t channels) {
  // The range is checked before the cast, since converting a double that does not fit uint32_t is
  // undefined. A fractional rate fails the floor test: 44100.5 becomes 44100 and differs.
  // PulseAudio's own limits are applied afterwards.
  if (!std::isfinite(sampleRate) || sampleRate < 1 ||
      sampleRate > std::numeric_limits<uint32_t>::max() || sampleRate != std::floor(sampleRate) ||
      channels == 0 || channels > PA_CHANNELS_MAX)
    return std::nullopt;
  AudioFormat f{sampleRate, channels};
  pa_sample_spec spec = specOf(f);
  if (!pa_sample_spec_valid(&spec)) return std::nullopt;
  return f;
}

std::shared_ptr<AudioPCMBuffer> PulseAudio::makeBuffer(const AudioFormat& format,
                                                       uint64_t frameCapacity) {
  // The capacity is narrowed to 32 bits below; 4294967296 would turn into 0 there, so it is
  // refused.
  if (frameCapacity == 0 || frameCapacity > std::numeric_limits<uint32_t>::max()) return nullptr;
  return std::make_shared<AudioPCMBuffer>(format, static_cast<uint32_t>(frameCapacity));
}

double PulseAudio::now() const {
  // A steady clock does not jump when the wall time is set; only differences between two readings
  // mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace KivoHost
