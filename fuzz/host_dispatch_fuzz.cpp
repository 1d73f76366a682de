// Feeds dispatchCall with messages cut from the input: each starts with a
// length byte, so one input is a short session of calls (create, show, embed,
// close...) on a headless pad with a main scene. Scene requests are granted
// and layout runs between calls, so the size reports and own scenes that the
// calls set off run too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Wire/Dispatch.h"

namespace {

using namespace KivoHost;

// One fresh headless process state per input, so that every crash
// reproduces from its input alone.
struct World {
  std::unique_ptr<SimApplication> app;
  World() {
    app = std::make_unique<SimApplication>(SimDevice{.idiom = UserInterfaceIdiom::Pad});
    app->launch(std::make_shared<testing::SceneAppDelegate>());
    app->activate(app->connectScene());
    app->settle();
  }
  ~World() {
    Host::resetShared();
    Navigation::resetShared();
    Scenes::reset();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    setEventSender([](std::span<const uint8_t>) { return std::optional<Bytes>(Bytes{}); });
    return true;
  }();
  (void)once;
  World world;
  std::span<const uint8_t> in(data, size);
  while (!in.empty()) {
    size_t n = in[0];
    in = in.subspan(1);
    if (n > in.size()) n = in.size();
    dispatchCall(*Host::shared(), in.first(n));
    in = in.subspan(n);
    while (world.app->pendingActivations() > 0) world.app->grantActivation();
    world.app->settle();
  }
  return 0;
}
