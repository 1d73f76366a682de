// Process-wide modules, one singleton each, created at start.
//
// Each wraps one platform service; the platform's callbacks reach them
// through the application handler. Every module guards its own fields with
// its own mutex and never holds it while a listener or callback runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/events.h"
#include "kivo/listeners.h"

namespace kivo::transfer {
class Data;
}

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

// The screen orientations the app allows: a set of these bits; 0 lifts
// the restriction.
using Orientation = uint32_t;
inline constexpr Orientation OrientationPortrait = 1;
inline constexpr Orientation OrientationPortraitUpsideDown = 2;
inline constexpr Orientation OrientationLandscapeLeft = 4;
inline constexpr Orientation OrientationLandscapeRight = 8;

// Once the application is ready (from the main loop afterwards): limits the
// orientations on a phone; elsewhere nothing happens.
void SetOrientations(Orientation allowed);

class ShellModule {
 public:
  // Opens url with the system (the browser for web addresses). Fatal on the
  // main thread before App.Run has set up the platform.
  Error OpenExternal(const std::string& url);
};

struct RGBA {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// The accessibility and appearance preferences that pages receive.
struct ThemePreferences {
  RGBA Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 1;
  friend bool operator==(const ThemePreferences&, const ThemePreferences&) = default;
};

// {"accent": "#rrggbb" (with "aa" appended unless opaque; null when fully
// transparent), "reduceMotion", "reduceTransparency", "highContrast",
// "textScale"}.
nlohmann::json themePreferencesJSON(const ThemePreferences& p);
// The JSON form read back; an accent that is no colour is an error.
Result<ThemePreferences> parseThemePreferences(const nlohmann::json& j);

class ThemeModule {
 public:
  RemoveFunc OnChange(std::function<void()> fn) { return onChange.add(std::move(fn)); }

  // The platform's preferences, cached until the theme changes; a text
  // scale that is not positive reads as 1.
  ThemePreferences preferences();

  // Hands the source preference to the platform when one is set.
  void apply();
  // The platform's theme changed: the cached preferences are stale.
  void changed();
  void reset();

  std::mutex mu;
  ThemeSource source;
  listeners<void()> onChange;
  ThemePreferences cache;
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
  // The first listener starts the platform's watch of the network and the
  // removal of the last one stops it (before Run: at ready). Listeners are
  // called on the main thread.
  RemoveFunc OnChange(std::function<void(const NetworkStatus&)> fn);
  NetworkStatus Status();

  // Stores the pair and fires only when it differs from the stored one
  // (which starts as offline and unmetered).
  void changed(bool online, bool metered);
  void reset();

  std::mutex mu;
  bool online = false;
  bool metered = false;
  listeners<void(const NetworkStatus&)> onChange;
  // Whether the platform watches for us; main thread only.
  bool watching = false;

 private:
  // Queued for the main thread after every change of the listener list:
  // starts or stops the platform's watch when the list's emptiness says so.
  void rewatch();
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

// "kivo: clipboard access from a clipboard provider".
extern const Error ErrClipboardReentrant;

// The clipboard. Every access runs on the main thread inside one operation
// bracket; a provider of data written here must not touch the clipboard
// (it would wait on itself) and gets ErrClipboardReentrant instead.
class ClipboardModule {
 public:
  // Keeps the contents after the application ends. Fatal on the main
  // thread before App.Run has set up the platform.
  Error Flush();
  Result<std::string> ReadText();
  Error WriteText(const std::string& text);
  Result<std::shared_ptr<const transfer::Data>> ReadData(const std::vector<std::string>& formats);
  Error WriteData(std::shared_ptr<const transfer::Data> data);

  // Runs fn on the main thread once no clipboard operation is in progress.
  void afterOperations(std::function<void()> fn);

  // Runs work inside the bracket on the main thread; errLoopStopped once
  // the clipboard is stopped, ErrClipboardReentrant inside a provider.
  Error operation(const std::function<Error()>& work);
  void reset();

  // Main thread only.
  int operations = 0;
  bool providing = false;
  bool stopped = false;
  std::vector<std::function<void()>> releases;
  std::function<void()> afterClipboardOperations;  // a hook for tests and the core
};

struct NotificationSender {
  std::string ID;
  std::string Name;
  std::vector<uint8_t> Avatar;
};

struct NotificationOptions {
  std::string ID;
  std::string Title;
  std::string Subtitle;
  std::string Body;
  bool Silent = false;
  std::string Group;
  std::vector<uint8_t> Image;
  std::shared_ptr<NotificationSender> Sender;
};

class Notification {
 public:
  RemoveFunc OnClick(std::function<void()> fn) { return onClick.add(std::move(fn)); }

  std::string id;
  NotificationOptions opts;
  listeners<void()> onClick;
};

// The known notifications by identifier; a click fires the matching one's
// listeners.
void rememberNotification(std::shared_ptr<Notification> n);
void forgetNotification(const std::string& id);

// "kivo: cookies: a CookiesModule of no session; use kivo.Cookies or
// Session.Cookies".
extern const Error errNoSession;

using CookieSameSite = std::string;
struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  std::chrono::system_clock::time_point Expires{};
  bool Secure = false;
  bool HTTPOnly = false;
  CookieSameSite SameSite;
};

struct CookieFilter {
  std::string URL;
  std::string Name;
  std::string Domain;
  std::string Path;
};

// Kinds of site data, a bit set.
using SiteData = uint32_t;

class Session;

// A session's cookie operations; this build has no platform table for them.
struct cookieCalls {
  std::function<Result<std::vector<Cookie>>(Session&, const CookieFilter&)> list;
  std::function<Error(Session&, const Cookie&)> set;
  std::function<Error(Session&, const Cookie&)> del;
  std::function<Error(Session&)> clear;
  std::function<Error(Session&, SiteData)> clearData;
};

class CookiesModule {
 public:
  Result<std::vector<Cookie>> List(const CookieFilter& filter);
  Error Set(const Cookie& cookie);
  Error Delete(const Cookie& cookie);
  Error Clear();

  Session* s = nullptr;
  std::shared_ptr<const cookieCalls> calls;
};

namespace platform {
class DataStore;
}

class Session {
 public:
  Session(std::string name, bool ephemeral);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string Name() const { return name; }
  bool IsEphemeral() const { return ephemeral; }
  Error ClearData(SiteData kinds);

  // A page starts or stops using the session. The default session (no
  // name, not ephemeral) has no store of its own; any other opens its store
  // on first use, and an ephemeral one drops it with its last page.
  Error attach();
  void detach();
  std::shared_ptr<platform::DataStore> dataStore();

  CookiesModule Cookies;
  std::string name;
  bool ephemeral = false;
  std::shared_ptr<platform::DataStore> store;
  int pages = 0;
};

// Opens the data store of a session; none in this build.
extern std::function<Result<std::shared_ptr<platform::DataStore>>(Session&)> openStore;

namespace http {
class ResponseWriter;
struct Request;
}  // namespace http

// The private schemes served by the core. "kivo" is always served (by the
// frontend when no handler of its own is registered).
class ProtocolModule {
 public:
  using Handler = std::function<void(http::ResponseWriter&, const http::Request&)>;

  // Whether a handler is registered for the scheme (any case).
  bool IsHandled(std::string_view scheme) const;

  // The registered schemes, and "kivo" when it is not one of them: what
  // every window routes to the core.
  std::vector<std::string> schemes() const;
  // The handler registered for a lower-cased scheme; null when none.
  Handler handler(const std::string& scheme) const;
  void reset();

 private:
  // This build registers no scheme of its own; the core's tests do.
  friend void registerSchemeHandler(std::string scheme, Handler handler);
  void handle(std::string scheme, Handler h);

  mutable std::shared_mutex mu;
  std::map<std::string, Handler> handlers;
};

extern SystemBarsModule SystemBars;
extern ShellModule Shell;
extern ClipboardModule Clipboard;
// The cookies of the default session.
extern CookiesModule Cookies;
extern ScreenModule Screen;
extern ThemeModule Theme;
extern GlobalShortcutModule GlobalShortcut;
extern NetworkModule Network;
extern PowerModule Power;
extern ProtocolModule Protocol;

}  // namespace kivo
