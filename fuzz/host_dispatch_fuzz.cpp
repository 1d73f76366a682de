// Feeds dispatchCall with messages cut from the input: each starts with a
// length byte, so one input is a short session of calls (create, show, embed,
// close...) on a headless pad with a main scene. Scene requests are granted
// and layout runs between calls, so the size reports and own scenes that the
// calls set off run too. After each call the user answers whatever the call
// put on screen (the first enabled alert or menu action, the first picker
// choice, the share sheet, every bar button), so the dialog, menu and
// bar-item paths run to their events.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Modal.h"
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

// Plays the user against the presented controller and the bar buttons.
void answer(World& world) {
  world.app->queue().advance(1);  // presentations and retries finish
  auto top = Host::shared()->presenter();
  if (auto alert = std::dynamic_pointer_cast<AlertController>(top)) {
    for (size_t i = 0; i < alert->actions().size(); ++i) {
      if (alert->tap(i)) break;
    }
  } else if (auto picker = std::dynamic_pointer_cast<DocumentPickerViewController>(top)) {
    if (!picker->pick({URL::fileURL("/picked/one")})) picker->cancel();
  } else if (auto sheet = std::dynamic_pointer_cast<ActivityViewController>(top)) {
    sheet->finish("", false);
  }
  for (auto& [id, c] : Navigation::shared()->controllers) {
    for (auto& item : c->navigationItem.rightBarButtonItems) item->tap();
  }
  world.app->queue().advance(1);
}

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
    answer(world);
  }
  return 0;
}
