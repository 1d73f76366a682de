/*
 * Answers questions about the machine and its power, and keeps the screen awake, over D-Bus. Name,
 * version and model are fixed at construction; battery and power profile come later from two
 * system-bus proxies' cached properties, which follow changes while the main context of the
 * connecting thread turns. Battery readings are unknown until monitoring is switched on, which
 * connects; the low-power question connects by itself. Keep-awake holds a cookie from the
 * session's screen saver, and a process-wide set of live states lets an exit hook hand back
 * cookies still held.
 */
#include "KivoHost/Platform/WebKitGTK/DesktopDevice.h"

#include <gio/gio.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "KivoHost/Platform/Log.h"

namespace KivoHost {

namespace {

// A value of os-release: shell-like quoting, backslash escapes inside.
std::string unquote(std::string v) {
  // The size check keeps a lone quote from counting as both its opening and its closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    char q = v.front();
    v = v.substr(1, v.size() - 2);
    // Between single quotes a backslash is an ordinary character, as in the shell.
    if (q == '\'') return v;
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
      // Drops the backslash and keeps what follows, so \" becomes a plain quote; a backslash at
      // the very end has nothing to escape and stays.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return v;
}

}  // namespace

// An empty path means the system's own file. A file that can't be opened gives an empty map, and a
// repeated key keeps its last value.
std::map<std::string, std::string> ReadOSRelease(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in;
  if (!path.empty()) {
    in.open(path);
  } else {
    in.open("/etc/os-release");
    if (!in) in.open("/usr/lib/os-release");
  }
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Only the first '=' splits, so a value may contain more of them; a line without a key is
    // skipped.
    if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
    out[line.substr(0, eq)] = unquote(line.substr(eq + 1));
  }
  return out;
}

// A service's object on the system bus, followed by a proxy whose
// properties the service's change signals keep current: UPower's display
// device, or the power profiles.
struct DesktopDevice::Service {
  const char* name;
  const char* path;
  const char* interface;
  const char* missing;  // what the log says when the service is not there
  // Owned. Must still be null when a Service is copied, as in the constructor below: a copy takes
  // no reference of its own, yet its destructor releases one.
  GDBusProxy* proxy = nullptr;
  bool reportedMissing = false;

  ~Service() {
    if (proxy) g_object_unref(proxy);
  }
  void connect() {
    if (proxy) return;
    GError* error = nullptr;
    // The flag leaves out the object's own signals only; property changes are still followed, and
    // they keep the cache current.
    proxy =
        g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS,
                                      nullptr, name, path, interface, nullptr, &error);
    std::string why;
    if (!proxy) {
      why = error ? error->message : "no system bus";
    } else {
      // A proxy can be made for a name nobody owns, so success alone does not show that the
      // service is there.
      gchar* owner = g_dbus_proxy_get_name_owner(proxy);
      if (!owner) why = std::string(name) + " is not on the system bus";
      g_free(owner);
    }
    if (error) g_error_free(error);
    // Without a bus there is nothing to follow: the next question tries
    // again, and the log has said it once.
    if (!why.empty() && !reportedMissing) {
      reportedMissing = true;
      UnifiedLog::make("kivo", "battery")
          ->log(LogLevel::Error, std::string(missing) + " (" + why + ")");
    }
  }
  // The caller releases the result; null without a proxy or when the property is not cached.
  GVariant* property(const char* name) const {
    return proxy ? g_dbus_proxy_get_cached_property(proxy, name) : nullptr;
  }
  // A battery the desktop knows of.
  bool present() const {
    GVariant* v = property("IsPresent");
    bool p = v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
    if (v) g_variant_unref(v);
    return p;
  }
  double level() const {
    // Presence decides first: a device reporting 55 % but not present gives -1, not 0.55.
    if (!present()) return -1;
    GVariant* v = property("Percentage");
    double level = -1;
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
      double pct = g_variant_get_double(v);
      // Clamped to 0..1: 42 gives 0.42, 130 gives 1, -5 gives 0.
      level = pct < 0 ? 0 : pct > 100 ? 1 : pct / 100;
    }
    if (v) g_variant_unref(v);
    return level;
  }
  BatteryState state() const {
    if (!present()) return BatteryState::Unknown;
    GVariant* v = property("State");
    // A missing or mistyped state becomes 0, which ends as Unknown below.
    guint32 s = v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
    if (v) g_variant_unref(v);
    switch (s) {
      case 1:  // charging
      case 5:  // plugged in, waiting to charge
        return BatteryState::Charging;
      case 4:  // fully charged
        return BatteryState::Full;
      case 2:  // discharging
      case 3:  // empty
      case 6:  // waiting to discharge
        return BatteryState::Unplugged;
      default:
        return BatteryState::Unknown;
    }
  }
};

DesktopDevice::DesktopDevice()
    : battery_(std::make_unique<Service>(
          Service{"org.freedesktop.UPower", "/org/freedesktop/UPower/devices/DisplayDevice",
                  "org.freedesktop.UPower.Device",
                  "battery: no power information; the battery level is unknown"})),
      profiles_(std::make_unique<Service>(Service{
          "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
          "battery: no power profiles; the low-power mode reads as off"})) {
  struct utsname u {};
  bool named = uname(&u) == 0;
  auto release = ReadOSRelease();
  auto field = [&](const char* k) {
    auto it = release.find(k);
    return it == release.end() ? std::string() : it->second;
  };
  systemName_ = field("NAME");
  if (systemName_.empty()) systemName_ = named ? u.sysname : "Linux";
  systemVersion_ = field("VERSION_ID");
  if (systemVersion_.empty()) systemVersion_ = named ? u.release : "";
  model_ = named ? u.machine : "";
}

DesktopDevice::~DesktopDevice() = default;

// Switching off hides the readings but keeps the proxy, so switching on again needs no new
// connection.
void DesktopDevice::setBatteryMonitoringEnabled(bool on) {
  monitoring_ = on;
  if (on) battery_->connect();
}

double DesktopDevice::batteryLevel() const { return monitoring_ ? battery_->level() : -1; }

bool DesktopDevice::lowPowerMode() {
  profiles_->connect();
  GVariant* v = profiles_->property("ActiveProfile");
  bool saving = v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) &&
                std::string(g_variant_get_string(v, nullptr)) == "power-saver";
  if (v) g_variant_unref(v);
  return saving;
}

BatteryState DesktopDevice::batteryState() const {
  return monitoring_ ? battery_->state() : BatteryState::Unknown;
}

// Keep-awake.

namespace {
constexpr char kSaverName[] = "org.freedesktop.ScreenSaver";
constexpr char kSaverPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kSaverInterface[] = "org.freedesktop.ScreenSaver";
constexpr int kSaverTimeoutMs = 5000;

std::mutex g_liveMu;
// Never freed, so the exit hook can still use the set whatever the order of static destruction.
std::set<ScreenSaverInhibitor::State*>& live() {
  static auto* s = new std::set<ScreenSaverInhibitor::State*>();
  return *s;
}
}  // namespace

// The calls are short round trips on the session bus and are waited for:
// keep-awake is asked for rarely, and the inhibition is then held (or its
// failure known) by the time the call returns, also at exit.
struct ScreenSaverInhibitor::State {
  std::string appName;
  GDBusConnection* bus = nullptr;
  mutable std::mutex mu;
  // The last request, which stays true even when the desktop refused the inhibition.
  bool wanted = false;
  std::optional<guint32> cookie;  // the inhibition the desktop holds

  // Called with `mu` held, since it may set `bus`. Consumes `args` on both paths; the caller
  // releases the reply.
  GVariant* call(const char* method, GVariant* args, const GVariantType* reply, std::string* why) {
    GError* error = nullptr;
    if (!bus) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GVariant* r = nullptr;
    if (bus) {
      r = g_dbus_connection_call_sync(bus, kSaverName, kSaverPath, kSaverInterface, method, args,
                                      reply, G_DBUS_CALL_FLAGS_NONE, kSaverTimeoutMs, nullptr,
                                      &error);
    } else {
      // `args` arrives floating and no call will take it, so it is sunk and freed here.
      g_variant_unref(g_variant_ref_sink(args));
    }
    if (!r && why) *why = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return r;
  }
  // Called with `mu` held.
  void take() {
    // A second Inhibit would overwrite the first cookie, which could then no longer be released.
    if (cookie) return;
    std::string why;
    GVariant* r =
        call("Inhibit", g_variant_new("(ss)", appName.c_str(), "keeping the screen awake"),
             G_VARIANT_TYPE("(u)"), &why);
    if (!r) {
      UnifiedLog::make("kivo", "power")
          ->log(LogLevel::Error, "keep-awake: no screen-saver service on the session bus (" + why +
                                     "); the screen may still sleep");
      // With no cookie stored, the next set(true) asks again.
      return;
    }
    guint32 c = 0;
    g_variant_get(r, "(u)", &c);
    g_variant_unref(r);
    cookie = c;
  }
  // Called with `mu` held.
  void release() {
    if (!cookie) return;
    GVariant* r = call("UnInhibit", g_variant_new("(u)", *cookie), nullptr, nullptr);
    if (r) g_variant_unref(r);
    // Forgotten whatever the reply, so a later take() requests a fresh cookie.
    cookie.reset();
  }
};

ScreenSaverInhibitor::ScreenSaverInhibitor(std::string appName)
    : state_(std::make_shared<State>()) {
  state_->appName = std::move(appName);
  std::lock_guard<std::mutex> lock(g_liveMu);
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // A process that ends while it keeps the screen awake lets it sleep.
    std::atexit([] {
      // Lock order is g_liveMu, then a state's `mu`; taking them the other way round elsewhere
      // could deadlock.
      std::lock_guard<std::mutex> lock(g_liveMu);
      for (State* s : live()) {
        std::lock_guard<std::mutex> l(s->mu);
        s->release();
      }
    });
  }
  live().insert(state_.get());
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  {
    // Leaves the set before the state goes away, since the exit hook follows raw pointers.
    std::lock_guard<std::mutex> lock(g_liveMu);
    live().erase(state_.get());
  }
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->release();
  if (state_->bus) g_object_unref(state_->bus);
  state_->bus = nullptr;
}

void ScreenSaverInhibitor::set(bool on) {
  // Held across the round trip, so wanted() and held() on other threads may wait for the desktop's
  // reply.
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->wanted = on;
  if (on) {
    state_->take();
  } else {
    state_->release();
  }
}

bool ScreenSaverInhibitor::wanted() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->wanted;
}

bool ScreenSaverInhibitor::held() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->cookie.has_value();
}

}  // namespace KivoHost
