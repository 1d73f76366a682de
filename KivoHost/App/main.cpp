// The program entry: the platform's application loop with AppDelegate. On
// this build the platform is the headless model, installed here.
//
// The host installs no handlers for SIGINT and SIGTERM: they belong to the
// core's application lifecycle, which takes them over when App.Run starts
// (the first asks the application to quit, the second ends the process).
// Two owners would each replace the other's handler.
//
// KIVO_TRACE=1 in the environment prints one line for every call and event
// that crosses the boundary, on the standard error the host had before the
// core started (descriptor 2 feeds the core's log relay by then).
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/Platform/Sim/SimApplication.h"

int main() {
  const char* trace = std::getenv("KIVO_TRACE");
  if (trace && *trace && std::string(trace) != "0") {
    KivoHost::CoreLink::setTrace([](const std::string& line) {
      std::string out = "trace: " + line + "\n";
      int fd = KivoHost::CoreLink::savedStderr();
      if (write(fd >= 0 ? fd : 2, out.data(), out.size()) < 0) {
      }
    });
  }
  KivoHost::SimApplication app;
  return app.run(std::make_shared<KivoHost::AppDelegate>());
}
