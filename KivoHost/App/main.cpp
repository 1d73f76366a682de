// The program entry: the platform's application loop with AppDelegate. The
// platform is chosen and installed here and nowhere else: the headless model
// by default or, in a build with the real engine, WebKitGTK when the first
// argument is "--webkit" or KIVO_PLATFORM is "webkitgtk". With the real
// engine, "--screenshot FILE" saves a PNG of the window once its page has
// loaded, then exits. The real engine plays sound through the desktop's
// sound server when one answers; otherwise every attempt to sound fails
// with "audio: no sound server (…)", said once in the log.
//
// "--automation" anywhere among the arguments (or KIVO_AUTOMATION=1) is the
// program started by a WebDriver server to be driven: it implies the real
// engine, whose main web view becomes the server's session
// (KivoHost/Platform/WebKitGTK/Automation.h).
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/CoreLink.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#ifdef KIVO_HOST_WEBKITGTK
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#endif
#ifdef KIVO_HOST_PULSE
#include "KivoHost/Platform/Pulse/PulseAudio.h"
#endif

namespace {
bool automationRequested(int argc, char** argv) {
  const char* env = std::getenv("KIVO_AUTOMATION");
  if (env && std::strcmp(env, "1") == 0) return true;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

bool wantsRealEngine(int argc, char** argv) {
  if (automationRequested(argc, argv)) return true;
  const char* env = std::getenv("KIVO_PLATFORM");
  if (env && std::strcmp(env, "webkitgtk") == 0) return true;
  return argc > 1 && std::strcmp(argv[1], "--webkit") == 0;
}

void traceIfAsked() {
  const char* trace = std::getenv("KIVO_TRACE");
  if (!trace || !*trace || std::strcmp(trace, "0") == 0) return;
  KivoHost::CoreLink::setTrace([](const std::string& line) {
    std::string out = "trace: " + line + "\n";
    int fd = KivoHost::CoreLink::savedStderr();
    if (write(fd >= 0 ? fd : 2, out.data(), out.size()) < 0) {
    }
  });
}

// The file after "--screenshot" (or of "--screenshot=FILE"); empty: none.
// Set to "-" when the option has no file.
std::string screenshotPath(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--screenshot") == 0) return i + 1 < argc ? argv[i + 1] : "-";
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) return argv[i][13] ? argv[i] + 13 : "-";
  }
  return "";
}
}  // namespace

int main(int argc, char** argv) {
  traceIfAsked();
  std::string screenshot = screenshotPath(argc, argv);
  if (screenshot == "-") {
    std::fputs("kivo: --screenshot needs a file name\n", stderr);
    return 2;
  }
  if (!screenshot.empty() && !wantsRealEngine(argc, argv)) {
    std::fputs("kivo: --screenshot needs the real engine (--webkit)\n", stderr);
    return 2;
  }
  if (wantsRealEngine(argc, argv)) {
#ifdef KIVO_HOST_WEBKITGTK
    KivoHost::WebKitGTKOptions options;
    options.screenshotPath = screenshot;
    options.automation = automationRequested(argc, argv);
    KivoHost::WebKitGTKApplication app(options);
#ifdef KIVO_HOST_PULSE
    KivoHost::PulseAudio::installOrUnavailable();  // after the log, which it may write to
#endif
    return app.run(std::make_shared<KivoHost::AppDelegate>());
#else
    std::fputs(automationRequested(argc, argv)
                   ? "kivo: automation needs the real engine, and this build has no WebKitGTK\n"
                   : "kivo: this build has no WebKitGTK engine\n",
               stderr);
    return 2;
#endif
  }
  KivoHost::SimApplication app;
  return app.run(std::make_shared<KivoHost::AppDelegate>());
}
