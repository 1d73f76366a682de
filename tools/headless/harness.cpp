// The headless harness: the native host on its headless platform model with
// the real core behind it, and a product that only reports what happens.
// It shows the whole start-up path working end to end (host launch, the C
// boundary, the core's main thread, the host's answers to the theme and
// application questions, scene activation) until the product itself exists.
//
// The lines below go through the core's output relay into the host's log,
// which copies them to the terminal. An interrupt quits the application.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "kivo/kivo.h"

namespace {

void HarnessMain() {
  kivo::App.WhenReady([] {
    std::printf("harness: ready: %s %s\n", kivo::App.Name().c_str(),
                kivo::App.Version().c_str());
  });
  kivo::App.OnDidBecomeActive([] { std::printf("harness: the app became active\n"); });
  kivo::App.OnDidResignActive([] { std::printf("harness: the app resigned active\n"); });
  kivo::App.OnQuit([] { std::printf("harness: quitting\n"); });
  kivo::Error err = kivo::App.Run();
  if (err) std::fprintf(stderr, "harness: %s\n", err.text().c_str());
  std::fflush(stdout);
  // A device's host lives on after the core, until the system ends it; a
  // harness on a desktop ends with the application. Give the relay a moment
  // to hand the last lines to the host's log first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  _exit(err ? 1 : 0);
}

}  // namespace

KIVO_PRODUCT_MAIN(HarnessMain);
