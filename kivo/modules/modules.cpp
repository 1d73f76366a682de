/*
 * Connects the public module objects to the platform backend. Settings that can wait are queued
 * with App.WhenReady; calls that need an answer run through onMain, and the shell and clipboard
 * ones report errLoopStopped when their work did not run. Events come the other way, through the
 * changed, event, pressed and bound methods, which run handlers after letting go of any lock.
 * Clipboard work is counted so that clean-up waits for the outermost operation, and session stores
 * are opened for the first page and counted by page.
 */
#include "kivo/modules.h"

#include "kivo/modules/modules_internal.h"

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
NetworkModule Network;
PowerModule Power;
ProtocolModule Protocol;

// This state and the ones below are created on first use and not deleted, so a reference kept in a
// queued closure or a RemoveFunc stays valid until the process ends.
SystemBarsState& systemBarsState() {
  static auto* s = new SystemBarsState();
  return *s;
}
ThemeState& themeState() {
  static auto* s = new ThemeState();
  return *s;
}
ScreenState& screenState() {
  static auto* s = new ScreenState();
  return *s;
}
NetworkState& networkState() {
  static auto* s = new NetworkState();
  return *s;
}
PowerState& powerState() {
  static auto* s = new PowerState();
  return *s;
}
GlobalShortcutState& globalShortcutState() {
  static auto* s = new GlobalShortcutState();
  return *s;
}
ClipboardState& clipboardState() {
  static auto* s = new ClipboardState();
  return *s;
}

// The value is stored inside the queued closure, not at the call, so several calls made before
// ready are applied one by one in their order.
void SystemBarsModule::SetHidden(bool h) {
  App.WhenReady([h] {
    SystemBarsState& s = systemBarsState();
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.hidden = h;
    }
    s.apply();
  });
}

// Copies both values under the lock and calls the device without it. A backend with no device
// operations is passed over silently. It makes no hop to the main thread itself; SetHidden gets
// there through App.WhenReady.
void SystemBarsState::apply() {
  BarStyle s;
  bool h;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = style;
    h = hidden;
  }
  if (auto [dev, ok] = device(); ok) dev->SetSystemBars(s, h);
}

void SystemBarsState::reset() {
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
  // Only the main thread is refused here; a call from another thread before Run goes on to onMain.
  if (!appState().initialized && isMainThread()) {
    Fatal(std::string("kivo: ") + what +
          " called before App.Run; call it once the application is ready (App.WhenReady)");
  }
}
}  // namespace

Error ShellModule::OpenExternal(const std::string& url) {
  requireBackend("Shell.OpenExternal");
  // This value survives only if onMain does not run the closure, which is how a call after the end
  // of the loop gets its error.
  Error err = errLoopStopped;
  onMain([&] { err = backend()->Shell()->OpenExternal(url); });
  return err;
}

// --- theme -----------------------------------------------------------------------

namespace {
// Two digits with a leading zero, so 10 gives "0a"; the third byte of the buffer holds the
// terminator.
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
  // Each digit of a short form is doubled: "f80" becomes "ff8800", and the next step adds "ff" to
  // make it opaque. A length such as 5 matches no form and fails the check for 8.
  if (h.size() == 3 || h.size() == 4) {
    std::string wide;
    for (char c : h) wide += std::string(2, c);
    h = wide;
  }
  if (h.size() == 6) h += "ff";
  if (h.size() != 8) return std::nullopt;
  // The loop above has refused other characters, so hexDigit cannot return -1 here.
  auto at = [&](int i) { return static_cast<uint8_t>(hexDigit(h[i]) * 16 + hexDigit(h[i + 1])); };
  return RGBA{at(0), at(2), at(4), at(6)};
}
}  // namespace

// An accent with alpha 0 stands for no accent and is written as null. Full alpha is left out: 10,
// 132, 255 with alpha 255 gives "#0a84ff", and with alpha 128 "#0a84ff80".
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

// Reads what themePreferencesJSON writes. Absent keys keep the defaults of ThemePreferences and
// unknown keys are ignored, but a known key of the wrong type fails the whole parse.
Result<ThemePreferences> parseThemePreferences(const nlohmann::json& j) {
  if (!j.is_object()) return Error::New("kivo: theme preferences: not an object");
  ThemePreferences p;
  auto accent = j.find("accent");
  if (accent != j.end() && !accent->is_null()) {
    // An accent that is not a string ends as nullopt too, so it shares the error for a malformed
    // colour.
    auto c = accent->is_string() ? parseHexColor(accent->get<std::string>()) : std::nullopt;
    if (!c) return Error::New("kivo: theme preferences: invalid accent " + accent->dump());
    p.Accent = *c;
  }
  // An absent key is no error and leaves the field alone; a null is one, since only the accent may
  // be null.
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

RemoveFunc ThemeModule::OnChange(std::function<void()> fn) {
  return themeState().onChange.add(std::move(fn));
}

// Answers from the cache until changed() or reset() drops it. The lock is released before onMain:
// holding it while waiting for the main thread would deadlock if that thread were in changed(),
// which needs the same mutex.
ThemePreferences ThemeState::preferences() {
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
  // A scale of zero or less counts as unknown and becomes 1.
  p.TextScale = pp.TextScale > 0 ? pp.TextScale : 1;
  std::lock_guard<std::mutex> lock(mu);
  cache = p;
  cacheValid = true;
  return p;
}

void ThemeState::apply() {
  ThemeSource s;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = source;
  }
  // With no source set, the platform's own theme is left as it is.
  if (!s.empty()) backend()->Theme()->SetSource(s);
}

// The cache is dropped before the listeners run, so one that calls preferences() gets fresh
// values. The lock must be released by then, as preferences() takes it again.
void ThemeState::changed() {
  {
    std::lock_guard<std::mutex> lock(mu);
    cacheValid = false;
  }
  fire(onChange);
}

void ThemeState::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    source.clear();
    cache = {};
    cacheValid = false;
  }
  onChange.clear();
}

RemoveFunc ScreenModule::OnChange(std::function<void()> fn) {
  return screenState().onChange.add(std::move(fn));
}

// Both adding and removing ask for a recount, so the platform watches only while someone listens.
// Removing a second time just recounts and changes nothing.
RemoveFunc NetworkModule::OnChange(std::function<void(const NetworkStatus&)> fn) {
  NetworkState& s = networkState();
  RemoveFunc remove = s.onChange.add(std::move(fn));
  s.rewatch();
  return [&s, remove = std::move(remove)] {
    remove();
    s.rewatch();
  };
}

void NetworkState::rewatch() {
  App.WhenReady([this] {
    // The listeners are counted when the closure runs, not when it was queued. One added and
    // removed within the same turn leaves the count as it was, and the platform hears nothing. A
    // second listener finds wanted and watching both true and stops at the next line.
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

// Gives the last values handed to changed() and does not ask the platform.
NetworkStatus NetworkModule::Status() {
  NetworkState& s = networkState();
  std::lock_guard<std::mutex> lock(s.mu);
  return NetworkStatus{s.online, s.metered};
}

void NetworkState::changed(bool on, bool met) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // A report that repeats the known state wakes nobody.
    if (online == on && metered == met) return;
    online = on;
    metered = met;
  }
  NetworkStatus status{on, met};
  // Fired without the lock, so that a listener may call Status().
  fire1(onChange, status);
}

void NetworkState::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    online = false;
    metered = false;
  }
  onChange.clear();
  // The backend is not told: Unwatch is not called, and the next rewatch() with a listener calls
  // Watch afresh.
  watching = false;
}

RemoveFunc PowerModule::OnSuspend(std::function<void()> fn) {
  return powerState().onSuspend.add(std::move(fn));
}
RemoveFunc PowerModule::OnResume(std::function<void()> fn) {
  return powerState().onResume.add(std::move(fn));
}
RemoveFunc PowerModule::OnLockScreen(std::function<void()> fn) {
  return powerState().onLockScreen.add(std::move(fn));
}
RemoveFunc PowerModule::OnUnlockScreen(std::function<void()> fn) {
  return powerState().onUnlockScreen.add(std::move(fn));
}

// A name other than these four is ignored.
void PowerState::event(const std::string& name) {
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

void PowerState::reset() {
  onSuspend.clear();
  onResume.clear();
  onLockScreen.clear();
  onUnlockScreen.clear();
}

// The handler is copied out and called without the lock, so it may change the registrations, even
// remove its own, while it runs. A press for an id no longer registered does nothing.
void GlobalShortcutState::pressed(int id) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = pressedFns.find(id);
    if (it == pressedFns.end()) return;
    fn = it->second;
  }
  if (fn) fn();
}

// Tells the handler only when the accelerator differs from the last one recorded for the id. A
// first "Ctrl+K" is passed on, a second is not, and a later "Ctrl+J" is.
void GlobalShortcutState::bound(int id, const std::string& accelerator) {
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

void GlobalShortcutState::reset() {
  std::lock_guard<std::mutex> lock(mu);
  pressedFns.clear();
  boundFns.clear();
  accelerators.clear();
}

// --- clipboard ---------------------------------------------------------------------

const Error ErrClipboardReentrant = Error::New("kivo: clipboard access from a clipboard provider");

// Runs one piece of clipboard work on the main thread. The work may lead to another operation
// before it returns, so a counter tracks the depth and only the outermost one, which brings it
// back to 0, runs the waiting releases.
Error ClipboardState::operation(const std::function<Error()>& work) {
  Error err = errLoopStopped;
  onMain([&] {
    // Leaves err at errLoopStopped, so a stopped clipboard answers like a stopped loop.
    if (stopped) return;
    if (providing) {
      err = ErrClipboardReentrant;
      return;
    }
    ++operations;
    try {
      err = work();
    } catch (...) {
      // Without this step the count would stay above 0 after an exception and later operations
      // would not run the releases.
      --operations;
      throw;
    }
    if (--operations > 0) return;
    std::vector<std::function<void()>> due;
    // Taking the whole list first lets a release call afterOperations without changing the vector
    // being walked.
    due.swap(releases);
    for (auto& fn : due) {
      if (!loop.post(fn)) fn();  // the loop has shut down: at once
    }
    if (afterClipboardOperations) afterClipboardOperations();
  });
  return err;
}

// While an operation is under way fn joins the releases; otherwise it is posted to the loop, or
// called at once when the loop no longer takes work.
void ClipboardState::afterOperations(std::function<void()> fn) {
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
  return clipboardState().operation([] { return backend()->Clipboard()->Flush(); });
}

Result<std::string> ClipboardModule::ReadText() {
  std::string text;
  Error err = clipboardState().operation([&] {
    text = backend()->Clipboard()->ReadText();
    return Error();
  });
  // When the operation did not run, text is still empty and err says why.
  return Result<std::string>(std::move(text), err);
}

Error ClipboardModule::WriteText(const std::string& text) {
  return clipboardState().operation([&] {
    backend()->Clipboard()->WriteText(text);
    return Error();
  });
}

Result<std::shared_ptr<const transfer::Data>> ClipboardModule::ReadData(
    const std::vector<std::string>& formats) {
  std::shared_ptr<const transfer::Data> data;
  Error err = clipboardState().operation([&] {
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
      // A value already settled has no provider left to run and needs no wrapping.
      if (r.value->settled()) {
        reps.push_back(r);
        continue;
      }
      reps.push_back(transfer::Lazy(r.format, [v = r.value]() -> Result<transfer::Buffer> {
        ClipboardState& s = clipboardState();
        // Providers can nest, so the earlier mark is put back rather than cleared. Clearing it
        // after an inner provider would let the rest of the outer one use the clipboard.
        const bool outer = s.providing;
        s.providing = true;
        auto out = v->read();
        s.providing = outer;
        return out;
      }));
    }
    items.emplace_back(std::move(reps));
  }
  auto guarded = std::make_shared<const transfer::Data>(std::move(items));
  return clipboardState().operation(
      [&] { return backend()->Clipboard()->WriteData(guarded, false, nullptr); });
}

// Also lifts the stop, so that operations work again for the next application in the same process.
void ClipboardState::reset() {
  operations = 0;
  providing = false;
  stopped = false;
  releases.clear();
  afterClipboardOperations = nullptr;
}

void flushClipboard() {
  // The end goes on when the platform cannot keep the contents.
  (void)clipboardState().operation([] { return backend()->Clipboard()->Flush(); });
}

// From here on operation() refuses work until reset().
void stopClipboard() { clipboardState().stopped = true; }

// --- notifications -------------------------------------------------------------------

namespace {
// Guards the map below, which shares ownership of each notification until it is forgotten or
// another with the same id replaces it.
std::mutex notifications;
std::map<std::string, std::shared_ptr<Notification>>& knownNotifications() {
  static auto* m = new std::map<std::string, std::shared_ptr<Notification>>();
  return *m;
}
}  // namespace

Notification::Notification() : s_(std::make_unique<notificationState>()) {}
Notification::~Notification() = default;

notificationState& stateOf(Notification& n) { return *n.s_; }

RemoveFunc Notification::OnClick(std::function<void()> fn) { return s_->onClick.add(std::move(fn)); }

void rememberNotification(std::shared_ptr<Notification> n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(notifications);
  std::string id = stateOf(*n).id;
  knownNotifications()[id] = std::move(n);
}

void forgetNotification(const std::string& id) {
  std::lock_guard<std::mutex> lock(notifications);
  knownNotifications().erase(id);
}

// Holding a reference of its own keeps the notification alive if a click handler forgets it, and
// with the lock released the handler may call forgetNotification.
void notificationClicked(const std::string& id) {
  std::shared_ptr<Notification> n;
  {
    std::lock_guard<std::mutex> lock(notifications);
    auto it = knownNotifications().find(id);
    if (it == knownNotifications().end()) return;
    n = it->second;
  }
  fire(stateOf(*n).onClick);
}

// --- sessions and cookies -------------------------------------------------------------

const Error errNoSession =
    Error::New("kivo: cookies: a CookiesModule of no session; use kivo.Cookies or Session.Cookies");

// Opens the store of a session; while it is empty, attachSession returns errNoSession for a
// session that needs one opened.
std::function<Result<std::shared_ptr<platform::DataStore>>(Session&)> openStore;

namespace {
// Guards the store and the page count of all sessions.
std::mutex sessions;
}  // namespace

CookiesModule::CookiesModule() : s_(std::make_unique<cookiesState>()) {}
CookiesModule::~CookiesModule() = default;

cookiesState& stateOf(CookiesModule& c) { return *c.s_; }

// A module needs both a session and an installed call table with this entry; Set, Delete and Clear
// check the same way.
Result<std::vector<Cookie>> CookiesModule::List(const CookieFilter& filter) {
  if (!s_->session || !s_->calls || !s_->calls->list) return errNoSession;
  return s_->calls->list(*s_->session, filter);
}
Error CookiesModule::Set(const Cookie& c) {
  if (!s_->session || !s_->calls || !s_->calls->set) return errNoSession;
  return s_->calls->set(*s_->session, c);
}
Error CookiesModule::Delete(const Cookie& c) {
  if (!s_->session || !s_->calls || !s_->calls->del) return errNoSession;
  return s_->calls->del(*s_->session, c);
}
Error CookiesModule::Clear() {
  if (!s_->session || !s_->calls || !s_->calls->clear) return errNoSession;
  return s_->calls->clear(*s_->session);
}

Session::Session(std::string n, bool e) : s_(std::make_unique<dataSessionState>()) {
  s_->name = std::move(n);
  s_->ephemeral = e;
  // Without this link the cookie calls would return errNoSession. It is a plain pointer to this
  // object, which must stay at its address while Cookies is used.
  stateOf(Cookies).session = this;
}
Session::~Session() = default;

dataSessionState& stateOf(Session& s) { return *s.s_; }

std::string Session::Name() const { return s_->name; }
bool Session::IsEphemeral() const { return s_->ephemeral; }

Error Session::ClearData(SiteData kinds) {
  const auto& calls = stateOf(Cookies).calls;
  if (!calls || !calls->clearData) return errNoSession;
  return calls->clearData(*this, kinds);
}

// Null before the first page attaches, for the default store, and once an ephemeral session has
// lost its last page.
std::shared_ptr<platform::DataStore> sessionStore(Session& session) {
  std::lock_guard<std::mutex> lock(sessions);
  return stateOf(session).store;
}

// Called once for each page and paired with detachSession. The page is counted only on success, so
// a failed attach needs no detach.
Error attachSession(Session& session) {
  dataSessionState& s = stateOf(session);
  std::unique_lock<std::mutex> lock(sessions);
  if (s.name.empty() && !s.ephemeral) return {};  // the platform's default store
  if (!s.store) {
    auto open = openStore;
    if (!open) return errNoSession;
    // The opener runs without the lock, so other sessions are not held up and it may call
    // sessionStore itself.
    lock.unlock();
    auto r = open(session);
    if (!r.ok()) return r.error();  // nothing cached: the next page tries again
    lock.lock();
    // Another thread may have opened the store meanwhile; the first one stored is kept, so that
    // all pages share it.
    if (!s.store) s.store = *r;
  }
  ++s.pages;
  return {};
}

// A count of 0 covers the default session, whose pages are not counted. With two pages, the first
// detach only lowers the count to 1. The second moves an ephemeral store out, so the next attach
// opens a new one, while a named session keeps its store for later pages.
void detachSession(Session& session) {
  dataSessionState& s = stateOf(session);
  std::shared_ptr<platform::DataStore> closing;
  {
    std::lock_guard<std::mutex> lock(sessions);
    if (s.pages == 0) return;
    if (--s.pages == 0 && s.ephemeral) closing = std::move(s.store);
  }
  // Closed after the lock is released, so that a slow close does not block other sessions.
  if (closing) closing->Close();  // its data goes with it
}

}  // namespace kivo
