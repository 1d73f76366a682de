// The application's internals that other files of the core and the tests
// use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/app.h"
#include "kivo/base/context.h"
#include "kivo/internal/platform/records.h"

namespace kivo {

namespace platform {
class AppHandler;
}

class WindowStateStore;
struct Dock;
struct JumpList;

// Renderer preference handed to the backend at initialisation.
using DMABUFRenderer = std::string;
// A well-known path (user data, cache, ...), overridden per application.
using PathName = std::string;

// The state behind App, in the order of the application model, and the
// steps the rest of the core takes on it. Product code sees only App's
// operations.
struct AppState {
  AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Guards name, version, policy, dmabuf, running, ready, whenReady, menu,
  // menuSet, paths, relaunch and relaunchArgs.
  std::mutex mu;
  std::string name;
  std::string version;
  kivo::ActivationPolicy policy;
  kivo::DMABUFRenderer dmabuf;
  bool running = false;
  bool ready = false;
  // Cancelled once, when the application becomes ready; tasks wait on it.
  ContextPtr readyCh;
  CancelFunc closeReady;
  std::vector<std::function<void()>> whenReady;
  std::shared_ptr<kivo::Menu> menu;
  bool menuSet = false;
  std::map<PathName, std::string> paths;
  std::shared_ptr<WindowStateStore> stateStore;
  std::atomic<bool> finished{false};
  // quitting, stopping, ended and initialized change on the main thread
  // only; they are atomic so that other tasks may look at them.
  std::atomic<bool> quitting{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> ended{false};
  bool relaunch = false;
  std::atomic<bool> initialized{false};
  std::vector<std::string> relaunchArgs;
  std::shared_ptr<kivo::Dock> Dock;
  std::shared_ptr<kivo::JumpList> JumpList;
  listeners<void()> onReady;
  listeners<void()> onWindowAllClosed;
  listeners<void(QuitEvent&)> onBeforeQuit;
  listeners<void(QuitEvent&)> onWillQuit;
  listeners<void()> onQuitCanceled;
  listeners<void()> onQuit;
  listeners<void()> onMemoryWarning;
  std::function<std::vector<uint8_t>()> saveState;
  bool keepingState = false;
  listeners<void(bool)> onActivate;
  listeners<void()> onDidBecomeActive;
  listeners<void()> onDidResignActive;
  listeners<void(const std::string&)> onOpenURL;
  listeners<void(const std::string&)> onOpenFile;
  listeners<void(const std::shared_ptr<kivo::Window>&)> onWindowCreated;
  listeners<void(const std::string&)> onNotificationClick;

  // The ready sequence (from the backend's Ready).
  void handleReady();
  // The quit callback: what Quit, the last window closing and the first
  // termination signal post.
  void quit();
  // Fires the quit notices and closes the windows; false when the quit was
  // refused or one is already under way.
  bool prepareQuit();
  void stopLoop();
  void loopStopping();
  void forceStop();
  // The system ends the application: nothing can be refused.
  void endSession();
  // Runs at most once: the application ends.
  void finish();
  // From a window's close handling when no window is left.
  void lastWindowClosed();
  // As after static initialisation, for ResetAppForTesting.
  void reset();
};

// The state behind App: made on first use, never destroyed (tasks may look
// at it until the process ends).
AppState& appState();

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
