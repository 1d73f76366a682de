/*
 * Simulates audio output with a clock that is moved by hand. Buffers wait in a player's queue
 * until SimAudio::advance() passes time to the players attached to running engines, which copy the
 * samples due into left and right recordings. Player state is guarded by a mutex, and completions
 * run on the calling thread after it is released. Failures set in advance are returned before
 * anything changes.
 */
#include "KivoHost/Platform/Sim/SimAudio.h"

#include <cmath>
#include <limits>

namespace KivoHost {

AudioFailure SimAudioSession::setCategory(const std::string& category) {
  if (failCategory) return failCategory;
  category_ = category;
  ++categoryChanges;
  return std::nullopt;
}

// A set failure also blocks deactivation, and the session keeps its former state.
AudioFailure SimAudioSession::setActive(bool active) {
  if (failActivation) return failActivation;
  active_ = active;
  return std::nullopt;
}

void SimAudioPlayerNode::scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                                        std::function<void()> completion) {
  std::lock_guard<std::mutex> lock(mu_);
  // The zero is the count of frames already played. Buffers may be queued before play(); they wait
  // until the player runs.
  queue_.push_back({std::move(buffer), std::move(completion), 0});
  ++scheduled_;
}

void SimAudioPlayerNode::play() {
  std::lock_guard<std::mutex> lock(mu_);
  playing_ = true;
}

// Completions also run for buffers dropped unheard or half played, so a completion does not prove
// that the sound was played. The queue is swapped out under the lock and the calls come after it,
// since a completion may schedule again and would otherwise deadlock on mu_.
void SimAudioPlayerNode::stop() {
  std::deque<Entry> flushed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    playing_ = false;
    flushed.swap(queue_);
  }
  for (auto& e : flushed)
    if (e.completion) e.completion();
}

// A stalled player still reports itself as playing but consumes nothing, so its completions do not
// come.
void SimAudioPlayerNode::setStalled(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  stalled_ = on;
}

bool SimAudioPlayerNode::playing() const {
  std::lock_guard<std::mutex> lock(mu_);
  return playing_;
}
size_t SimAudioPlayerNode::queued() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}
int SimAudioPlayerNode::scheduledCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return scheduled_;
}
std::vector<float> SimAudioPlayerNode::playedLeft() const {
  std::lock_guard<std::mutex> lock(mu_);
  return left_;
}
std::vector<float> SimAudioPlayerNode::playedRight() const {
  std::lock_guard<std::mutex> lock(mu_);
  return right_;
}

// Plays the given stretch of time, across buffers if need be. With three buffers of 4800 frames at
// 48000 Hz, 0.25 s finishes two and leaves the third with 2400 frames done for the next call to
// continue from.
void SimAudioPlayerNode::play(double seconds) {
  std::vector<std::function<void()>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!playing_ || stalled_) return;
    while (seconds > 0 && !queue_.empty()) {
      Entry& e = queue_.front();
      const auto& b = *e.buffer;
      uint32_t left = b.frameLength() - e.done;
      double rate = b.format().sampleRate;
      // The small addition makes up for rounding: 0.25 less 0.1 twice comes to just under 0.05 in
      // doubles, and a bare floor would give 2399 frames in place of 2400.
      auto n = static_cast<uint32_t>(std::min<double>(left, std::floor(seconds * rate + 1e-9)));
      const auto& planes = b.floatChannelData();
      for (uint32_t i = e.done; i < e.done + n; ++i) {
        left_.push_back(planes.size() > 0 ? planes[0][i] : 0);
        // A mono buffer records silence on the right, so both recordings stay equally long.
        right_.push_back(planes.size() > 1 ? planes[1][i] : 0);
      }
      e.done += n;
      seconds -= n / rate;
      if (e.done < b.frameLength()) break;  // the clock ran out inside this buffer
      // Taken out before pop_front(), which destroys the entry that e refers to.
      finished.push_back(std::move(e.completion));
      queue_.pop_front();
    }
  }
  for (auto& f : finished)
    if (f) f();
}

void SimAudioEngine::attach(const std::shared_ptr<AudioPlayerNode>& player) {
  if (auto p = std::dynamic_pointer_cast<SimAudioPlayerNode>(player)) attached_.push_back(p);
}

// Only the format is kept; which player was connected has no effect on what is heard.
void SimAudioEngine::connectToMainMixer(const std::shared_ptr<AudioPlayerNode>&,
                                        const AudioFormat& format) {
  connections_.push_back(format);
}

// Only successful starts are counted, and a start while already running counts again.
AudioFailure SimAudioEngine::start() {
  if (failStart) return failStart;
  running_ = true;
  ++starts_;
  return std::nullopt;
}

std::shared_ptr<AudioEngine> SimAudio::makeEngine() {
  auto e = std::make_shared<SimAudioEngine>();
  std::lock_guard<std::mutex> lock(mu_);
  engines_.push_back(e);
  return e;
}

std::shared_ptr<AudioPlayerNode> SimAudio::makePlayer() {
  auto p = std::make_shared<SimAudioPlayerNode>();
  std::lock_guard<std::mutex> lock(mu_);
  players_.push_back(p);
  return p;
}

std::optional<AudioFormat> SimAudio::makeFormat(double sampleRate, uint32_t channels) {
  // The finite check is needed for NaN, which would pass both comparisons because they are false
  // for it.
  if (!std::isfinite(sampleRate) || sampleRate <= 0 || sampleRate > kMaxRate || channels == 0)
    return std::nullopt;
  return AudioFormat{sampleRate, channels};
}

std::shared_ptr<AudioPCMBuffer> SimAudio::makeBuffer(const AudioFormat& format,
                                                     uint64_t frameCapacity) {
  // The capacity is checked as 64 bits before the cast; 4294967296 frames would otherwise become
  // 0.
  if (refuseBuffers || frameCapacity == 0 || frameCapacity > std::numeric_limits<uint32_t>::max())
    return nullptr;
  return std::make_shared<AudioPCMBuffer>(format, static_cast<uint32_t>(frameCapacity));
}

double SimAudio::now() const {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}

// Players are collected under the lock but played after it, because their completions may call
// back into now() or makePlayer(), which take the same mutex. now() therefore already gives the
// new time inside a completion.
void SimAudio::advance(double seconds) {
  std::vector<std::shared_ptr<SimAudioPlayerNode>> players;
  {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += seconds;
    // A player plays while the engine it is attached to runs.
    for (auto& e : engines_)
      if (e->isRunning()) players.insert(players.end(), e->attached_.begin(), e->attached_.end());
  }
  for (auto& p : players) p->play(seconds);
}

std::shared_ptr<SimAudio> SimAudio::install() {
  auto s = std::make_shared<SimAudio>();
  AudioSystem::install(s);
  return s;
}

}  // namespace KivoHost
