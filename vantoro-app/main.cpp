// The product's registration with the core: vantoro::Main on the core's
// main thread, and the process ends with the application.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "kivo/main.h"
#include "vantoro-app/product.h"

namespace {

void ProductMain() {
  kivo::Error err = vantoro::Main();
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
