// Process-wide modules, one singleton each, created at start.
//
// Each wraps one platform service; the platform's callbacks reach them
// through the application handler. The state behind them (and their steps
// for the rest of the core) is the core's own: kivo/modules/modules_internal.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The theme's listeners; its preferences reach pages with every theme
// change.
class ThemeModule {
 public:
  RemoveFunc OnChange(std::function<void()> fn);
};

class ScreenModule {
 public:
  // The displays changed (added, removed, moved or resized).
  RemoveFunc OnChange(std::function<void()> fn);
};

class NetworkModule {
 public:
  // Fires when the pair (online, metered) changes. The first listener
  // starts the platform's watch of the network and the removal of the last
  // one stops it (before Run: at ready). Listeners are called on the main
  // thread.
  RemoveFunc OnChange(std::function<void(const NetworkStatus&)> fn);
  // Offline and unmetered until the platform reports otherwise.
  NetworkStatus Status();
};

class PowerModule {
 public:
  RemoveFunc OnSuspend(std::function<void()> fn);
  RemoveFunc OnResume(std::function<void()> fn);
  RemoveFunc OnLockScreen(std::function<void()> fn);
  RemoveFunc OnUnlockScreen(std::function<void()> fn);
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

struct notificationState;

class Notification {
 public:
  Notification();
  ~Notification();
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  RemoveFunc OnClick(std::function<void()> fn);

 private:
  friend notificationState& stateOf(Notification& n);
  std::unique_ptr<notificationState> s_;
};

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
struct cookiesState;

// The cookies of one session (Session::Cookies, or Cookies for the default
// one).
class CookiesModule {
 public:
  CookiesModule();
  ~CookiesModule();
  CookiesModule(const CookiesModule&) = delete;
  CookiesModule& operator=(const CookiesModule&) = delete;

  Result<std::vector<Cookie>> List(const CookieFilter& filter);
  Error Set(const Cookie& cookie);
  Error Delete(const Cookie& cookie);
  Error Clear();

 private:
  friend cookiesState& stateOf(CookiesModule& c);
  std::unique_ptr<cookiesState> s_;
};

struct dataSessionState;

// A named store of cookies and site data that pages share (PageOptions):
// the default session has no name; an ephemeral one keeps nothing once its
// last page is gone.
class Session {
 public:
  Session(std::string name, bool ephemeral);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string Name() const;
  bool IsEphemeral() const;
  Error ClearData(SiteData kinds);

  CookiesModule Cookies;

 private:
  friend dataSessionState& stateOf(Session& s);
  std::unique_ptr<dataSessionState> s_;
};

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
};

extern SystemBarsModule SystemBars;
extern ShellModule Shell;
extern ClipboardModule Clipboard;
// The cookies of the default session.
extern CookiesModule Cookies;
extern ScreenModule Screen;
extern ThemeModule Theme;
extern NetworkModule Network;
extern PowerModule Power;
extern ProtocolModule Protocol;

}  // namespace kivo
