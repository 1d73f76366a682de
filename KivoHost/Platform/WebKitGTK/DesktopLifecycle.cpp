/*
 * Watches the desktop's appearance, text scale, time zone and locale, and tells the app when one
 * of them really differs from before. start() takes a snapshot into g_state, then connects GTK's
 * settings, the file monitors and the settings portal; their events lead to the MayHaveChanged
 * functions, which work the value out afresh, compare it with the snapshot and report only a
 * difference. Repeated or unrelated events therefore cost nothing. Nothing here is locked, so
 * start(), stop() and the callbacks belong on the thread of GTK's main loop. watchWindow() stands
 * apart: its state lives as long as the window's signal handler.
 */
#include "KivoHost/Platform/WebKitGTK/DesktopLifecycle.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/NotificationCenter.h"

namespace KivoHost::DesktopLifecycle {

namespace {

// The portal's appearance setting: 0 no preference, 1 dark, 2 light; -1
// while no portal answered.
int g_portalScheme = -1;

// What start() acquires and stop() gives back. `last`, `zone` and `locale` hold the values last
// known to the app; `handlers` keeps ids because the settings object is GTK's own and outlives
// this state.
struct State {
  Watch watch;
  GDBusProxy* portal = nullptr;
  GCancellable* cancellable = nullptr;
  std::vector<GFileMonitor*> monitors;
  std::vector<std::pair<GObject*, gulong>> handlers;
  TraitCollection last;
  std::string zone, locale;
};
State* g_state = nullptr;

std::shared_ptr<UnifiedLog> log() {
  static auto l = UnifiedLog::make("kivo", "desktop");
  return l;
}

// The snapshot is replaced before the callback runs, so a callback that leads back here finds
// nothing new and does not recurse.
void traitsMayHaveChanged() {
  if (!g_state) return;
  TraitCollection now = currentTraits();
  if (now == g_state->last) return;
  g_state->last = now;
  if (g_state->watch.traitsChanged) g_state->watch.traitsChanged(now);
}

// Takes over the caller's reference to `v` and drops it on every path. A value that is not an
// unsigned 32-bit number leaves the known scheme as it was.
void readScheme(GVariant* v) {
  // Read answers a variant in a variant; ReadOne and the signal one.
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    // The inner variant comes with a reference of its own, so the outer one can go before the next
    // round.
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32))
    g_portalScheme = static_cast<int>(g_variant_get_uint32(v));
  if (v) g_variant_unref(v);
}

void portalSignal(GDBusProxy*, const char*, const char* signal, GVariant* params, gpointer) {
  if (g_strcmp0(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)")))
    return;
  const char *ns = nullptr, *key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from `params` and must not be freed; `value` is a new reference,
  // which either readScheme() consumes or the other branch releases.
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    readScheme(value);
    traitsMayHaveChanged();
  } else if (value) {
    g_variant_unref(value);
  }
}

void portalRead(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (!reply) {
    // No portal, or one without the setting: GTK's settings decide.
    if (error) g_error_free(error);
    // The signal stays connected even when this read fails, so a later change from the portal
    // still takes effect.
    return;
  }
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  g_variant_unref(reply);
  readScheme(v);
  traitsMayHaveChanged();
}

// Runs once the proxy is made or has failed; from here on g_state->portal owns the proxy.
void portalReady(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (!proxy) {
    if (error) g_error_free(error);
    return;
  }
  // stop() may have run while the proxy was being made; then nobody is left to own it.
  if (!g_state) {
    g_object_unref(proxy);
    return;
  }
  // A proxy is made even when its name has no owner, since auto-start is off, so success alone
  // does not show that a portal is running.
  char* owner = g_dbus_proxy_get_name_owner(proxy);
  if (!owner) {  // nobody offers the portal on this bus
    g_object_unref(proxy);
    return;
  }
  g_free(owner);
  g_state->portal = proxy;
  // Connected before the current value is asked for, so that a change made between the two is not
  // missed.
  g_signal_connect(proxy, "g-signal", G_CALLBACK(portalSignal), nullptr);
  g_dbus_proxy_call(proxy, "ReadOne",
                    g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                    G_DBUS_CALL_FLAGS_NONE, 2000, g_state->cancellable, portalRead, nullptr);
}

// Reduces a TZ value or a link target to the bare zone name:
// ":/usr/share/zoneinfo/posix/Europe/Paris" loses the colon, then all up to and including
// "zoneinfo/", then "posix/", leaving "Europe/Paris". A path without "zoneinfo/" keeps its leading
// slash, by which zoneIdentifier() rejects it.
std::string stripZone(std::string id) {
  if (!id.empty() && id.front() == ':') id.erase(0, 1);
  auto at = id.find("zoneinfo/");
  if (at != std::string::npos) id = id.substr(at + 9);
  if (id.rfind("posix/", 0) == 0 || id.rfind("right/", 0) == 0) id = id.substr(6);
  return id;
}

// Called for the zone link and for its neighbour "timezone" alike; when both are rewritten for one
// change, the second call finds the zone already stored and posts nothing. While TZ names a zone,
// edits to either file change nothing.
void zoneMayHaveChanged() {
  if (!g_state) return;
  std::string now = zoneIdentifier(g_state->watch.zoneFile);
  if (now == g_state->zone) return;
  g_state->zone = now;
  log()->log(LogLevel::Default, "the system time zone is now " + now);
  if (g_state->watch.resetZone) g_state->watch.resetZone();
  if (g_state->watch.center)
    g_state->watch.center->post({Notifications::kSystemTimeZoneDidChange, std::nullopt});
}

// An edit of the locale file that leaves LANG alone, or that the environment overrides, ends at
// the comparison.
void localeMayHaveChanged() {
  if (!g_state) return;
  std::string now = localeIdentifier(g_state->watch.localeFile);
  if (now == g_state->locale) return;
  g_state->locale = now;
  if (g_state->watch.center)
    g_state->watch.center->post({Notifications::kCurrentLocaleDidChange, std::nullopt});
}

// Needs g_state, which takes the monitor's reference. The callback travels as the signal's user
// data, so it can have no arguments and finds its state through g_state.
void monitor(const std::string& path, void (*changed)()) {
  if (path.empty()) return;
  GFile* f = g_file_new_for_path(path.c_str());
  GFileMonitor* m = g_file_monitor_file(f, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  g_object_unref(f);
  if (!m) return;
  g_signal_connect(m, "changed",
                   G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer fn) {
                     reinterpret_cast<void (*)()>(fn)();
                   }),
                   reinterpret_cast<gpointer>(changed));
  g_state->monitors.push_back(m);
}

// Cuts off the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both give "de_DE".
// "C.UTF-8" becomes "C", which names no language and so gives an empty string.
std::string localeOf(std::string id) {
  id = id.substr(0, id.find_first_of(".@"));
  if (id == "C" || id == "POSIX") return "";
  return id;
}

}  // namespace

// Scales the 17 points of "large" by the resolution over 96 and takes the nearest size: 96 gives
// 17, "large"; 120 gives 21.25, "extraExtraLarge".
std::string contentSizeCategoryFor(double dpi) {
  static const std::vector<std::pair<const char*, double>> sizes = {
      {"extraSmall", 14},
      {"small", 15},
      {"medium", 16},
      {"large", 17},
      {"extraLarge", 19},
      {"extraExtraLarge", 21},
      {"extraExtraExtraLarge", 23},
      {"accessibilityMedium", 28},
      {"accessibilityLarge", 33},
      {"accessibilityExtraLarge", 40},
      {"accessibilityExtraExtraLarge", 47},
      {"accessibilityExtraExtraExtraLarge", 53},
  };
  // Written as a negation so that NaN, too, ends here along with zero and negative values.
  if (!(dpi > 0)) return "large";
  double want = 17 * dpi / 96;
  const char* best = "large";
  double gap = 1e9;
  for (auto& [name, size] : sizes) {
    // The strict comparison lets the smaller size win a tie: 144 dpi wants 25.5, as far from 23 as
    // from 28, and gets "extraExtraExtraLarge".
    if (std::fabs(size - want) < gap) {
      gap = std::fabs(size - want);
      best = name;
    }
  }
  return best;
}

// A portal answer of 1 or 2 settles it; with 0 or -1 GTK decides, by its prefer-dark setting or by
// the ending of the theme's name. Without a default settings object, as when there is no display,
// the answer is light.
bool prefersDark() {
  if (g_portalScheme == 1) return true;
  if (g_portalScheme == 2) return false;
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return false;
  gboolean dark = FALSE;
  char* theme = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  // Lower case first, so that "Adwaita-Dark" matches as "Adwaita-dark" does.
  for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
  auto endsWith = [&](const char* tail) {
    std::string t = tail;
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  return dark || endsWith("-dark") || endsWith(":dark") || endsWith("_dark");
}

TraitCollection currentTraits() {
  TraitCollection t;
  t.displayScale = 1;
  t.userInterfaceStyle = prefersDark() ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
  int xft = -1;
  if (GtkSettings* s = gtk_settings_get_default()) g_object_get(s, "gtk-xft-dpi", &xft, nullptr);
  // GTK gives the resolution in 1024ths of a dot per inch: 98304 is 96. An unset value is -1 and
  // counts as 96, hence "large".
  t.preferredContentSizeCategory = contentSizeCategoryFor(xft > 0 ? xft / 1024.0 : 96);
  return t;
}

// Tries each source in turn and passes over one that leaves an empty name or an absolute path, so
// a TZ pointing at a file outside "zoneinfo/" falls through to the system's zone.
std::string zoneIdentifier(const std::string& zoneFile) {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string id = stripZone(tz);
    if (!id.empty() && id.front() != '/') return id;
  }
  if (!zoneFile.empty()) {
    // Reads the link's own text without following it; a zone file that is a plain copy gives null
    // here, and "timezone" is tried next.
    if (char* target = g_file_read_link(zoneFile.c_str(), nullptr)) {
      std::string id = stripZone(target);
      g_free(target);
      if (!id.empty() && id.front() != '/') return id;
    }
    char* dir = g_path_get_dirname(zoneFile.c_str());
    std::ifstream in(std::string(dir) + "/timezone");
    g_free(dir);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) return stripZone(line);
  }
  return "UTC";
}

// The first variable that is not empty decides, in the order of their precedence: with LC_ALL=C
// and LANG=fr_FR, LANG is not looked at and the file is read. A LANG line that names only C is
// passed over, and "en_US" is the last resort.
std::string localeIdentifier(const std::string& localeFile) {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string id = localeOf(v);
    if (!id.empty()) return id;
    break;  // set to C: the system file may still name one
  }
  if (!localeFile.empty()) {
    std::ifstream in(localeFile);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("LANG=", 0) != 0) continue;
      std::string v = line.substr(5);
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
      std::string id = localeOf(v);
      if (!id.empty()) return id;
    }
  }
  return "en_US";
}

// A second call while running does nothing, and its Watch is dropped.
void start(Watch watch) {
  if (g_state) return;
  g_state = new State;
  g_state->watch = std::move(watch);
  g_state->cancellable = g_cancellable_new();
  // The snapshot is taken before anything is connected, so the first event is measured against the
  // state at start. The portal has not answered yet; if its answer differs from GTK's, that is
  // reported as a change.
  g_state->last = currentTraits();
  g_state->zone = zoneIdentifier(g_state->watch.zoneFile);
  g_state->locale = localeIdentifier(g_state->watch.localeFile);
  if (GtkSettings* s = gtk_settings_get_default()) {
    for (const char* p : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name",
                          "notify::gtk-xft-dpi"}) {
      gulong id = g_signal_connect(
          s, p, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { traitsMayHaveChanged(); }),
          nullptr);
      g_state->handlers.emplace_back(G_OBJECT(s), id);
    }
  }
  // The settings portal, where the desktop runs one; never started for us.
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION,
                           static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                                                        G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES),
                           nullptr, "org.freedesktop.portal.Desktop",
                           "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                           g_state->cancellable, portalReady, nullptr);
  monitor(g_state->watch.zoneFile, zoneMayHaveChanged);
  if (!g_state->watch.zoneFile.empty()) {
    char* dir = g_path_get_dirname(g_state->watch.zoneFile.c_str());
    monitor(std::string(dir) + "/timezone", zoneMayHaveChanged);
    g_free(dir);
  }
  monitor(g_state->watch.localeFile, localeMayHaveChanged);
}

// Cancelling makes portal calls still under way finish with an error, so their callbacks return
// early. Resetting the scheme hands the dark preference back to GTK's settings.
void stop() {
  if (!g_state) return;
  g_cancellable_cancel(g_state->cancellable);
  g_object_unref(g_state->cancellable);
  for (auto [object, id] : g_state->handlers) g_signal_handler_disconnect(object, id);
  for (GFileMonitor* m : g_state->monitors) {
    g_file_monitor_cancel(m);
    g_object_unref(m);
  }
  if (g_state->portal) g_object_unref(g_state->portal);
  delete g_state;
  g_state = nullptr;
  g_portalScheme = -1;
}

namespace {

// Whether the focus is with the window or with one of its own dialogs (a
// window transient for it): the app's own alert over its window keeps the
// scene active, as on the phone.
bool focusedWithDialogs(GtkWindow* window) {
  if (gtk_window_is_active(window)) return true;
  GList* all = gtk_window_list_toplevels();
  bool found = false;
  for (GList* l = all; l && !found; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (!gtk_window_is_active(w)) continue;
    // Follows the chain of owners upwards, so a dialog opened from another dialog of the window
    // counts as well.
    for (GtkWindow* up = gtk_window_get_transient_for(w); up && !found;
         up = gtk_window_get_transient_for(up))
      found = up == window;
  }
  // Frees the list alone; the windows in it are not owned here.
  g_list_free(all);
  return found;
}

}  // namespace

void watchWindow(GtkWidget* window, std::function<void(bool)> focus,
                 std::function<void(bool)> shown) {
  struct Hooks {
    std::function<void(bool)> focus, shown;
    bool wasShown = false;
    GtkWindow* window = nullptr;
    guint pending = 0;  // the look at where the focus went, or 0
  };
  // Shared by both handlers and freed by the first one's destroy notice, when the window drops its
  // handlers.
  auto* hooks = new Hooks{std::move(focus), std::move(shown)};
  hooks->window = GTK_WINDOW(window);
  g_signal_connect_data(
      window, "notify::is-active", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
        auto* h = static_cast<Hooks*>(p);
        // The window's losing the focus and a dialog of its own gaining it
        // are two events: where the focus went is looked at once both came.
        if (h->pending) return;
        // The first event starts the wait and later ones join it, so a burst within 50 ms gives
        // one report, of the focus as it is at the end.
        h->pending = g_timeout_add(
            50,
            +[](gpointer p) -> gboolean {
              auto* h = static_cast<Hooks*>(p);
              // Cleared first, because the source ends with this call and its id must not be
              // removed later.
              h->pending = 0;
              // Told every time: the scene may have changed meanwhile (a
              // minimised window keeps its focus flag).
              if (h->focus) h->focus(focusedWithDialogs(h->window));
              return G_SOURCE_REMOVE;
            },
            h);
      }),
      hooks,
      +[](gpointer p, GClosure*) {
        auto* h = static_cast<Hooks*>(p);
        // A timer left running would fire with freed hooks.
        if (h->pending) g_source_remove(h->pending);
        delete h;
      },
      static_cast<GConnectFlags>(0));
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) -> gboolean {
                     auto* h = static_cast<Hooks*>(p);
                     bool now = !(e->new_window_state &
                                  (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
                     // Maximising and other state changes arrive here too and are filtered out.
                     // `wasShown` starts false, so the first visible state is reported, but a
                     // window that starts hidden is not.
                     if (now != h->wasShown) {
                       h->wasShown = now;
                       if (h->shown) h->shown(now);
                     }
                     return FALSE;
                   }),
                   hooks);
}

}  // namespace KivoHost::DesktopLifecycle
