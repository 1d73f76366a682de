// The application: the one Application value App.
//
// The product's start-up code registers ready callbacks with WhenReady and
// then calls App.Run on its main thread; Run returns when the application
// has quit. Every other operation may be called from any task. The state
// behind these operations is the core's own (kivo/app/app_internal.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo {

class Window;
class Menu;

// "regular" when empty.
using ActivationPolicy = std::string;

class Application {
 public:
  Application() = default;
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
  // The version set with SetVersion, else the package version, else empty.
  std::string Version();
  void SetVersion(std::string version);

  kivo::ActivationPolicy ActivationPolicy();
  void SetActivationPolicy(kivo::ActivationPolicy policy);

  std::shared_ptr<kivo::Menu> Menu();

  // A well-known directory ("userData", "cache", "logs", "temp", "home",
  // "documents", ...); the application's own ones are created on first use.
  Result<std::string> Path(const std::string& name);
  // The recent documents whose files still exist.
  std::vector<std::string> RecentDocuments();
  Error ClearRecentDocuments();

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
};

// The application.
extern Application App;

}  // namespace kivo
