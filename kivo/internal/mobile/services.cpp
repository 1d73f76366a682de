// The mobile backend's services that answer at once: application facts,
// shell, screen, theme, power, network, secrets and the device operations.
#include "kivo/internal/mobile/services.h"

#include <cmath>

namespace kivo::mobile {

const Error errNoApp = Error::New("kivo: no app opens ");

// A null window gives null as well. The result is borrowed from the shared pointer and lives no
// longer than its object.
serviceWindow* asServiceWindow(const std::shared_ptr<platform::Window>& w) {
  return dynamic_cast<serviceWindow*>(w.get());
}
serviceWindow* asServiceWindow(const std::shared_ptr<eventTarget>& t) {
  return dynamic_cast<serviceWindow*>(t.get());
}

// Each call makes a fresh service that holds nothing but the backend pointer, here and in the
// getters below. Shared state therefore lives in the backend, which must outlive every service
// handed out.
std::shared_ptr<platform::AppController> Backend::App() {
  return std::make_shared<appController>(this);
}
std::shared_ptr<platform::Dialogs> Backend::Dialogs() { return std::make_shared<dialogs>(this); }
std::shared_ptr<platform::Clipboard> Backend::Clipboard() {
  return std::make_shared<clipboard>(this);
}
std::shared_ptr<platform::Shell> Backend::Shell() { return std::make_shared<shell>(this); }
std::shared_ptr<platform::Screen> Backend::Screen() { return std::make_shared<screen>(this); }
std::shared_ptr<platform::Theme> Backend::Theme() { return std::make_shared<theme>(this); }
std::shared_ptr<platform::Power> Backend::Power() { return std::make_shared<power>(this); }
std::shared_ptr<platform::Network> Backend::Network() { return std::make_shared<network>(this); }
std::shared_ptr<platform::Secrets> Backend::Secrets() { return std::make_shared<secrets>(this); }

// --- application controller ------------------------------------------------------

bool appController::IsActive() { return !b->shown.empty(); }

std::vector<std::string> appController::PreferredLanguages() {
  // The list is never empty for the caller: without any language from the host it falls back to US
  // English.
  auto langs = b->appInfo().Languages;
  if (langs.empty()) return {"en-US"};
  return langs;
}

platform::Region appController::Region() {
  auto ai = b->appInfo();
  return platform::Region{ai.RegionLocale, static_cast<int>(ai.FirstWeekday),
                          static_cast<int>(ai.HourCycle)};
}

std::optional<platform::PackageInfo> appController::Package() {
  auto ai = b->appInfo();
  // The identifier decides whether there is a package at all; an empty name or version is passed
  // on as it is.
  if (ai.Identifier.empty()) return std::nullopt;
  return platform::PackageInfo{ai.Name, ai.Version, ai.Identifier};
}

// --- shell ---------------------------------------------------------------------

void shell::Beep() { b->Haptic("warning"); }

Error shell::OpenExternal(const std::string& url) {
  if (!b->t) return errNoHost;
  wire::OpenURLReply reply;
  {
    wire::OpenURL m;
    m.URL = url;
    b->t->call(m, reply);
  }
  // The message is the prefix with the URL appended, and errNoApp goes along as the wrapped error.
  if (!reply.OK) return Error::Wrap(errNoApp.text() + url, errNoApp);
  return {};
}

// Shares the path through the same host call as ShowItemInFolder. That call reads no reply, so
// there is no failure to report from here.
Error shell::OpenPath(const std::string& path) {
  ShowItemInFolder(path);
  return {};
}

void shell::ShowItemInFolder(const std::string& path) {
  if (b->t) {
    wire::ShareFile m;
    m.Path = path;
    b->t->call(m);
  }
}

// --- screen --------------------------------------------------------------------

std::vector<platform::Display> screen::Displays() {
  // Without a host the reply keeps its initial values, and one display is still returned.
  wire::ScreenReply s;
  if (b->t) b->t->call(wire::Screen{}, s);
  platform::Display d;
  d.ID = 1;
  d.Label = b->appInfo().Model;
  d.Bounds = {0, 0, static_cast<int>(std::lround(s.Width)),
              static_cast<int>(std::lround(s.Height))};
  d.WorkArea = d.Bounds;
  // The work area is the full bounds less the safe-area insets of the last window in the shown
  // list. Bounds of 390 by 844 with insets of 47 at the top and 34 at the bottom give an area at
  // 0, 47 of 390 by 763. With no window shown, or none found under that number, it stays equal to
  // the bounds.
  if (!b->shown.empty()) {
    auto it = b->windows.find(b->shown.back());
    if (serviceWindow* w = it == b->windows.end() ? nullptr : asServiceWindow(it->second)) {
      platform::Insets in = w->safeInsets();
      d.WorkArea = {static_cast<int>(in.Left), static_cast<int>(in.Top),
                    static_cast<int>(d.Bounds.Width - in.Left - in.Right),
                    static_cast<int>(d.Bounds.Height - in.Top - in.Bottom)};
    }
  }
  d.ScaleFactor = s.Scale;
  d.Internal = true;
  d.Primary = true;
  return {d};
}

// --- theme ---------------------------------------------------------------------

platform::Preferences theme::Preferences() {
  wire::ThemeReply r;
  if (b->t) b->t->call(wire::Theme{}, r);
  platform::Preferences p;
  // The four channels are packed into one number, first channel in the top byte: 0x3366CCFF
  // unpacks to 0x33, 0x66, 0xCC, 0xFF. Going through an unsigned 32-bit value keeps a sign out of
  // the shifts.
  auto a = static_cast<uint32_t>(r.Accent);
  p.Accent = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
              static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  p.ReduceMotion = r.ReduceMotion;
  p.ReduceTransparency = r.ReduceTransparency;
  p.HighContrast = r.IncreaseContrast;
  p.TextScale = r.TextScale;
  return p;
}

void theme::SetSource(const std::string& source) {
  if (b->t) {
    wire::SetAppearance m;
    m.Source = source;
    b->t->call(m);
  }
}

// --- power ---------------------------------------------------------------------

platform::Release power::KeepAwake(bool, const std::string&) {
  if (b->t) {
    wire::KeepAwake m;
    m.On = true;
    b->t->call(m);
  }
  // No counting: the host holds one flag, so any release lets the screen
  // sleep again.
  Backend* bk = b;
  // Captures the backend and not this service, which may be gone by the time the release runs. The
  // host connection is checked again then, since it may have changed in between.
  return [bk] {
    if (bk->t) {
      wire::KeepAwake m;
      m.On = false;
      bk->t->call(m);
    }
  };
}

bool power::OnBattery() {
  wire::BatteryReply r;
  if (!b->t) return false;
  b->t->call(wire::Battery{}, r);
  // A full battery that is not charging does not count as running on battery: level 0.8 without
  // charging gives true, level 1 gives false.
  return !r.Charging && r.Level < 1;
}

// --- network -------------------------------------------------------------------

platform::NetworkStatus network::Status() {
  wire::NetworkStatusReply r;
  if (b->t) b->t->call(wire::NetworkStatus{}, r);
  return {r.Online, r.Metered};
}

// Sent whenever the network module starts or stops watching; the host
// treats a second of either as the first. A report already on its way when
// the host stops finds no listener.
void network::Watch() {
  if (b->t) b->t->call(wire::WatchNetwork{});
}

void network::Unwatch() {
  if (b->t) b->t->call(wire::UnwatchNetwork{});
}

// --- secrets -------------------------------------------------------------------

namespace {
// The host reports failure as text, so an empty text means success.
Error hostError(const std::string& text) { return text.empty() ? Error() : Error::New(text); }
}  // namespace

Error secrets::SetSecret(const std::string& service, const std::string& account,
                         const platform::Bytes& value) {
  if (!b->t) return errNoHost;
  wire::SecretSetReply r;
  {
    wire::SecretSet m;
    m.Service = service;
    m.Account = account;
    m.Value = value;
    b->t->call(m, r);
  }
  return hostError(r.Error);
}

Result<platform::Bytes> secrets::Secret(const std::string& service, const std::string& account) {
  if (!b->t) return errNoHost;
  wire::SecretGetReply r;
  {
    wire::SecretGet m;
    m.Service = service;
    m.Account = account;
    b->t->call(m, r);
  }
  // The host's own error is looked at before the found flag; otherwise a failed lookup would be
  // reported as a missing secret.
  if (Error e = hostError(r.Error)) return e;
  if (!r.Found) return platform::ErrSecretNotFound;
  return std::move(r.Value);
}

Error secrets::DeleteSecret(const std::string& service, const std::string& account) {
  if (!b->t) return errNoHost;
  wire::SecretDeleteReply r;
  {
    wire::SecretDelete m;
    m.Service = service;
    m.Account = account;
    b->t->call(m, r);
  }
  // This reply is read for its error alone, so whether deleting an absent secret fails is up to
  // the host.
  return hostError(r.Error);
}

// --- device operations -----------------------------------------------------------

platform::BatteryStatus Backend::Battery() {
  // Hands on the host's figures as they are, unlike power::OnBattery, which turns them into a yes
  // or no.
  wire::BatteryReply r;
  if (t) t->call(wire::Battery{}, r);
  return {r.Level, r.Charging, r.LowPower};
}

void Backend::Haptic(const std::string& style) {
  if (t) {
    wire::Haptic m;
    m.Kind = style;
    t->call(m);
  }
}

void Backend::SetSystemBars(const std::string& style, bool hidden) {
  if (t) {
    wire::SetSystemBars m;
    m.Style = style;
    m.Hidden = hidden;
    t->call(m);
  }
}

void Backend::SetOrientations(uint32_t mask) {
  if (t) {
    wire::SetOrientations m;
    m.Mask = mask;
    t->call(m);
  }
}

// Every three bytes become four characters of six bits each, and a short last group is filled up
// with '='. The bytes 'M', 'a' make n = 0x4D6100, whose groups 19, 22 and 4 give "TWE" and then
// one '='. Empty input gives an empty string.
std::string base64(const platform::Bytes& b) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact final length, rounding up to whole groups: four bytes need (4 + 2) / 3 * 4 = 8
  // characters.
  out.reserve((b.size() + 2) / 3 * 4);
  for (size_t i = 0; i < b.size(); i += 3) {
    uint32_t n = uint32_t(b[i]) << 16;
    if (i + 1 < b.size()) n |= uint32_t(b[i + 1]) << 8;
    if (i + 2 < b.size()) n |= b[i + 2];
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < b.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < b.size() ? abc[n & 63] : '=';
  }
  return out;
}

void Backend::SetBarItems(std::shared_ptr<platform::Window> window,
                          const std::vector<platform::BarItem>& items) {
  // A window that is not one of the mobile backend's, or a null one, is ignored.
  if (serviceWindow* w = asServiceWindow(window)) setBarItems(*w, items);
}

void Backend::setBarItems(serviceWindow& w, const std::vector<platform::BarItem>& items) {
  // The window gets its items first and whether or not a host is connected; only the call below
  // depends on the host.
  w.setBarItems(items);
  wire::SetBarItems call;
  call.ID = w.windowID();
  // The three lists run in parallel, entry i of each describing item i. An item without an icon
  // therefore still adds an empty string, or later icons would move to the wrong button.
  for (const auto& it : items) {
    call.Titles.push_back(it.Title);
    call.Symbols.push_back(it.Symbol);
    call.Icons.push_back(base64(it.Icon));
  }
  // Sent for an empty list too, so the host also learns that no items are left.
  if (t) t->call(call);
}

}  // namespace kivo::mobile
