// Player: the native object pages call to switch full screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kivo/bind.h"
#include "kivo/modules.h"

namespace vantoro {

// The platform changes a full-screen switch makes. Each one only queues
// its work for the core's main thread (none blocks), so Player may make
// them while it holds its lock and they then reach the platform in the
// order of the requests.
class FullscreenEffects {
 public:
  virtual ~FullscreenEffects() = default;
  virtual void setBarsHidden(bool hidden) = 0;
  // The calling window's background; no window, nothing.
  virtual void setBackground(const kivo::CallContext& ctx, const std::string& color) = 0;
  virtual void setOrientations(kivo::Orientation allowed) = 0;
  // Runs fn on a background task once delay has passed.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
};

// How long the portrait lock of leaving full screen holds before every
// orientation is allowed again.
inline constexpr std::chrono::milliseconds kUnlockDelay{1200};

class Player : public std::enable_shared_from_this<Player> {
 public:
  explicit Player(std::shared_ptr<FullscreenEffects> effects);

  // Entering: bars hidden, a black background, landscape only. Leaving:
  // bars shown, the normal background, portrait at once and every
  // orientation after kUnlockDelay, unless a newer request came meanwhile.
  void SetFullscreen(const kivo::CallContext& ctx, bool on);

  // The number of requests so far.
  int64_t generation();

  // Runs between the delayed unlock's generation check and its change, with
  // the lock held; tests use it to race a new request against the unlock.
  std::function<void()> unlockChecked;

 private:
  void unlock(int64_t g);

  std::shared_ptr<FullscreenEffects> fx_;
  std::mutex mu;
  int64_t gen = 0;
};

// Runs fn on a background task once delay has passed.
using DelayFunc = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

// The effects of the running application: system bars, the calling window
// and the orientation through the core's modules. The delay sleeps on a
// task unless delay says otherwise (a test's virtual clock).
std::shared_ptr<FullscreenEffects> AppEffects(DelayFunc delay = {});

KIVO_SERVICE(Player, KIVO_DOC("The video player's full-screen mode."),
             KIVO_METHOD(SetFullscreen, "on",
                         "Hides the system bars, darkens the window and turns to landscape "
                         "while on; back to portrait when off."));

}  // namespace vantoro
