// A page's bridge messages, dispatched by a window's platform callbacks
// over a recording platform window. The first byte picks whether the page
// is trusted and whether the message carries the window's secret. (An
// escape closes only panels, which would need a running loop; none here.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kivo/app/mainloop.h"
#include "kivo/window/window_testing.h"

namespace {

struct Target {
  std::shared_ptr<kivo::windowState> window = std::make_shared<kivo::windowState>();
  std::shared_ptr<kivo::windowtest::FakeWindow> native =
      std::make_shared<kivo::windowtest::FakeWindow>();
  std::shared_ptr<kivo::platform::WindowHandler> handler;

  Target() {
    window->id = 1;
    window->secret = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    window->native = native;
    window->hiddenTitleBar = true;
    window->onContextMenu.add([](kivo::ContextMenuEvent&) {});
    window->connectBridge();
    native->dropped = {"/tmp/a", "/tmp/b"};
    handler = kivo::newWindowHandler(window);
    native->handler = handler;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* t = new Target();
  if (size == 0) return 0;
  uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  t->window->trusted = (mode & 1) != 0;
  if ((mode & 2) != 0) text = t->window->secret + text;
  t->handler->Message(text);
  // Replies of calls (run on tasks) and events are sent from the main loop,
  // which this fuzzer is: run what is queued.
  kivo::loop.drain();
  // Keep the recordings from growing without bound.
  t->native->evals.clear();
  t->native->calls.clear();
  if (t->window->context) {
    // A stored target holds exactly what the message said.
    (void)kivo::pageOrigin(t->window->context->target.LinkURL);
  }
  return 0;
}
