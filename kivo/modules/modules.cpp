#include "kivo/modules.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/base/fatal.h"
#include "kivo/app/hooks.h"
#include "kivo/app/mainloop.h"
#include "kivo/transfer/transfer.h"

namespace kivo {

SystemBarsModule SystemBars;
ShellModule Shell;
ClipboardModule Clipboard;
CookiesModule Cookies;
ScreenModule Screen;
ThemeModule Theme;
GlobalShortcutModule GlobalShortcut;
NetworkModule Network;
PowerModule Power;
ProtocolModule Protocol;

void SystemBarsModule::SetHidden(bool h) {
  App.WhenReady([this, h] {
    {
      std::lock_guard<std::mutex> lock(mu);
      hidden = h;
    }
    apply();
  });
}

void SystemBarsModule::apply() {
  BarStyle s;
  bool h;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = style;
    h = hidden;
  }
  if (auto [dev, ok] = device(); ok) dev->SetSystemBars(s, h);
}

void SystemBarsModule::reset() {
  std::lock_guard<std::mutex> lock(mu);
  style.clear();
  hidden = false;
}

void SetOrientations(Orientation allowed) {
  App.WhenReady([allowed] {
    if (auto [dev, ok] = device(); ok) dev->SetOrientations(allowed);
  });
}

// --- shell -----------------------------------------------------------------------

namespace {
// Misuse on the main thread before Run: nothing could ever answer.
void requireBackend(const char* what) {
  if (!appState().initialized && isMainThread()) {
    Fatal(std::string("kivo: ") + what +
          " called before App.Run; call it once the application is ready (App.WhenReady)");
  }
}
}  // namespace

Error ShellModule::OpenExternal(const std::string& url) {
  requireBackend("Shell.OpenExternal");
  Error err = errLoopStopped;
  onMain([&] { err = backend()->Shell()->OpenExternal(url); });
  return err;
}

// --- theme -----------------------------------------------------------------------

namespace {
std::string hex2(uint8_t v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", v);
  return buf;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal colour forms: #rgb, #rgba, #rrggbb and #rrggbbaa.
std::optional<RGBA> parseHexColor(const std::string& s) {
  if (s.empty() || s[0] != '#') return std::nullopt;
  std::string h = s.substr(1);
  for (char c : h)
    if (hexDigit(c) < 0) return std::nullopt;
  if (h.size() == 3 || h.size() == 4) {
    std::string wide;
    for (char c : h) wide += std::string(2, c);
    h = wide;
  }
  if (h.size() == 6) h += "ff";
  if (h.size() != 8) return std::nullopt;
  auto at = [&](int i) { return static_cast<uint8_t>(hexDigit(h[i]) * 16 + hexDigit(h[i + 1])); };
  return RGBA{at(0), at(2), at(4), at(6)};
}
}  // namespace

nlohmann::json themePreferencesJSON(const ThemePreferences& p) {
  nlohmann::json j;
  if (p.Accent.A == 0) {
    j["accent"] = nullptr;
  } else {
    std::string a = "#" + hex2(p.Accent.R) + hex2(p.Accent.G) + hex2(p.Accent.B);
    if (p.Accent.A != 255) a += hex2(p.Accent.A);
    j["accent"] = a;
  }
  j["reduceMotion"] = p.ReduceMotion;
  j["reduceTransparency"] = p.ReduceTransparency;
  j["highContrast"] = p.HighContrast;
  j["textScale"] = p.TextScale;
  return j;
}

Result<ThemePreferences> parseThemePreferences(const nlohmann::json& j) {
  if (!j.is_object()) return Error::New("kivo: theme preferences: not an object");
  ThemePreferences p;
  auto accent = j.find("accent");
  if (accent != j.end() && !accent->is_null()) {
    auto c = accent->is_string() ? parseHexColor(accent->get<std::string>()) : std::nullopt;
    if (!c) return Error::New("kivo: theme preferences: invalid accent " + accent->dump());
    p.Accent = *c;
  }
  auto flag = [&](const char* key, bool& out) -> Error {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_boolean()) return Error::New(std::string("kivo: theme preferences: ") + key);
    out = it->get<bool>();
    return {};
  };
  if (Error e = flag("reduceMotion", p.ReduceMotion)) return e;
  if (Error e = flag("reduceTransparency", p.ReduceTransparency)) return e;
  if (Error e = flag("highContrast", p.HighContrast)) return e;
  auto scale = j.find("textScale");
  if (scale != j.end()) {
    if (!scale->is_number()) return Error::New("kivo: theme preferences: textScale");
    p.TextScale = scale->get<double>();
  }
  return p;
}

ThemePreferences ThemeModule::preferences() {
  {
    std::lock_guard<std::mutex> lock(mu);
    if (cacheValid) return cache;
  }
  platform::Preferences pp;
  onMain([&] { pp = backend()->Theme()->Preferences(); });
  ThemePreferences p;
  p.Accent = {pp.Accent.R, pp.Accent.G, pp.Accent.B, pp.Accent.A};
  p.ReduceMotion = pp.ReduceMotion;
  p.ReduceTransparency = pp.ReduceTransparency;
  p.HighContrast = pp.HighContrast;
  p.TextScale = pp.TextScale > 0 ? pp.TextScale : 1;
  std::lock_guard<std::mutex> lock(mu);
  cache = p;
  cacheValid = true;
  return p;
}

void ThemeModule::apply() {
  ThemeSource s;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = source;
  }
  if (!s.empty()) backend()->Theme()->SetSource(s);
}

void ThemeModule::changed() {
  {
    std::lock_guard<std::mutex> lock(mu);
    cacheValid = false;
  }
  fire(onChange);
}

void ThemeModule::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    source.clear();
    cache = {};
    cacheValid = false;
  }
  onChange.clear();
}

RemoveFunc NetworkModule::OnChange(std::function<void(const NetworkStatus&)> fn) {
  RemoveFunc remove = onChange.add(std::move(fn));
  rewatch();
  return [this, remove = std::move(remove)] {
    remove();
    rewatch();
  };
}

void NetworkModule::rewatch() {
  App.WhenReady([this] {
    bool wanted = onChange.len() > 0;
    if (wanted == watching) return;
    watching = wanted;
    if (wanted) {
      backend()->Network()->Watch();
    } else {
      backend()->Network()->Unwatch();
    }
  });
}

NetworkStatus NetworkModule::Status() {
  std::lock_guard<std::mutex> lock(mu);
  return NetworkStatus{online, metered};
}

void NetworkModule::changed(bool on, bool met) {
  {
    std::lock_guard<std::mutex> lock(mu);
    if (online == on && metered == met) return;
    online = on;
    metered = met;
  }
  NetworkStatus status{on, met};
  fire1(onChange, status);
}

void NetworkModule::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    online = false;
    metered = false;
  }
  onChange.clear();
  watching = false;
}

void PowerModule::event(const std::string& name) {
  if (name == "suspend") {
    fire(onSuspend);
  } else if (name == "resume") {
    fire(onResume);
  } else if (name == "lock-screen") {
    fire(onLockScreen);
  } else if (name == "unlock-screen") {
    fire(onUnlockScreen);
  }
}

void PowerModule::reset() {
  onSuspend.clear();
  onResume.clear();
  onLockScreen.clear();
  onUnlockScreen.clear();
}

void GlobalShortcutModule::pressed(int id) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = pressedFns.find(id);
    if (it == pressedFns.end()) return;
    fn = it->second;
  }
  if (fn) fn();
}

void GlobalShortcutModule::bound(int id, const std::string& accelerator) {
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = boundFns.find(id);
    if (it == boundFns.end()) return;
    auto known = accelerators.find(id);
    bool same = known != accelerators.end() && known->second == accelerator;
    accelerators[id] = accelerator;
    if (same) return;
    fn = it->second;
  }
  if (fn) fn(accelerator);
}

void GlobalShortcutModule::reset() {
  std::lock_guard<std::mutex> lock(mu);
  pressedFns.clear();
  boundFns.clear();
  accelerators.clear();
}

// --- clipboard ---------------------------------------------------------------------

const Error ErrClipboardReentrant = Error::New("kivo: clipboard access from a clipboard provider");

Error ClipboardModule::operation(const std::function<Error()>& work) {
  Error err = errLoopStopped;
  onMain([&] {
    if (stopped) return;
    if (providing) {
      err = ErrClipboardReentrant;
      return;
    }
    ++operations;
    try {
      err = work();
    } catch (...) {
      --operations;
      throw;
    }
    if (--operations > 0) return;
    std::vector<std::function<void()>> due;
    due.swap(releases);
    for (auto& fn : due) {
      if (!loop.post(fn)) fn();  // the loop has shut down: at once
    }
    if (afterClipboardOperations) afterClipboardOperations();
  });
  return err;
}

void ClipboardModule::afterOperations(std::function<void()> fn) {
  onMain([&] {
    if (operations > 0) {
      releases.push_back(std::move(fn));
    } else if (!loop.post(fn)) {
      fn();
    }
  });
}

Error ClipboardModule::Flush() {
  requireBackend("Clipboard.Flush");
  return operation([] { return backend()->Clipboard()->Flush(); });
}

Result<std::string> ClipboardModule::ReadText() {
  std::string text;
  Error err = operation([&] {
    text = backend()->Clipboard()->ReadText();
    return Error();
  });
  return Result<std::string>(std::move(text), err);
}

Error ClipboardModule::WriteText(const std::string& text) {
  return operation([&] {
    backend()->Clipboard()->WriteText(text);
    return Error();
  });
}

Result<std::shared_ptr<const transfer::Data>> ClipboardModule::ReadData(
    const std::vector<std::string>& formats) {
  std::shared_ptr<const transfer::Data> data;
  Error err = operation([&] {
    auto r = backend()->Clipboard()->ReadData(formats);
    data = r.value();
    return r.error();
  });
  return Result<std::shared_ptr<const transfer::Data>>(std::move(data), err);
}

Error ClipboardModule::WriteData(std::shared_ptr<const transfer::Data> data) {
  if (!data) return Error::New("kivo: no clipboard data");
  // Providers that have not run yet run under the providing mark, so that
  // one touching the clipboard is refused instead of waiting on itself.
  std::vector<transfer::Item> items;
  for (const auto& it : data->Items()) {
    std::vector<transfer::Representation> reps;
    for (const auto& r : it.Reps()) {
      if (r.value->settled()) {
        reps.push_back(r);
        continue;
      }
      reps.push_back(transfer::Lazy(r.format, [v = r.value, this]() -> Result<transfer::Buffer> {
        const bool outer = providing;
        providing = true;
        auto out = v->read();
        providing = outer;
        return out;
      }));
    }
    items.emplace_back(std::move(reps));
  }
  auto guarded = std::make_shared<const transfer::Data>(std::move(items));
  return operation([&] { return backend()->Clipboard()->WriteData(guarded, false, nullptr); });
}

void ClipboardModule::reset() {
  operations = 0;
  providing = false;
  stopped = false;
  releases.clear();
  afterClipboardOperations = nullptr;
}

void flushClipboard() {
  // The end goes on when the platform cannot keep the contents.
  (void)Clipboard.operation([] { return backend()->Clipboard()->Flush(); });
}

void stopClipboard() { Clipboard.stopped = true; }

// --- notifications -------------------------------------------------------------------

namespace {
std::mutex notifications;
std::map<std::string, std::shared_ptr<Notification>>& knownNotifications() {
  static auto* m = new std::map<std::string, std::shared_ptr<Notification>>();
  return *m;
}
}  // namespace

void rememberNotification(std::shared_ptr<Notification> n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(notifications);
  knownNotifications()[n->id] = std::move(n);
}

void forgetNotification(const std::string& id) {
  std::lock_guard<std::mutex> lock(notifications);
  knownNotifications().erase(id);
}

void notificationClicked(const std::string& id) {
  std::shared_ptr<Notification> n;
  {
    std::lock_guard<std::mutex> lock(notifications);
    auto it = knownNotifications().find(id);
    if (it == knownNotifications().end()) return;
    n = it->second;
  }
  fire(n->onClick);
}

// --- sessions and cookies -------------------------------------------------------------

const Error errNoSession =
    Error::New("kivo: cookies: a CookiesModule of no session; use kivo.Cookies or Session.Cookies");

std::function<Result<std::shared_ptr<platform::DataStore>>(Session&)> openStore;

namespace {
std::mutex sessions;
}  // namespace

Result<std::vector<Cookie>> CookiesModule::List(const CookieFilter& filter) {
  if (!s || !calls || !calls->list) return errNoSession;
  return calls->list(*s, filter);
}
Error CookiesModule::Set(const Cookie& c) {
  if (!s || !calls || !calls->set) return errNoSession;
  return calls->set(*s, c);
}
Error CookiesModule::Delete(const Cookie& c) {
  if (!s || !calls || !calls->del) return errNoSession;
  return calls->del(*s, c);
}
Error CookiesModule::Clear() {
  if (!s || !calls || !calls->clear) return errNoSession;
  return calls->clear(*s);
}

Session::Session(std::string n, bool e) : name(std::move(n)), ephemeral(e) { Cookies.s = this; }

Error Session::ClearData(SiteData kinds) {
  if (!Cookies.calls || !Cookies.calls->clearData) return errNoSession;
  return Cookies.calls->clearData(*this, kinds);
}

std::shared_ptr<platform::DataStore> Session::dataStore() {
  std::lock_guard<std::mutex> lock(sessions);
  return store;
}

Error Session::attach() {
  std::unique_lock<std::mutex> lock(sessions);
  if (name.empty() && !ephemeral) return {};  // the platform's default store
  if (!store) {
    auto open = openStore;
    if (!open) return errNoSession;
    lock.unlock();
    auto r = open(*this);
    if (!r.ok()) return r.error();  // nothing cached: the next page tries again
    lock.lock();
    if (!store) store = *r;
  }
  ++pages;
  return {};
}

void Session::detach() {
  std::shared_ptr<platform::DataStore> closing;
  {
    std::lock_guard<std::mutex> lock(sessions);
    if (pages == 0) return;
    if (--pages == 0 && ephemeral) closing = std::move(store);
  }
  if (closing) closing->Close();  // its data goes with it
}

}  // namespace kivo
