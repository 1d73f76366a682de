// The product: the built-in splash frontend, the Player object, and one
// window on the remote web application.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "kivo/base/fatal.h"
#include "kivo/embedded/vantoro_files.h"
#include "kivo/frontend.h"
#include "kivo/kivo.h"
#include "vantoro-app/player.h"
#include "vantoro-app/settings.h"
#include "vantoro-app/window.h"

namespace {

const bool frontendSet = [] {
  kivo::Result<kivo::FSPtr> files = kivo::Sub(kivo::embedded::vantoro_files(), "kivo_frontend");
  if (!files.ok()) kivo::Fatal(files.error().text());
  kivo::SetFrontend(*files);
  return true;
}();

void ProductMain() {
  kivo::Bind(std::make_shared<vantoro::Player>(vantoro::AppEffects()));
  kivo::App.WhenReady([] { vantoro::OpenMainWindow(vantoro::WebAddress()); });
  kivo::Error err = kivo::App.Run();
  if (err) std::fprintf(stderr, "vantoro: %s\n", err.text().c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // Failing to run is fatal, and an application that has quit is over too
  // (its one window is gone). The last lines reach the host's log through
  // the core's output relay: give them a moment before the process goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  _exit(err ? 1 : 0);
}

}  // namespace

KIVO_PRODUCT_MAIN(ProductMain);
