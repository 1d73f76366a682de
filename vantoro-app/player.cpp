#include "vantoro-app/player.h"

#include <utility>

#include "vantoro-app/settings.h"

namespace vantoro {

Player::Player(std::shared_ptr<FullscreenEffects> effects) : fx_(std::move(effects)) {}

void Player::SetFullscreen(const kivo::CallContext& ctx, bool on) {
  // The whole request is queued under the lock: two concurrent requests
  // then reach the platform in the order of their generations, and the
  // newest one's state is the one that stays.
  std::lock_guard<std::mutex> lock(mu);
  const int64_t g = ++gen;
  fx_->setBarsHidden(on);
  fx_->setBackground(ctx, on ? std::string("#000000") : std::string(kBackground));
  if (on) {
    fx_->setOrientations(kivo::OrientationLandscapeLeft | kivo::OrientationLandscapeRight);
    return;
  }
  fx_->setOrientations(kivo::OrientationPortrait);
  fx_->after(kUnlockDelay, [self = weak_from_this(), g] {
    if (auto p = self.lock()) p->unlock(g);
  });
}

void Player::unlock(int64_t g) {
  // Compared and queued under one lock: a request that arrives meanwhile
  // queues its own orientation after this one, never before it.
  std::lock_guard<std::mutex> lock(mu);
  if (gen != g) return;
  if (unlockChecked) unlockChecked();
  fx_->setOrientations(0);
}

int64_t Player::generation() {
  std::lock_guard<std::mutex> lock(mu);
  return gen;
}

}  // namespace vantoro
