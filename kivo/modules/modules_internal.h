// The state behind the modules of kivo/modules.h and the steps the rest of
// the core (and the tests) take on it. Product code sees only the modules'
// operations. Every state guards its own fields with its own mutex and never
// holds it while a listener or callback runs.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kivo/listeners.h"
#include "kivo/modules.h"

namespace kivo {

namespace platform {
class DataStore;
}

struct SystemBarsState {
  std::mutex mu;
  BarStyle style;
  bool hidden = false;

  // Hands the style and the flag to the device, when there is one.
  void apply();
  void reset();
};
SystemBarsState& systemBarsState();

// {"accent": "#rrggbb" (with "aa" appended unless opaque; null when fully
// transparent), "reduceMotion", "reduceTransparency", "highContrast",
// "textScale"}.
nlohmann::json themePreferencesJSON(const ThemePreferences& p);
// The JSON form read back; an accent that is no colour is an error.
Result<ThemePreferences> parseThemePreferences(const nlohmann::json& j);

struct ThemeState {
  std::mutex mu;
  ThemeSource source;
  listeners<void()> onChange;
  ThemePreferences cache;
  bool cacheValid = false;

  // The platform's preferences, cached until the theme changes; a text
  // scale that is not positive reads as 1.
  ThemePreferences preferences();
  // Hands the source preference to the platform when one is set.
  void apply();
  // The platform's theme changed: the cached preferences are stale.
  void changed();
  void reset();
};
ThemeState& themeState();

struct ScreenState {
  listeners<void()> onChange;

  void changed() { fire(onChange); }
  void reset() { onChange.clear(); }
};
ScreenState& screenState();

struct NetworkState {
  std::mutex mu;
  bool online = false;
  bool metered = false;
  listeners<void(const NetworkStatus&)> onChange;
  // Whether the platform watches for us; main thread only.
  bool watching = false;

  // Stores the pair and fires only when it differs from the stored one
  // (which starts as offline and unmetered).
  void changed(bool online, bool metered);
  // Queued for the main thread after every change of the listener list:
  // starts or stops the platform's watch when the list's emptiness says so.
  void rewatch();
  void reset();
};
NetworkState& networkState();

struct PowerState {
  listeners<void()> onSuspend;
  listeners<void()> onResume;
  listeners<void()> onLockScreen;
  listeners<void()> onUnlockScreen;

  // "suspend", "resume", "lock-screen", "unlock-screen" fire their list;
  // other names fire nothing.
  void event(const std::string& name);
  void reset();
};
PowerState& powerState();

// The platform's global shortcuts; this build registers none of its own.
struct GlobalShortcutState {
  std::mutex mu;
  std::map<int, std::function<void()>> pressedFns;
  std::map<int, std::function<void(const std::string&)>> boundFns;
  std::map<int, std::string> accelerators;

  // Calls the id's "pressed" callback, if any.
  void pressed(int id);
  // Records the accelerator the platform really bound and calls the id's
  // "bound" callback when it differs from the one recorded before.
  void bound(int id, const std::string& accelerator);
  void reset();
};
GlobalShortcutState& globalShortcutState();

struct ClipboardState {
  // Main thread only.
  int operations = 0;
  bool providing = false;
  bool stopped = false;
  std::vector<std::function<void()>> releases;
  std::function<void()> afterClipboardOperations;  // a hook for tests and the core

  // Runs fn on the main thread once no clipboard operation is in progress.
  void afterOperations(std::function<void()> fn);
  // Runs work inside the bracket on the main thread; errLoopStopped once
  // the clipboard is stopped, ErrClipboardReentrant inside a provider.
  Error operation(const std::function<Error()>& work);
  void reset();
};
ClipboardState& clipboardState();

struct notificationState {
  std::string id;
  NotificationOptions opts;
  listeners<void()> onClick;
};
notificationState& stateOf(Notification& n);

// The known notifications by identifier; a click fires the matching one's
// listeners.
void rememberNotification(std::shared_ptr<Notification> n);
void forgetNotification(const std::string& id);

// "kivo: cookies: a CookiesModule of no session; use kivo.Cookies or
// Session.Cookies".
extern const Error errNoSession;

// A session's cookie operations; this build has no platform table for them.
struct cookieCalls {
  std::function<Result<std::vector<Cookie>>(Session&, const CookieFilter&)> list;
  std::function<Error(Session&, const Cookie&)> set;
  std::function<Error(Session&, const Cookie&)> del;
  std::function<Error(Session&)> clear;
  std::function<Error(Session&, SiteData)> clearData;
};

struct cookiesState {
  Session* session = nullptr;
  std::shared_ptr<const cookieCalls> calls;
};
cookiesState& stateOf(CookiesModule& c);

struct dataSessionState {
  std::string name;
  bool ephemeral = false;
  // Guarded by the sessions' one mutex (modules.cpp).
  std::shared_ptr<platform::DataStore> store;
  int pages = 0;
};
dataSessionState& stateOf(Session& s);

// A page starts or stops using the session. The default session (no name,
// not ephemeral) has no store of its own; any other opens its store on first
// use, and an ephemeral one drops it with its last page.
Error attachSession(Session& s);
void detachSession(Session& s);
std::shared_ptr<platform::DataStore> sessionStore(Session& s);

// Opens the data store of a session; none in this build.
extern std::function<Result<std::shared_ptr<platform::DataStore>>(Session&)> openStore;

struct ProtocolState {
  mutable std::shared_mutex mu;
  std::map<std::string, ProtocolModule::Handler> handlers;

  // The registered schemes, and "kivo" when it is not one of them: what
  // every window routes to the core.
  std::vector<std::string> schemes() const;
  // The handler registered for a lower-cased scheme; null when none.
  ProtocolModule::Handler handler(const std::string& scheme) const;
  // This build registers no scheme of its own; the core's tests do
  // (registerSchemeHandler, kivo/scheme/scheme_internal.h).
  void handle(std::string scheme, ProtocolModule::Handler h);
  void reset();
};
ProtocolState& protocolState();

}  // namespace kivo
