// The product's main function, apart from the program's registration of
// it, so that tests run the very same start-up with effects of their own.
#pragma once

#include <memory>

#include "kivo/base/error.h"
#include "vantoro-app/player.h"

namespace vantoro {

// Binds a Player over effects (the application's own when null), creates
// the window once the application is ready and runs the application;
// returns Run's error. retryDelay times the splash page's retries (a
// sleeping task when empty).
kivo::Error Main(std::shared_ptr<FullscreenEffects> effects = nullptr, DelayFunc retryDelay = {});

}  // namespace vantoro
