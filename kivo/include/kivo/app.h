// The application: the one Application value App.
//
// The product's start-up code registers ready callbacks with WhenReady and
// then calls App.Run on its main thread; Run returns when the application
// has quit. Every other operation may be called from any task.
//
// The lower-case fields are the core's own state (other parts of the core
// read and change them); product code uses the capitalised operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo {

class Window;
class Menu;
class WindowStateStore;
struct Dock;
struct JumpList;

// "regular" when empty.
using ActivationPolicy = std::string;
// Renderer preference handed to the backend at initialisation.
using DMABUFRenderer = std::string;
// A well-known path (user data, cache, ...), overridden per application.
using PathName = std::string;

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the backend and runs its loop on the calling (main) thread until
  // the application quits.
  Error Run();

  // Before ready: kept and run at ready, in registration order, after the
  // ready listeners. After ready: posted to the main loop (never inline).
  void WhenReady(std::function<void()> fn);

  bool IsReady();

  // Asks the application to quit (posted to the main loop). Quit notices
  // and window close listeners may refuse it.
  void Quit();

  // Quits and starts the program again afterwards, with args (empty: the
  // arguments the process was started with).
  void Relaunch(std::vector<std::string> args = {});

  // The display name: the one set with SetName, else the package name,
  // else the executable's base name, else "Kivo".
  std::string Name();
  void SetName(std::string name);
  std::string Version();
  void SetVersion(std::string version);

  kivo::ActivationPolicy ActivationPolicy();
  void SetActivationPolicy(kivo::ActivationPolicy policy);

  std::shared_ptr<kivo::Menu> Menu();

  // Registration of listeners; each returns the removal function.
  RemoveFunc OnReady(std::function<void()> fn);
  RemoveFunc OnWindowAllClosed(std::function<void()> fn);
  RemoveFunc OnBeforeQuit(std::function<void(QuitEvent&)> fn);
  RemoveFunc OnWillQuit(std::function<void(QuitEvent&)> fn);
  RemoveFunc OnQuitCanceled(std::function<void()> fn);
  RemoveFunc OnQuit(std::function<void()> fn);
  RemoveFunc OnMemoryWarning(std::function<void()> fn);
  RemoveFunc OnActivate(std::function<void(bool)> fn);
  RemoveFunc OnDidBecomeActive(std::function<void()> fn);
  RemoveFunc OnDidResignActive(std::function<void()> fn);
  RemoveFunc OnOpenURL(std::function<void(const std::string&)> fn);
  RemoveFunc OnOpenFile(std::function<void(const std::string&)> fn);
  RemoveFunc OnWindowCreated(std::function<void(const std::shared_ptr<kivo::Window>&)> fn);
  RemoveFunc OnNotificationClick(std::function<void(const std::string&)> fn);

  // --- the core's state, in the order of the application model ---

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

  // --- core operations used by the rest of the core ---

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

 private:
  void reset();
  friend void ResetAppForTesting();
};

// The application.
extern Application App;

}  // namespace kivo
