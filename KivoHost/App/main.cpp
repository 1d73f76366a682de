// The program entry: the platform's application loop with AppDelegate. On
// this build the platform is the headless model, installed here.
//
// The host installs no handlers for SIGINT and SIGTERM: they belong to the
// core's application lifecycle, which takes them over when App.Run starts
// (the first asks the application to quit, the second ends the process).
// Two owners would each replace the other's handler.
#include <memory>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/Platform/Sim/SimApplication.h"

int main() {
  KivoHost::SimApplication app;
  return app.run(std::make_shared<KivoHost::AppDelegate>());
}
