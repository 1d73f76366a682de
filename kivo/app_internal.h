// The application's internals that other files of the core and the tests
// use.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kivo/internal/platform/records.h"

namespace kivo {

namespace platform {
class AppHandler;
}

// The package information of the application: the platform's, cached for
// the life of the process, else the build identity when it names a
// bundle; ok is false when neither has one.
struct packageResult {
  std::string name;
  std::string version;
  std::string identifier;
  bool ok = false;
};
packageResult packageInfo();

// How long the loop may take to stop after loopStopping before the process
// ends on its own (3 seconds; 0 arms no timer). Tests shorten it.
std::chrono::nanoseconds stopGrace();
void setStopGrace(std::chrono::nanoseconds d);

// Blocks the calling task until the application is ready, or until it has
// ended without becoming ready (its start failed, or it finished first);
// true when it is ready. Not for the main thread, which makes it ready.
bool waitReady();

// The one application handler handed to the backend's Init.
std::shared_ptr<platform::AppHandler> appHandlerInstance();

// The registered media-command handler (none in this build), guarded by
// mediaCommandMu.
extern std::mutex mediaCommandMu;
extern std::function<void(platform::MediaCommand, platform::Duration)> mediaCommandHandler;

// For tests only: a fresh application, as after static initialisation (the
// start-up facts are kept). Call it while no application runs.
void ResetAppForTesting();

}  // namespace kivo
