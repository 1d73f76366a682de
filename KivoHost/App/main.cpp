// The program entry: the platform's application loop with AppDelegate. On
// this build the platform is the headless model; the loop ends on SIGINT or
// SIGTERM, which the model turns into the app's termination.
#include <csignal>
#include <memory>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/Platform/Sim/SimApplication.h"

namespace {
KivoHost::SimApplication* running = nullptr;
void onSignal(int) {
  if (running) running->stop();
}
}  // namespace

int main() {
  KivoHost::SimApplication app;
  running = &app;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  return app.run(std::make_shared<KivoHost::AppDelegate>());
}
