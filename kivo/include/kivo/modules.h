// Process-wide modules, one singleton each, created at start.
//
// Each wraps one platform service; the platform's callbacks reach them
// through the application handler. Every module guards its own fields with
// its own mutex and never holds it while a listener or callback runs.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo {

using BarStyle = std::string;
using ThemeSource = std::string;

class SystemBarsModule {
 public:
  // Runs once the application is ready (from the main loop afterwards):
  // records the flag and applies the bars.
  void SetHidden(bool hidden);

  void apply();
  void reset();

  std::mutex mu;
  BarStyle style;
  bool hidden = false;
};

class ThemeModule {
 public:
  RemoveFunc OnChange(std::function<void()> fn) { return onChange.add(std::move(fn)); }

  // Hands the source preference to the platform when one is set.
  void apply();
  // The platform's theme changed: the cached preferences are stale.
  void changed();
  void reset();

  std::mutex mu;
  ThemeSource source;
  listeners<void()> onChange;
  bool cacheValid = false;
};

class ScreenModule {
 public:
  RemoveFunc OnChange(std::function<void()> fn) { return onChange.add(std::move(fn)); }
  void changed() { fire(onChange); }
  void reset() { onChange.clear(); }

  listeners<void()> onChange;
};

class NetworkModule {
 public:
  RemoveFunc OnChange(std::function<void(const NetworkStatus&)> fn) {
    return onChange.add(std::move(fn));
  }
  NetworkStatus Status();

  // Stores the pair and fires only when it differs from the stored one
  // (which starts as offline and unmetered).
  void changed(bool online, bool metered);
  void reset();

  std::mutex mu;
  bool online = false;
  bool metered = false;
  listeners<void(const NetworkStatus&)> onChange;
};

class PowerModule {
 public:
  RemoveFunc OnSuspend(std::function<void()> fn) { return onSuspend.add(std::move(fn)); }
  RemoveFunc OnResume(std::function<void()> fn) { return onResume.add(std::move(fn)); }
  RemoveFunc OnLockScreen(std::function<void()> fn) { return onLockScreen.add(std::move(fn)); }
  RemoveFunc OnUnlockScreen(std::function<void()> fn) { return onUnlockScreen.add(std::move(fn)); }

  // "suspend", "resume", "lock-screen", "unlock-screen" fire their list;
  // other names fire nothing.
  void event(const std::string& name);
  void reset();

  listeners<void()> onSuspend;
  listeners<void()> onResume;
  listeners<void()> onLockScreen;
  listeners<void()> onUnlockScreen;
};

class GlobalShortcutModule {
 public:
  // Calls the id's "pressed" callback, if any.
  void pressed(int id);
  // Records the accelerator the platform really bound and calls the id's
  // "bound" callback when it differs from the one recorded before.
  void bound(int id, const std::string& accelerator);
  void reset();

  std::mutex mu;
  std::map<int, std::function<void()>> pressedFns;
  std::map<int, std::function<void(const std::string&)>> boundFns;
  std::map<int, std::string> accelerators;
};

// The private schemes served by the core; filled in by the scheme serving.
class ProtocolModule {
 public:
  void reset() {}
};

extern SystemBarsModule SystemBars;
extern ScreenModule Screen;
extern ThemeModule Theme;
extern GlobalShortcutModule GlobalShortcut;
extern NetworkModule Network;
extern PowerModule Power;
extern ProtocolModule Protocol;

}  // namespace kivo
