// The window's chrome and its lifecycle on the desktop: titles in the real
// title bar, navigation bars and tab bars pressed through the X server, and
// the focus, minimise and appearance changes the desktop makes. A second X
// connection plays the window manager's part (there is none under Xvfb).
// Runs under a display (xvfb-run in scripts/test).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <signal.h>

#include <unistd.h>
#include <cstdlib>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "KivoHost/App/HostStateReset.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/WebKitGTK/NavigationChrome.h"
#include "KivoHost/Platform/WebKitGTK/SurfaceAccess.h"
#include "KivoHost/Platform/WebKitGTK/SurfacePresenter.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

// Last: its macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace KivoHost::testing {
namespace {

constexpr double kLimit = 20;

class Chrome : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installDialer();
    startPortal();
    if (!app) {
      WebKitGTKOptions o;
      o.ephemeral = true;
      // The system's zone and locale as files of the test's own, which it
      // changes as the desktop's settings would; the environment names neither.
      std::string dir = ::testing::TempDir() + "kivo-system-" + std::to_string(getpid());
      g_mkdir_with_parents(dir.c_str(), 0700);
      zoneFile = dir + "/localtime";
      localeFile = dir + "/locale";
      setZone("Europe/Paris");
      g_file_set_contents(localeFile.c_str(), "LANG=de_DE.UTF-8\n", -1, nullptr);
      for (const char* v : {"TZ", "LC_ALL", "LC_MESSAGES", "LANG"}) g_unsetenv(v);
      o.zoneFile = zoneFile;
      o.localeFile = localeFile;
      app = new WebKitGTKApplication(o);
    }
  }

  void SetUp() override {
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    previous = setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      if (m.empty()) return Bytes{};
      sent.emplace_back(m.begin(), m.end());
      // The core lets every navigation it is asked about go, unless the test says.
      if (m[0] == static_cast<uint8_t>(EventOp::WillNavigate)) return Bytes{allowNavigations};
      if (auto r = replies.find(static_cast<EventOp>(m[0])); r != replies.end()) return r->second();
      return Bytes{};
    });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(top()); }));
  }

  void TearDown() override {
    if (!WebKitGTKApplication::available()) return;
    for (int64_t id : opened)
      if (Host::shared()->find(id)) perform(CloseWindowCall{id});
    app->disconnect(scene);
    app->runUntil([] { return false; }, 0.05);
    setEventSender(previous);
    resetHostState();
  }

  template <class C>
  void perform(const C& c) {
    dispatchCall(*Host::shared(), Encode(c));
    app->layout();
  }
  // Creates and shows surface window `id`, closed again at the test's end.
  void openSurface(int64_t id) {
    CreateWindowCall c;
    c.id = id;
    c.surface = true;
    perform(c);
    opened.push_back(id);
    perform(ShowWindowCall{id});
  }

  void openWindow(int64_t id, bool show = true) {
    CreateWindowCall c;
    c.id = id;
    perform(c);
    opened.push_back(id);
    if (show) perform(ShowWindowCall{id});
  }

  GtkWidget* top() { return app->windowOf(scene); }
  bool waitFor(const std::function<bool()>& done) { return app->runUntil(done, kLimit); }

  // The events of one kind, as their payloads after the opcode.
  std::vector<Bytes> events(EventOp op) const {
    std::vector<Bytes> out;
    for (auto& e : sent)
      if (e[0] == static_cast<uint8_t>(op)) out.emplace_back(e.begin() + 1, e.end());
    return out;
  }
  // Active and background events in order, as "active" / "inactive" /
  // "background" / "foreground".
  std::vector<std::string> lifecycle() const {
    std::vector<std::string> out;
    for (auto& e : sent) {
      if (e[0] != static_cast<uint8_t>(EventOp::Active) &&
          e[0] != static_cast<uint8_t>(EventOp::Background))
        continue;
      WireReader r(std::span<const uint8_t>(e).subspan(1));
      bool on = r.boolean();
      if (e[0] == static_cast<uint8_t>(EventOp::Active))
        out.push_back(on ? "active" : "inactive");
      else
        out.push_back(on ? "background" : "foreground");
    }
    return out;
  }

  // A press and release of the first button at the middle of a widget,
  // made by the X server's test extension as the user's mouse makes it.
  void click(GtkWidget* w) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(w, top(), a.width / 2, a.height / 2, &x, &y));
    clickAt(x, y);
  }
  // The same at a point of the top-level window.
  void clickAt(int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top()), &ox, &oy);
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // The pointer comes to the spot first, as a hand moves the mouse there.
    XTestFakeMotionEvent(dpy, -1, ox + x, oy + y, 0);
    XFlush(dpy);
    app->runUntil([] { return false; }, 0.05);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
  }
  // Whether a widget has been given its place (and so can be pressed).
  static bool placed(GtkWidget* w) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return a.width > 1 && a.height > 1 && a.x >= 0 && a.y >= 0;
  }

  bool onScreen(GtkWidget* w) { return w && gtk_widget_get_mapped(w) && placed(w); }

  // The title the X server holds for the top-level window (what a title bar shows).
  std::string serverTitle() {
    GdkWindow* gdk = gtk_widget_get_window(top());
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_NAME"),
                          gdk_atom_intern_static_string("UTF8_STRING"), 0, 4096, FALSE, &type,
                          &format, &length, &data))
      return "";
    std::string s(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    g_free(data);
    return s;
  }

  // A handler for tel: links that writes down what it was given, as the
  // desktop's own handlers are found (the default for the scheme).
  static void installDialer() {
    if (!dialed.empty()) return;
    std::string dir = ::testing::TempDir() + "kivo-dialer-" + std::to_string(getpid());
    g_mkdir_with_parents((dir + "/data/applications").c_str(), 0700);
    g_mkdir_with_parents((dir + "/config").c_str(), 0700);
    dialed = dir + "/dialed";
    std::string script = dir + "/dial";
    g_file_set_contents(script.c_str(), ("#!/bin/sh\necho \"$1\" >> " + dialed + "\n").c_str(), -1,
                        nullptr);
    g_chmod(script.c_str(), 0700);
    std::string entry = "[Desktop Entry]\nType=Application\nName=Dialer\nExec=" + script +
                        " %u\nMimeType=x-scheme-handler/tel;\n";
    g_file_set_contents((dir + "/data/applications/kivo-dialer.desktop").c_str(), entry.c_str(), -1,
                        nullptr);
    g_file_set_contents((dir + "/config/mimeapps.list").c_str(),
                        "[Default Applications]\nx-scheme-handler/tel=kivo-dialer.desktop\n", -1,
                        nullptr);
    g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
  }
  static std::string dialedNumbers() {
    char* text = nullptr;
    if (!g_file_get_contents(dialed.c_str(), &text, nullptr, nullptr)) return "";
    std::string s = text;
    g_free(text);
    return s;
  }

  // Points the zone link at another zone, replacing it in one step as the
  // desktop's tools do.
  static void setZone(const std::string& zone) {
    std::string next = zoneFile + ".new";
    g_unlink(next.c_str());
    ASSERT_EQ(symlink(("/usr/share/zoneinfo/" + zone).c_str(), next.c_str()), 0);
    ASSERT_EQ(g_rename(next.c_str(), zoneFile.c_str()), 0);
  }

  // A session bus of the test's own with a settings portal on it, which
  // answers the appearance's colour scheme and announces its changes as
  // the desktop's portal does.
  static void startPortal() {
    if (portalBus) return;
    // Run in a session of its own (dbus-run-session, as CTest does): that bus.
    if (g_getenv("KIVO_PRIVATE_SESSION_BUS") && g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
      portalBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      if (!portalBus) return;
      privateSession = true;
      servePortal();
      // This session's accessibility bus, named for GTK and the screen
      // reader alike: the display may still name an earlier session's.
      if (GVariant* r = g_dbus_connection_call_sync(
              portalBus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
              G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)) {
        const char* address = nullptr;
        g_variant_get(r, "(&s)", &address);
        g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
        g_variant_unref(r);
      }
      return;
    }
    gchar* out = nullptr;
    gint status = 0;
    const char* argv[] = {"dbus-daemon",       "--session",     "--fork",
                          "--print-address=1", "--print-pid=1", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr) ||
        status != 0 || !out) {
      g_free(out);
      return;  // no bus: the portal test skips itself
    }
    std::string text = out;
    g_free(out);
    std::string address = text.substr(0, text.find('\n'));
    busPid = std::atoi(text.substr(text.find('\n') + 1).c_str());
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    // The bus goes with the test process (both suites use it).
    std::atexit(+[] {
      if (busPid > 0) kill(busPid, SIGTERM);
    });
    portalBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!portalBus) return;
    g_dbus_connection_set_exit_on_close(portalBus, FALSE);
    servePortal();
  }
  static void servePortal() {
    static const char* xml = R"xml(<node><interface name="org.freedesktop.portal.Settings">
      <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="v" direction="out"/></method>
      <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
      </interface></node>)xml";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char* method,
            GVariant* params, GDBusMethodInvocation* call, gpointer) {
          const char *ns = nullptr, *key = nullptr;
          g_variant_get(params, "(&s&s)", &ns, &key);
          if (g_strcmp0(method, "ReadOne") == 0 &&
              g_strcmp0(ns, "org.freedesktop.appearance") == 0 &&
              g_strcmp0(key, "color-scheme") == 0) {
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(v)", g_variant_new_uint32(colorScheme)));
          } else {
            g_dbus_method_invocation_return_dbus_error(
                call, "org.freedesktop.portal.Error.NotFound", "no such setting");
          }
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(portalBus, "/org/freedesktop/portal/desktop",
                                      info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    g_bus_own_name_on_connection(portalBus, "org.freedesktop.portal.Desktop",
                                 G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  }
  static void announceColorScheme(uint32_t scheme) {
    colorScheme = scheme;
    g_dbus_connection_emit_signal(portalBus, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
  }

  static inline WebKitGTKApplication* app = nullptr;
  static inline std::string dialed, zoneFile, localeFile;
  static inline GDBusConnection* portalBus = nullptr;
  static inline int busPid = 0;
  static inline bool privateSession = false;  // a bus started before this process
  static inline uint32_t colorScheme = 0;     // no preference
  std::shared_ptr<WindowScene> scene;
  EventSender previous;
  std::vector<Bytes> sent;
  std::map<EventOp, std::function<Bytes()>> replies;
  uint8_t allowNavigations = 1;
  std::vector<int64_t> opened;
};

std::shared_ptr<NavigationController> stackOf(int64_t id) {
  auto c = Navigation::shared()->controllers[id];
  return c ? c->navigationController() : nullptr;
}

TEST_F(Chrome, TheTitleBarShowsTheWindowsTitle) {
  openWindow(1);
  perform(SetTitleCall{1, "Inbox"});
  EXPECT_TRUE(waitFor([&] { return serverTitle() == "Inbox"; })) << serverTitle();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(top())), "Inbox");
  // A pushed window's title is the one shown, and the root's again after a pop.
  openWindow(2, false);
  perform(PushWindowCall{1, 2, "Message", false});
  EXPECT_TRUE(waitFor([&] { return serverTitle() == "Message"; })) << serverTitle();
  perform(PopWindowCall{2, false});
  EXPECT_TRUE(waitFor([&] { return serverTitle() == "Inbox"; })) << serverTitle();
}

TEST_F(Chrome, APushedScreenShowsABackButtonThatPopsIt) {
  openWindow(1);
  perform(SetTitleCall{1, "Inbox"});
  auto nav = stackOf(1);
  ASSERT_NE(nav, nullptr);
  // At the root of its stack a window shows no bar.
  EXPECT_EQ(NavigationChrome::barOf(*nav), nullptr);
  openWindow(2, false);
  perform(PushWindowCall{1, 2, "Message", true});
  GtkWidget* back = nullptr;
  ASSERT_TRUE(waitFor([&] {
    back = NavigationChrome::backButtonOf(*nav);
    return onScreen(back);
  }));
  EXPECT_EQ(NavigationChrome::barTitleOf(*nav), "Message");
  // The bar covers the top of the pushed window, which its safe area says.
  auto pushed = Host::shared()->find(2);
  EXPECT_EQ(pushed->safeAreaInsets().top, NavigationController::kBarHeight);
  GtkAllocation bar;
  gtk_widget_get_allocation(NavigationChrome::barOf(*nav), &bar);
  EXPECT_EQ(bar.y, 0);
  EXPECT_EQ(bar.height, static_cast<int>(NavigationController::kBarHeight));
  EXPECT_EQ(bar.width, 420);
  app->runUntil([] { return false; }, NavigationController::kTransitionSeconds + 0.1);
  EXPECT_TRUE(events(EventOp::Popped).empty());

  click(back);
  // The pop is reported once its transition is over, once.
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::Popped).empty(); }));
  app->runUntil([] { return false; }, NavigationController::kTransitionSeconds + 0.2);
  auto popped = events(EventOp::Popped);
  ASSERT_EQ(popped.size(), 1u);
  WireReader r(popped[0]);
  EXPECT_EQ(r.int64(), 2);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(NavigationChrome::barOf(*nav), nullptr) << "the root's bar is hidden again";
}

TEST_F(Chrome, ASurfacesScreensAreTheBarsAndItsBackPopsThem) {
  openSurface(5);
  auto nav = stackOf(5);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(NavigationChrome::barOf(*nav), nullptr);
  // The surface shows two screens over its root: the bar follows each change.
  perform(SetStackCall{5, {"Home", "List"}, {"0", "1"}});
  ASSERT_TRUE(waitFor([&] { return NavigationChrome::barTitleOf(*nav) == "List"; }));
  perform(SetStackCall{5, {"Home", "List", "Item"}, {"0", "1", "2"}});
  GtkWidget* back = nullptr;
  ASSERT_TRUE(waitFor([&] {
    back = NavigationChrome::backButtonOf(*nav);
    return NavigationChrome::barTitleOf(*nav) == "Item" && onScreen(back);
  }));
  app->runUntil([] { return false; }, NavigationController::kTransitionSeconds + 0.1);
  click(back);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::StackPopped).empty(); }));
  auto popped = events(EventOp::StackPopped);
  ASSERT_EQ(popped.size(), 1u);
  WireReader r(popped[0]);
  EXPECT_EQ(r.int64(), 5);
  EXPECT_EQ(r.int64(), 2) << "the root and one screen are left";
  ASSERT_TRUE(waitFor([&] { return NavigationChrome::barTitleOf(*nav) == "List"; }));
}

TEST_F(Chrome, ATabPressSelectsItAndTellsTheCore) {
  perform(CreateTabsCall{7});
  const char* titles[] = {"Home", "Search", "Profile"};
  const char* symbols[] = {"house", "magnifyingglass", "person"};
  for (int64_t i = 0; i < 3; i++) {
    openWindow(10 + i, false);
    perform(AddTabCall{7, 10 + i, titles[i], symbols[i], {}});
  }
  perform(SetTabBadgeCall{7, 2, "3"});
  perform(ShowTabsCall{7});
  auto bar = Navigation::shared()->tabs[7];
  ASSERT_NE(bar, nullptr);
  std::vector<GtkWidget*> buttons;
  ASSERT_TRUE(waitFor([&] {
    buttons = NavigationChrome::tabButtonsOf(*bar);
    return buttons.size() == 3 && onScreen(buttons[1]);
  }));
  GtkAllocation a;
  gtk_widget_get_allocation(NavigationChrome::tabBarOf(*bar), &a);
  EXPECT_EQ(a.y + a.height, 880);
  EXPECT_EQ(a.height, static_cast<int>(TabBarController::kTabBarHeight));
  // The tab's window knows the bar covers its bottom.
  EXPECT_EQ(Host::shared()->find(10)->safeAreaInsets().bottom, TabBarController::kTabBarHeight);
  // The titles and the badge are what the user reads (the accessible names).
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(buttons[0])), "Home");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(buttons[2])), "Profile (3)");
  EXPECT_TRUE(
      gtk_style_context_has_class(gtk_widget_get_style_context(buttons[0]), "kivo-selected"));

  click(buttons[1]);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::TabSelected).empty(); }));
  auto picked = events(EventOp::TabSelected);
  ASSERT_EQ(picked.size(), 1u);
  WireReader r(picked[0]);
  EXPECT_EQ(r.int64(), 7);
  EXPECT_EQ(r.int64(), 1);
  EXPECT_EQ(bar->selectedIndex(), 1u);
  // The second tab's window is the one shown now, and its button is the selected one.
  auto second = Host::shared()->find(11);
  EXPECT_TRUE(second->window() && !second->hiddenInTree());
  EXPECT_EQ(Host::shared()->find(10)->window(), nullptr);
  ASSERT_TRUE(waitFor([&] {
    buttons = NavigationChrome::tabButtonsOf(*bar);
    return buttons.size() == 3 &&
           gtk_style_context_has_class(gtk_widget_get_style_context(buttons[1]), "kivo-selected");
  }));
  // The core's own selection sends nothing.
  perform(SelectTabCall{7, 2});
  app->runUntil([] { return false; }, 0.1);
  EXPECT_EQ(events(EventOp::TabSelected).size(), 1u);
}

// The window manager's part, on a connection of its own: it moves the
// keyboard focus, and minimises a window by unmapping it (and restores it
// by mapping it again), as managers without the hidden state do.
class Manager {
 public:
  Manager() : dpy_(XOpenDisplay(nullptr)) {}
  ~Manager() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  void focus(::Window w) {
    // Only a window on screen takes the focus (the server refuses the others).
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable) return;
    XSetInputFocus(dpy_, w, RevertToNone, CurrentTime);
    XFlush(dpy_);
  }
  void point(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, 0);
    XFlush(dpy_);
  }
  void minimise(::Window w) {
    XUnmapWindow(dpy_, w);
    XFlush(dpy_);
  }
  void restore(::Window w) {
    XMapWindow(dpy_, w);
    XFlush(dpy_);
  }

 private:
  Display* dpy_;
};

TEST_F(Chrome, FocusAndMinimisingAreTheScenesLifecycle) {
  Manager wm;
  ASSERT_TRUE(wm.ok());
  openWindow(1);
  ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(top()));
  // A window of another program to give the focus to.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(other), 600, 100);
  gtk_widget_show(other);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(other); }));
  ::Window otherXid = GDK_WINDOW_XID(gtk_widget_get_window(other));
  // The pointer rests outside the window: only the focus moves it in and out.
  wm.point(700, 150);

  auto stateIs = [&](ActivationState s) { return scene->activationState() == s; };
  wm.focus(xid);
  ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(GTK_WINDOW(top())); }));
  app->runUntil([] { return false; }, 0.2);
  sent.clear();
  wm.focus(otherXid);
  ASSERT_TRUE(waitFor([&] { return stateIs(ActivationState::ForegroundInactive); }));
  wm.focus(xid);
  ASSERT_TRUE(waitFor([&] { return stateIs(ActivationState::ForegroundActive); }));
  EXPECT_EQ(lifecycle(), (std::vector<std::string>{"inactive", "active"}));

  app->runUntil([] { return false; }, 0.2);  // focus events still on their way

  // The app's own dialog over its window takes the focus: the scene stays active.
  sent.clear();
  GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(top()));
  gtk_widget_show(dialog);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(dialog); }));
  // Given the focus once the server shows it.
  ASSERT_TRUE(waitFor([&] {
    wm.focus(GDK_WINDOW_XID(gtk_widget_get_window(dialog)));
    app->runUntil([] { return false; }, 0.05);
    return gtk_window_is_active(GTK_WINDOW(dialog));
  }));
  app->runUntil([] { return false; }, 0.2);
  EXPECT_EQ(scene->activationState(), ActivationState::ForegroundActive);
  gtk_widget_destroy(dialog);
  wm.focus(xid);
  ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(GTK_WINDOW(top())); }));
  app->runUntil([] { return false; }, 0.2);
  EXPECT_EQ(lifecycle(), std::vector<std::string>{});

  sent.clear();
  wm.minimise(xid);
  ASSERT_TRUE(waitFor([&] { return stateIs(ActivationState::Background); }));
  wm.restore(xid);
  ASSERT_TRUE(waitFor([&] { return scene->foreground(); }));
  ASSERT_TRUE(waitFor([&] {
    wm.focus(xid);  // once the server shows it again
    app->runUntil([] { return false; }, 0.05);
    return stateIs(ActivationState::ForegroundActive);
  }));
  EXPECT_EQ(lifecycle(),
            (std::vector<std::string>{"inactive", "background", "foreground", "active"}));
  gtk_widget_destroy(other);
}

TEST_F(Chrome, TheDesktopsDarkPreferenceIsTheTheme) {
  openWindow(1);
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  app->runUntil([] { return false; }, 0.05);
  EXPECT_FALSE(Host::shared()->theme().dark);
  sent.clear();
  // The desktop switches to dark while the app runs (its settings daemon
  // sets this for every GTK program).
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::ThemeChanged).empty(); }));
  EXPECT_EQ(events(EventOp::ThemeChanged).size(), 1u);
  EXPECT_TRUE(Host::shared()->theme().dark);
  // A larger font resolution is a larger text size.
  int dpi = 0;
  g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
  g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
  ASSERT_TRUE(waitFor([&] { return events(EventOp::ThemeChanged).size() == 2; }));
  EXPECT_GT(Host::shared()->theme().textScale, 1.2);
  g_object_set(settings, "gtk-xft-dpi", dpi, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  app->runUntil([] { return false; }, 0.05);
  EXPECT_FALSE(Host::shared()->theme().dark);
}

TEST_F(Chrome, ThePortalsColourSchemeComesFirst) {
  if (!portalBus) GTEST_SKIP() << "no dbus-daemon to run a portal on";
  openWindow(1);
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  app->runUntil([] { return false; }, 0.1);
  EXPECT_FALSE(Host::shared()->theme().dark);
  sent.clear();
  announceColorScheme(1);  // prefer dark
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::ThemeChanged).empty(); }));
  EXPECT_TRUE(Host::shared()->theme().dark);
  // The portal's light beats GTK's own dark preference.
  announceColorScheme(2);
  ASSERT_TRUE(waitFor([&] { return !Host::shared()->theme().dark; }));
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  app->runUntil([] { return false; }, 0.1);
  EXPECT_FALSE(Host::shared()->theme().dark);
  // No preference: GTK's decides again.
  announceColorScheme(0);
  ASSERT_TRUE(waitFor([&] { return Host::shared()->theme().dark; }));
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  app->runUntil([] { return false; }, 0.1);
  EXPECT_EQ(events(EventOp::ThemeChanged).size(), 4u);
}

TEST_F(Chrome, ZoneAndLocaleChangesAreTheSystemsNotifications) {
  EXPECT_EQ(app->systemTimeZoneIdentifier(), "Europe/Paris");
  EXPECT_EQ(app->currentLocaleIdentifier(), "de_DE");
  setZone("America/New_York");
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::TimeZoneChanged).empty(); }));
  // The cached zone went first: the event names the new one.
  auto zones = events(EventOp::TimeZoneChanged);
  WireReader r(zones[0]);
  EXPECT_EQ(r.string(), "America/New_York");
  EXPECT_EQ(app->systemTimeZoneIdentifier(), "America/New_York");
  g_file_set_contents(localeFile.c_str(), "LANG=\"fr_FR.UTF-8\"\n", -1, nullptr);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::LocaleChanged).empty(); }));
  EXPECT_EQ(app->currentLocaleIdentifier(), "fr_FR");
  app->runUntil([] { return false; }, 0.2);
  EXPECT_EQ(events(EventOp::TimeZoneChanged).size(), 1u) << "one change, one notification";
  EXPECT_EQ(events(EventOp::LocaleChanged).size(), 1u);
  setZone("Europe/Paris");
  g_file_set_contents(localeFile.c_str(), "LANG=de_DE.UTF-8\n", -1, nullptr);
  app->runUntil([] { return false; }, 0.2);
}

TEST_F(Chrome, PlainAndPlugInViewsAreDrawnAtTheirFrames) {
  // A plug-in's native view (blue, filling its window) with a view of its own (red).
  auto native = std::make_shared<View>(Rect{0, 0, 10, 10});
  native->backgroundColor = Color{0.2, 0.4, 0.6, 1};
  auto inner = std::make_shared<View>(Rect{20, 100, 80, 60});
  inner->backgroundColor = Color{1, 0, 0, 1};
  native->addSubview(inner);
  CreateWindowCall c;
  c.id = 6;
  c.viewType = "kivo.native";
  c.viewArgs = std::to_string(reinterpret_cast<uintptr_t>(native.get()));
  perform(c);
  opened.push_back(6);
  perform(ShowWindowCall{6});
  ASSERT_NE(Host::shared()->find(6), nullptr);
  auto at = [&](int x, int y) -> std::vector<int> {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(top()), x, y, 1, 1);
    if (!pb) return {};
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    std::vector<int> rgb{p[0], p[1], p[2]};
    g_object_unref(pb);
    return rgb;
  };
  Rect r = inner->convertTo(inner->bounds(), nullptr);
  int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
  EXPECT_TRUE(waitFor([&] {
    return at(x + 40, y + 30) == std::vector<int>{255, 0, 0};
  })) << "the inner view is not drawn at "
      << x << "," << y;
  EXPECT_EQ(at(x - 5, y + 30), (std::vector<int>{51, 102, 153}));
  EXPECT_EQ(at(x + 85, y + 30), (std::vector<int>{51, 102, 153}));
  EXPECT_EQ(at(x + 40, y + 65), (std::vector<int>{51, 102, 153}));
}

TEST_F(Chrome, ATelLinkInAFrameIsNeverHandedOut) {
  openWindow(1);
  // The same kind of link in the page and in a frame of it, one above the other.
  LoadHTMLCall load;
  load.id = 1;
  load.html = R"html(<body style="margin:0">
    <a href="tel:+15550001" style="display:block;height:100px;background:#cfc">page</a>
    <iframe style="display:block;border:0;width:300px;height:120px" srcdoc="
      <body style='margin:0'><a href='tel:+15550002'
        style='display:block;height:100px;background:#fcc'>frame</a></body>"></iframe>
  </body>)html";
  perform(load);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::LoadFinished).empty(); }));
  app->runUntil([] { return false; }, 0.5);  // painted
  auto mainFrameNavigationsTo = [&](const std::string& url) {
    int n = 0;
    for (auto& e : events(EventOp::WillNavigate)) {
      WireReader r(e);
      r.int64();
      std::string to = r.string();
      if (to == url && r.boolean()) n++;
    }
    return n;
  };

  // The page's own link is the user's, in the main frame: the system opens it.
  clickAt(50, 50);
  ASSERT_TRUE(waitFor([&] { return dialedNumbers().find("+15550001") != std::string::npos; }))
      << "the desktop's handler never got the page's link";
  // The frame's is cancelled: neither the handler nor the core sees it.
  clickAt(50, 150);
  app->runUntil([] { return false; }, 1.5);
  EXPECT_EQ(dialedNumbers().find("+15550002"), std::string::npos) << dialedNumbers();
  EXPECT_EQ(mainFrameNavigationsTo("tel:+15550002"), 0);
  EXPECT_EQ(mainFrameNavigationsTo("tel:+15550001"), 0) << "an unhandled scheme is not asked about";
}

TEST_F(Chrome, AFramesLinksAndFormsAreDecidedAsTheFramesOrTheTops) {
  openWindow(1);
  // Six things to press in a frame, 80 points apart, and a link of the page below.
  LoadHTMLCall load;
  load.id = 1;
  load.html = R"html(<body style="margin:0">
    <iframe style="display:block;border:0;width:400px;height:480px" srcdoc="
      <body style='margin:0'>
      <a href='http://127.0.0.1:59999/in-frame' style='display:block;height:80px'>in the frame</a>
      <a href='http://127.0.0.1:59999/on-top' target='_top' style='display:block;height:80px'>top</a>
      <form action='http://127.0.0.1:59999/form'><button style='width:200px;height:80px'>send</button></form>
      <a href='http://127.0.0.1:59999/same' onclick='event.preventDefault()'
         style='display:block;height:80px'>prevented</a>
      <form id='f' action='http://127.0.0.1:59999/scripted'></form>
      <button style='width:200px;height:80px' onclick='document.getElementById(&quot;f&quot;).submit()'>script</button>
      <a href='http://127.0.0.1:59999/retarget' onclick='this.target=&quot;_top&quot;'
         style='display:block;height:80px'>retargeted</a>
      </body>"></iframe>
    <a href="http://127.0.0.1:59999/same" style="display:block;height:80px">the page's</a>
  </body>)html";
  perform(load);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::LoadFinished).empty(); }));
  app->runUntil([] { return false; }, 0.5);
  allowNavigations = 0;  // the core refuses them: nothing leaves the page (no server listens)
  // What the core was asked, as "url main|sub user|script" lines.
  auto asked = [&] {
    std::vector<std::string> out;
    for (auto& e : events(EventOp::WillNavigate)) {
      WireReader r(e);
      r.int64();
      std::string url = r.string();
      bool main = r.boolean(), user = r.boolean();
      if (url.find("127.0.0.1:59999") != std::string::npos)
        out.push_back(url + (main ? " main" : " sub") + (user ? " user" : " script"));
    }
    return out;
  };
  for (int y : {40, 120, 200}) {
    size_t before = asked().size();
    clickAt(50, y);
    ASSERT_TRUE(waitFor([&] { return asked().size() == before + 1; })) << y;
  }
  // A link the frame's page prevents goes nowhere; the page's own link to
  // the same address after it is the main frame's.
  clickAt(50, 280);
  app->runUntil([] { return false; }, 0.3);
  clickAt(50, 520);
  ASSERT_TRUE(waitFor([&] { return asked().size() == 4; }));
  clickAt(50, 360);
  ASSERT_TRUE(waitFor([&] { return asked().size() == 5; }));
  // The frame's own listener sends its link to the top after the report.
  clickAt(50, 440);
  ASSERT_TRUE(waitFor([&] { return asked().size() == 6; }));
  EXPECT_EQ(asked(), (std::vector<std::string>{"http://127.0.0.1:59999/in-frame sub user",
                                               "http://127.0.0.1:59999/on-top main user",
                                               "http://127.0.0.1:59999/form? sub user",
                                               "http://127.0.0.1:59999/same main user",
                                               "http://127.0.0.1:59999/scripted? sub user",
                                               "http://127.0.0.1:59999/retarget main user"}));
}

TEST_F(Chrome, TheSurfacesElementsAreFoundThroughATK) {
  auto node = [](WireWriter& w, int64_t id, int64_t role, const char* label, const char* value,
                 std::array<double, 4> box) {
    w.int64(id);
    w.int64(0);
    w.int64(role);
    w.string(label);
    w.string(value);
    w.string(std::string(label) + " hint");
    for (double v : box) w.float64(v);
    w.int64(0);
    w.int64(1);
    w.int64(0);
  };
  replies[EventOp::AccessibilityTree] = [&] {
    WireWriter nodes;
    node(nodes, 1, 0, "", "", {0, 0, 10, 10});  // nothing to read: left out
    node(nodes, 2, 2, "Send", "", {10, 20, 100, 40});
    node(nodes, 3, 7, "Volume", "50%", {10, 80, 200, 30});
    WireWriter w;
    w.bytes(nodes.buf);
    return w.buf;
  };
  replies[EventOp::AccessibilityAction] = [] { return Bytes{1}; };
  openSurface(5);
  auto surface = Host::shared()->surface(5);
  ASSERT_NE(surface, nullptr);
  GtkWidget* area = nullptr;
  ASSERT_TRUE(waitFor([&] {
    area = SurfacePresenter::areaOf(*surface->layer);
    return area && gtk_widget_get_mapped(area);
  }));

  AtkObject* pane = gtk_widget_get_accessible(area);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(atk_object_get_role(pane), ATK_ROLE_PANEL);
  ASSERT_EQ(atk_object_get_n_accessible_children(pane), 2);
  AtkObject* send = atk_object_ref_accessible_child(pane, 0);
  AtkObject* volume = atk_object_ref_accessible_child(pane, 1);
  EXPECT_STREQ(atk_object_get_name(send), "Send");
  EXPECT_STREQ(atk_object_get_description(send), "Send hint");
  EXPECT_EQ(atk_object_get_role(send), ATK_ROLE_PUSH_BUTTON);
  EXPECT_EQ(atk_object_get_index_in_parent(volume), 1);
  EXPECT_STREQ(atk_object_get_name(volume), "Volume");
  EXPECT_EQ(atk_object_get_role(volume), ATK_ROLE_SLIDER);
  gchar* text = nullptr;
  atk_value_get_value_and_text(ATK_VALUE(volume), nullptr, &text);
  EXPECT_STREQ(text, "50%");
  g_free(text);
  // Where the element is, in the window and on the screen.
  Rect inWindow = surface->convertTo({10, 20, 100, 40}, nullptr);
  gint x, y, w, h;
  atk_component_get_extents(ATK_COMPONENT(send), &x, &y, &w, &h, ATK_XY_WINDOW);
  EXPECT_EQ(
      std::vector<int>({x, y, w, h}),
      std::vector<int>({static_cast<int>(inWindow.x), static_cast<int>(inWindow.y), 100, 40}));
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top()), &ox, &oy);
  atk_component_get_extents(ATK_COMPONENT(send), &x, &y, &w, &h, ATK_XY_SCREEN);
  EXPECT_EQ(x, static_cast<int>(inWindow.x) + ox);
  EXPECT_EQ(y, static_cast<int>(inWindow.y) + oy);
  // The screen reader's press and the slider's steps reach the core.
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(send)), 1);
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(volume)), 3);
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(send), 0));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(volume), 1));
  std::vector<std::string> acts;
  for (auto& e : events(EventOp::AccessibilityAction)) {
    WireReader r(e);
    r.int64();
    int64_t n = r.int64();
    acts.push_back(std::to_string(n) + " " + r.string());
  }
  EXPECT_EQ(acts, (std::vector<std::string>{"2 press", "3 increment"}));
  g_object_unref(send);
  g_object_unref(volume);

  // A change the core announces is read again, and the children say so.
  int added = 0;
  g_signal_connect(
      pane, "children-changed::add",
      G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }),
      &added);
  replies[EventOp::AccessibilityTree] = [&] {
    WireWriter nodes;
    node(nodes, 4, 3, "Terms", "", {10, 200, 80, 20});
    WireWriter w;
    w.bytes(nodes.buf);
    return w.buf;
  };
  perform(AccessibilityChangedCall{5, 4});
  EXPECT_EQ(added, 1);
  ASSERT_EQ(atk_object_get_n_accessible_children(pane), 1);
  AtkObject* terms = atk_object_ref_accessible_child(pane, 0);
  EXPECT_STREQ(atk_object_get_name(terms), "Terms");
  EXPECT_EQ(atk_object_get_role(terms), ATK_ROLE_LINK);
  g_object_unref(terms);
}

// A screen reader, in a process of its own, reads the surface's elements
// from the desktop's accessibility bus. The application joins that bus when
// GTK starts, so the session bus must be there before the process (CTest
// runs this program under dbus-run-session).
TEST_F(Chrome, TheSurfacesElementsAreReadByAScreenReader) {
  if (!privateSession)
    GTEST_SKIP() << "not in a session bus of its own (run under dbus-run-session)";
  if (system(
          "/usr/bin/python3 -c 'import gi; gi.require_version(\"Atspi\", \"2.0\")' 2>/dev/null") !=
      0)
    GTEST_SKIP() << "no AT-SPI client library for /usr/bin/python3";
  auto node = [](WireWriter& w, int64_t id, int64_t role, const char* label, const char* value,
                 std::array<double, 4> box) {
    w.int64(id);
    w.int64(0);
    w.int64(role);
    w.string(label);
    w.string(value);
    w.string("");
    for (double v : box) w.float64(v);
    w.int64(0);
    w.int64(1);
    w.int64(0);
  };
  replies[EventOp::AccessibilityTree] = [&] {
    WireWriter nodes;
    node(nodes, 2, 2, "Send", "", {10, 20, 100, 40});
    node(nodes, 3, 7, "Volume", "50%", {10, 80, 200, 30});
    WireWriter w;
    w.bytes(nodes.buf);
    return w.buf;
  };
  openSurface(5);
  auto surface = Host::shared()->surface(5);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(waitFor([&] {
    GtkWidget* area = SurfacePresenter::areaOf(*surface->layer);
    return area && gtk_widget_get_mapped(area);
  }));
  std::string pid = std::to_string(getpid());
  const char* argv[] = {"/usr/bin/python3", KIVO_SCREEN_READER, pid.c_str(), nullptr};
  GPid child = 0;
  gint out = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                       G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, nullptr,
                                       &out, nullptr, nullptr));
  // The reader asks this process, which answers from its main loop meanwhile.
  struct Ended {
    bool done = false;
    gint status = 0;
  } ended;
  g_child_watch_add(
      child,
      +[](GPid, gint status, gpointer p) {
        static_cast<Ended*>(p)->done = true;
        static_cast<Ended*>(p)->status = status;
      },
      &ended);
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  std::string lines;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) lines.append(buf, static_cast<size_t>(n));
  };
  ASSERT_TRUE(waitFor([&] {
    drain();
    return ended.done;
  }));
  drain();
  close(out);
  EXPECT_TRUE(g_spawn_check_wait_status(ended.status, nullptr)) << lines;
  Rect at = surface->convertTo({10, 20, 100, 40}, nullptr);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top()), &ox, &oy);
  std::string send = "push button|Send|" + std::to_string(static_cast<int>(at.x) + ox) + "," +
                     std::to_string(static_cast<int>(at.y) + oy) + ",100,40|press";
  EXPECT_NE(lines.find(send), std::string::npos) << lines;
  EXPECT_NE(lines.find("slider|Volume|"), std::string::npos) << lines;
  EXPECT_NE(lines.find("|press,increment,decrement"), std::string::npos) << lines;
}

TEST_F(Chrome, TheEditMenuShowsTheRequestedActionsAtThePoint) {
  openSurface(5);
  auto surface = Host::shared()->surface(5);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(waitFor([&] {
    GtkWidget* area = SurfacePresenter::areaOf(*surface->layer);
    return area && gtk_widget_get_mapped(area);
  }));
  ShowMenuCall menu;
  menu.id = 5;
  menu.x = 200;
  menu.y = 300;
  menu.actions = {"copy", "selectAll", "bold"};
  perform(menu);
  GtkWidget* popover = SurfaceAccess::editMenu();
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(popover); }));
  // Only the standard actions the core allows, in the menu's order.
  std::vector<std::string> names;
  std::vector<GtkWidget*> buttons;
  GList* rows = gtk_container_get_children(GTK_CONTAINER(popover));
  GList* items = gtk_container_get_children(GTK_CONTAINER(rows->data));
  for (GList* l = items; l; l = l->next) {
    names.push_back(gtk_widget_get_name(GTK_WIDGET(l->data)));
    buttons.push_back(GTK_WIDGET(l->data));
  }
  g_list_free(items);
  g_list_free(rows);
  EXPECT_EQ(names, (std::vector<std::string>{"kivo-edit-copy", "kivo-edit-selectAll"}));
  GdkRectangle at;
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &at));
  Rect point = surface->convertTo({200, 300, 1, 1}, nullptr);
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(gtk_popover_get_relative_to(GTK_POPOVER(popover)), top(), at.x,
                                   at.y, &wx, &wy);
  EXPECT_EQ(wx, static_cast<int>(point.x));
  EXPECT_EQ(wy, static_cast<int>(point.y));
  EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(popover)), GTK_POS_TOP);
  ASSERT_TRUE(waitFor([&] { return onScreen(buttons[0]); }));
  std::string shot = ::testing::TempDir() + "kivo-edit-menu.png";
  if (const char* keep = g_getenv("KIVO_SHOTS")) shot = std::string(keep) + "/edit-menu.png";
  app->saveScreenshot(scene, shot);

  click(buttons[0]);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::TextCommand).empty(); }));
  auto commands = events(EventOp::TextCommand);
  WireReader r(commands[0]);
  EXPECT_EQ(r.int64(), 5);
  EXPECT_EQ(r.string(), "copy");
  EXPECT_EQ(SurfaceAccess::editMenu(), nullptr) << "the menu closes once an action is chosen";
}

// Pictures of the chrome over the demo web application's page, as the
// documentation shows them (KIVO_SHOTS names the folder they are kept in).
class ChromeOverTheDemo : public Chrome {
 protected:
  void load(int64_t id) {
    perform(LoadURLCall{id, std::string("file://") + KIVO_DEMO_DIR + "/index.html"});
  }
  std::string shot(const std::string& name) {
    const char* keep = g_getenv("KIVO_SHOTS");
    return (keep ? std::string(keep) + "/" : ::testing::TempDir() + "kivo-") + name;
  }
  std::vector<int> pixel(GdkPixbuf* pb, int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) +
                      x * gdk_pixbuf_get_n_channels(pb);
    return {p[0], p[1], p[2]};
  }
  size_t loads() { return events(EventOp::LoadFinished).size(); }
  // The engine's env(safe-area-inset-*) is always 0 on the desktop: the
  // page pads itself by the insets the window reports instead.
  void padBySafeArea(int64_t id) {
    EdgeInsets e = Host::shared()->find(id)->safeAreaInsets();
    perform(EvalCall{id, "document.body.style.paddingTop = '" + std::to_string(int(e.top)) +
                             "px'; document.body.style.paddingBottom = '" +
                             std::to_string(int(e.bottom)) + "px'"});
  }
};

TEST_F(ChromeOverTheDemo, ANavigationStack) {
  openWindow(1);
  perform(SetTitleCall{1, "Vantoro"});
  load(1);
  openWindow(2, false);
  perform(PushWindowCall{1, 2, "Demo", true});
  perform(SetBarItemsCall{2, {"Share"}, {"square.and.arrow.up"}, {""}});
  load(2);
  auto nav = stackOf(1);
  ASSERT_TRUE(
      waitFor([&] { return loads() >= 2 && onScreen(NavigationChrome::backButtonOf(*nav)); }));
  padBySafeArea(2);
  app->runUntil([] { return false; }, 0.8);  // the transition is over and the page painted
  std::string path = shot("navigation-stack.png");
  ASSERT_TRUE(app->saveScreenshot(scene, path));
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(pb, nullptr);
  // The bar's own colour at its top right, the page's below it.
  EXPECT_EQ(pixel(pb, 300, 3), (std::vector<int>{249, 249, 249}));
  g_object_unref(pb);

  // The bar's item is the user's too.
  GtkWidget* bar = NavigationChrome::barOf(*nav);
  GtkWidget* share = nullptr;
  std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
    const char* tip = gtk_widget_get_tooltip_text(w);
    if (tip && std::string(tip) == "Share") share = w;
    g_free(const_cast<char*>(tip));
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = kids; l; l = l->next) find(GTK_WIDGET(l->data));
      g_list_free(kids);
    }
  };
  find(bar);
  ASSERT_NE(share, nullptr);
  click(share);
  ASSERT_TRUE(waitFor([&] { return !events(EventOp::BarItemClicked).empty(); }));
  auto clicked = events(EventOp::BarItemClicked);
  WireReader r(clicked[0]);
  EXPECT_EQ(r.int64(), 2);
  EXPECT_EQ(r.int64(), 0);
}

TEST_F(ChromeOverTheDemo, ATabBar) {
  perform(CreateTabsCall{3});
  const char* titles[] = {"Demo", "Inbox", "Settings"};
  const char* symbols[] = {"house", "bell", "gear"};
  for (int64_t i = 0; i < 3; i++) {
    openWindow(20 + i, false);
    perform(AddTabCall{3, 20 + i, titles[i], symbols[i], {}});
    load(20 + i);
  }
  perform(SetTabBadgeCall{3, 1, "4"});
  perform(ShowTabsCall{3});
  auto bar = Navigation::shared()->tabs[3];
  ASSERT_TRUE(waitFor([&] {
    auto buttons = NavigationChrome::tabButtonsOf(*bar);
    return loads() >= 1 && buttons.size() == 3 && onScreen(buttons[2]);
  }));
  padBySafeArea(20);
  app->runUntil([] { return false; }, 0.8);
  std::string path = shot("tab-bar.png");
  ASSERT_TRUE(app->saveScreenshot(scene, path));
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pixel(pb, 2, 879), (std::vector<int>{249, 249, 249}));  // the tab bar's own colour
  g_object_unref(pb);
}

}  // namespace
}  // namespace KivoHost::testing
