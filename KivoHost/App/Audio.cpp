#include "KivoHost/App/Audio.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace KivoHost {

namespace {

const char kClosed[] = "audio: closed";
const char kNoFormat[] = "audio: no such format";
const char kStopped[] = "audio: the engine stopped";
const char kFull[] = "audio: the queue is full";
const char kNoBuffer[] = "audio: no buffer for the block";

std::string failed(const std::string& description) { return "audio: " + description; }

std::unique_ptr<Sound>& sharedSlot() {
  static auto* s = new std::unique_ptr<Sound>();
  return *s;
}

}  // namespace

Sound::Sound(std::shared_ptr<AudioSystem> system)
    : system_(std::move(system)), engine_(system_->makeEngine()), player_(system_->makePlayer()) {}

Sound& Sound::shared() {
  auto& s = sharedSlot();
  if (!s) s = std::make_unique<Sound>(AudioSystem::shared());
  return *s;
}

void Sound::resetShared() { sharedSlot().reset(); }

int Sound::blocksAhead(int64_t ahead) {
  if (ahead < 20) return 2;
  return static_cast<int>(std::min<int64_t>(ahead / 10, kMaxBlocks));
}

AudioOpenReply Sound::open(const AudioOpenCall& c) {
  AudioSession& session = system_->sharedSession();
  if (session.category() == kAudioCategorySoloAmbient) {
    if (auto err = session.setCategory(kAudioCategoryAmbient)) return {failed(*err)};
  }
  if (auto err = session.setActive(true)) return {failed(*err)};
  auto format = system_->makeFormat(static_cast<double>(c.rate), 2);
  if (!format) return {kNoFormat};
  format_ = format;
  if (!attached_) {
    engine_->attach(player_);
    attached_ = true;
  }
  // A stream reopened at another rate is connected again: buffers in a
  // format the connection does not have would play at the wrong speed.
  if (connected_ != format_) {
    engine_->connectToMainMixer(player_, *format_);
    connected_ = format_;
  }
  auto room = std::make_shared<Room>();
  room->free = blocksAhead(c.ahead);
  room_ = std::move(room);
  if (auto err = engine_->start()) return {failed(*err)};
  player_->play();
  return {};
}

AudioWriteReply Sound::write(const AudioWriteCall& c) {
  if (!format_ || !room_) return {kClosed};
  const auto& bytes = c.samples;
  if (bytes.size() < 8) return {};
  // 64 bits all the way: a block too long for the platform is refused
  // by it, never cut short here.
  uint64_t frames = bytes.size() / 8;
  auto buffer = system_->makeBuffer(*format_, frames);
  if (!buffer || buffer->floatChannelData().size() < 2) return {kNoBuffer};
  auto& planes = buffer->floatChannelData();
  const uint8_t* p = bytes.data();
  for (uint64_t i = 0; i < frames; ++i, p += 8) {
    // The wire's bytes have no alignment: copy, never cast.
    std::memcpy(&planes[0][i], p, 4);
    std::memcpy(&planes[1][i], p + 4, 4);
  }
  buffer->setFrameLength(static_cast<uint32_t>(frames));
  if (!engine_->isRunning()) return {kStopped};
  std::shared_ptr<Room> room = room_;
  {
    std::lock_guard<std::mutex> lock(room->mu);
    if (room->free == 0) {
      if (system_->now() - room->fullSince >= kStallSeconds) return {kStopped};
      return {kFull};
    }
    if (--room->free == 0) room->fullSince = system_->now();
  }
  // The completion gives back to the room this block was taken from, not
  // to whatever a later open put in its place.
  player_->scheduleBuffer(std::move(buffer), [room] {
    std::lock_guard<std::mutex> lock(room->mu);
    ++room->free;
  });
  return {};
}

void Sound::close() {
  player_->stop();
  engine_->stop();
  room_.reset();
}

}  // namespace KivoHost
