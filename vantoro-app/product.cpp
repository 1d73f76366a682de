#include "vantoro-app/product.h"

#include "kivo/base/fatal.h"
#include "kivo/embedded/vantoro_files.h"
#include "kivo/frontend.h"
#include "kivo/kivo.h"
#include "vantoro-app/settings.h"
#include "vantoro-app/window.h"

namespace vantoro {

namespace {

// The splash frontend is the private scheme's root from the start, before
// any window asks for it.
const bool frontendSet = [] {
  kivo::Result<kivo::FSPtr> files = kivo::Sub(kivo::embedded::vantoro_files(), "kivo_frontend");
  if (!files.ok()) kivo::Fatal(files.error().text());
  kivo::SetFrontend(*files);
  return true;
}();

}  // namespace

kivo::Error Main(std::shared_ptr<FullscreenEffects> effects, DelayFunc retryDelay) {
  (void)frontendSet;
  kivo::Bind(std::make_shared<Player>(effects ? std::move(effects) : AppEffects()));
  kivo::App.WhenReady([retryDelay] { OpenMainWindow(WebAddress(), retryDelay); });
  return kivo::App.Run();
}

}  // namespace vantoro
