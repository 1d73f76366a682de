// The program entry: the platform's application loop with AppDelegate. The
// platform is chosen here and nowhere else: the headless model by default,
// or, in a build with the real engine, WebKitGTK when the first argument is
// "--webkit" or KIVO_PLATFORM is "webkitgtk". The loop ends on SIGINT or
// SIGTERM, which the platform turns into the app's termination.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#ifdef KIVO_HOST_WEBKITGTK
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#endif

namespace {
KivoHost::SimApplication* running = nullptr;
#ifdef KIVO_HOST_WEBKITGTK
KivoHost::WebKitGTKApplication* runningReal = nullptr;
#endif
void onSignal(int) {
  if (running) running->stop();
#ifdef KIVO_HOST_WEBKITGTK
  if (runningReal) runningReal->stop();
#endif
}

bool wantsRealEngine(int argc, char** argv) {
  const char* env = std::getenv("KIVO_PLATFORM");
  if (env && std::strcmp(env, "webkitgtk") == 0) return true;
  return argc > 1 && std::strcmp(argv[1], "--webkit") == 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (wantsRealEngine(argc, argv)) {
#ifdef KIVO_HOST_WEBKITGTK
    KivoHost::WebKitGTKApplication app;
    runningReal = &app;
    return app.run(std::make_shared<KivoHost::AppDelegate>());
#else
    std::fputs("kivo: this build has no WebKitGTK engine\n", stderr);
    return 2;
#endif
  }
  KivoHost::SimApplication app;
  running = &app;
  return app.run(std::make_shared<KivoHost::AppDelegate>());
}
