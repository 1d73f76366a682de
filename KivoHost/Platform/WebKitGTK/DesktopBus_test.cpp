// The real engine's device services against the desktop's own daemons:
// gnome-keyring's secret service, a notification daemon, UPower, a screen
// saver and a PulseAudio sound server, all started privately by
// scripts/with-desktop-services (the "desktop" label). The daemons that
// Debian does not ship are python3-dbusmock's, driven here through their
// mock interface.
//
// The NoDesktop tests run the same services with no bus and no sound server
// at all (their CTest entry points the buses at nothing): each says clearly
// that its desktop service is missing.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KivoHost/App/Audio.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/Pulse/PulseAudio.h"
#include "KivoHost/Platform/LogRecorder.h"
#include "KivoHost/Platform/UnavailableAudio.h"
#include "KivoHost/Platform/WebKitGTK/DesktopDevice.h"
#include "KivoHost/Platform/WebKitGTK/DesktopNotifications.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {
namespace {

constexpr char kAppName[] = "Kivo Desktop Test";
constexpr char kAppIdentifier[] = "dev.kivo.desktop-test";
constexpr char kAppVersion[] = "9.8.7";
constexpr char kMock[] = "org.freedesktop.DBus.Mock";

// The real platform of this process, made once: no display is needed for
// any of these services.
WebKitGTKApplication& platform() {
  static WebKitGTKApplication* app = [] {
    WebKitGTKOptions o;
    o.ephemeral = true;
    o.appName = kAppName;
    o.appIdentifier = kAppIdentifier;
    o.appVersion = kAppVersion;
    auto* a = new WebKitGTKApplication(o);
    LogRecorder::install();  // the lines the services write, for the tests to read
    return a;
  }();
  return *app;
}

// Turns the main context until `done` holds, for at most `seconds`.
bool spin(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> logLines(const std::string& category) {
  return LogRecorder::lines(category);
}

// A call to a python3-dbusmock object's mock interface; its reply, or null
// with a test failure.
GVariant* mock(GBusType bus, const char* name, const char* path, const char* method, GVariant* args,
               const char* replyType = nullptr) {
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_sync(bus, nullptr, &error);
  if (!c) {
    ADD_FAILURE() << "no bus: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return nullptr;
  }
  GVariant* r = g_dbus_connection_call_sync(c, name, path, kMock, method, args,
                                            replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(c);
  if (!r) {
    ADD_FAILURE() << method << ": " << (error ? error->message : "?");
    if (error) g_error_free(error);
  }
  return r;
}

// The host's events, as the core would receive them.
class Events {
 public:
  Events() {
    previous_ = setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      std::lock_guard<std::mutex> lock(mu_);
      sent_.emplace_back(m.begin(), m.end());
      return Bytes{};
    });
  }
  ~Events() { setEventSender(previous_); }
  std::vector<Bytes> of(EventOp op) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Bytes> out;
    for (auto& e : sent_)
      if (!e.empty() && e[0] == static_cast<uint8_t>(op)) out.push_back(e);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Bytes> sent_;
  EventSender previous_;
};

// NotifyDoneEvent's request number and error.
std::pair<int64_t, std::string> notifyDone(const Bytes& e) {
  WireReader r(std::span<const uint8_t>(e).subspan(1));
  int64_t req = r.int64();
  return {req, r.string()};
}
std::string clicked(const Bytes& e) {
  WireReader r(std::span<const uint8_t>(e).subspan(1));
  return r.string();
}

// What the core reads back for a Battery call, through the host's dispatch.
struct Battery {
  double level;
  bool charging;
  bool lowPower = false;
  bool operator==(const Battery&) const = default;
};
Battery battery() {
  Bytes call{static_cast<uint8_t>(CallOp::Battery)};
  auto reply = dispatchCall(*Host::shared(), call);
  if (!reply) return {-99, false};
  WireReader r(*reply);
  Battery b;
  b.level = r.float64();
  b.charging = r.boolean();
  b.lowPower = r.boolean();
  return b;
}
std::ostream& operator<<(std::ostream& o, const Battery& b) {
  return o << "{" << b.level << ", " << (b.charging ? "charging" : "unplugged")
           << (b.lowPower ? ", low power" : "") << "}";
}

// Runs this test program again with only `test` and the extra environment;
// its exit status, its output in `out`.
int runAgain(const std::string& test, const std::vector<std::string>& env, std::string* out) {
  std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  char exe[4096];
  ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return -1;
  exe[n] = 0;
  std::string filter = "--gtest_filter=" + test;
  gchar* argv[] = {exe, filter.data(), nullptr};
  gchar** envp = g_get_environ();
  for (const auto& kv : env) {
    auto eq = kv.find('=');
    envp = g_environ_setenv(envp, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), TRUE);
  }
  gchar *o = nullptr, *e = nullptr;
  gint status = -1;
  GError* error = nullptr;
  bool ran =
      g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &o, &e, &status, &error);
  g_strfreev(envp);
  if (out) *out = std::string(o ? o : "") + (e ? e : "");
  g_free(o);
  g_free(e);
  if (!ran) {
    if (out) *out = error ? error->message : "spawn failed";
    if (error) g_error_free(error);
    return -1;
  }
  return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) (s += d[c >> 4]) += d[c & 15];
  return s;
}

class RealDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KIVO_DESKTOP_SERVICES"))
      GTEST_SKIP() << "needs the desktop's services: run under scripts/with-desktop-services";
    platform();
    LogRecorder::clear();
  }
};

// The second process of the secrets test: reads what the first stored (or
// finds nothing, when it expects nothing).
TEST(SecondProcess, ReadsTheSecret) {
  const char* account = std::getenv("KIVO_TEST_SECRET_ACCOUNT");
  if (!account) GTEST_SKIP() << "run by RealDesktop.SecretsOutliveTheProcessThatStoredThem";
  platform();
  const char* want = std::getenv("KIVO_TEST_SECRET_VALUE");
  auto got = Host::shared()->secretGet({kAppIdentifier, account});
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.found, want != nullptr);
  if (want) {
    EXPECT_EQ(hex(got.value), want);
  }
}

TEST_F(RealDesktop, SecretsOutliveTheProcessThatStoredThem) {
  auto host = Host::shared();
  std::string account = "token-" + std::to_string(getpid());
  Bytes first{'s', 'e', 'c', 0, 'r', 'e', 't', 0xff};
  Bytes second{'n', 'e', 'w', 0};
  auto absent = host->secretGet({kAppIdentifier, account});
  EXPECT_EQ(absent.error, "");
  EXPECT_FALSE(absent.found);

  EXPECT_EQ(host->secretSet({kAppIdentifier, account, first}).error, "");
  // Stored again: the item's value is replaced, not a second item added.
  EXPECT_EQ(host->secretSet({kAppIdentifier, account, second}).error, "");
  auto here = host->secretGet({kAppIdentifier, account});
  EXPECT_TRUE(here.found);
  EXPECT_EQ(here.value, second);
  // Another account of the same service is another item.
  EXPECT_FALSE(host->secretGet({kAppIdentifier, account + "-other"}).found);

  std::string out;
  EXPECT_EQ(
      runAgain("SecondProcess.ReadsTheSecret",
               {"KIVO_TEST_SECRET_ACCOUNT=" + account, "KIVO_TEST_SECRET_VALUE=" + hex(second)},
               &out),
      0)
      << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;

  EXPECT_EQ(host->secretDelete({kAppIdentifier, account}).error, "");
  auto gone = host->secretGet({kAppIdentifier, account});
  EXPECT_EQ(gone.error, "");
  EXPECT_FALSE(gone.found);
  EXPECT_EQ(host->secretDelete({kAppIdentifier, account}).error, "");  // nothing to delete is fine
  EXPECT_EQ(runAgain("SecondProcess.ReadsTheSecret", {"KIVO_TEST_SECRET_ACCOUNT=" + account}, &out),
            0)
      << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST_F(RealDesktop, NotificationsReachTheDesktopAndItsClicksComeBack) {
  auto host = Host::shared();
  UserNotificationCenter::current().delegate = host;
  auto& center = static_cast<DesktopNotificationCenter&>(UserNotificationCenter::current());
  Events events;
  const char* obj = "/org/freedesktop/Notifications";
  const char* name = "org.freedesktop.Notifications";
  if (GVariant* r = mock(G_BUS_TYPE_SESSION, name, obj, "ClearCalls", nullptr)) g_variant_unref(r);

  host->notify({.req = 7,
                .notificationID = "greeting",
                .title = "Hello",
                .subtitle = "from kivo",
                .body = "World",
                .group = "",
                .silent = true});
  ASSERT_TRUE(spin([&] { return !events.of(EventOp::NotifyDone).empty(); }));
  EXPECT_EQ(notifyDone(events.of(EventOp::NotifyDone)[0]),
            std::make_pair(int64_t{7}, std::string()));

  // What the daemon was handed.
  GVariant* calls = mock(G_BUS_TYPE_SESSION, name, obj, "GetMethodCalls",
                         g_variant_new("(s)", "Notify"), "(a(tav))");
  ASSERT_NE(calls, nullptr);
  GVariant* list = g_variant_get_child_value(calls, 0);
  ASSERT_EQ(g_variant_n_children(list), 1u);
  GVariant* call = g_variant_get_child_value(list, 0);
  GVariant* args = g_variant_get_child_value(call, 1);
  auto text = [&](size_t i) {
    GVariant* v = g_variant_get_child_value(args, i);
    GVariant* inner = g_variant_get_variant(v);
    std::string s = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    g_variant_unref(v);
    return s;
  };
  EXPECT_EQ(text(0), kAppName);
  EXPECT_EQ(text(3), "Hello");
  EXPECT_EQ(text(4), "from kivo\nWorld");
  g_variant_unref(args);
  g_variant_unref(call);
  g_variant_unref(list);
  g_variant_unref(calls);

  // The user clicks it on the desktop: the delegate's answer reaches the core.
  auto number = center.desktopNumber("greeting");
  ASSERT_TRUE(number);
  GVariantBuilder signalArgs;
  g_variant_builder_init(&signalArgs, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&signalArgs, "v", g_variant_new_uint32(*number));
  g_variant_builder_add(&signalArgs, "v", g_variant_new_string("default"));
  if (GVariant* r = mock(G_BUS_TYPE_SESSION, name, obj, "EmitSignal",
                         g_variant_new("(sssav)", name, "ActionInvoked", "us", &signalArgs)))
    g_variant_unref(r);
  ASSERT_TRUE(spin([&] { return !events.of(EventOp::NotificationClicked).empty(); }));
  EXPECT_EQ(clicked(events.of(EventOp::NotificationClicked)[0]), "greeting");

  // Removing it closes it on the desktop.
  host->removeNotification({"greeting"});
  EXPECT_FALSE(center.desktopNumber("greeting"));
  ASSERT_TRUE(spin([&] {
    GVariant* c = mock(G_BUS_TYPE_SESSION, name, obj, "GetMethodCalls",
                       g_variant_new("(s)", "CloseNotification"), "(a(tav))");
    if (!c) return true;
    GVariant* l = g_variant_get_child_value(c, 0);
    bool closed = g_variant_n_children(l) == 1;
    g_variant_unref(l);
    g_variant_unref(c);
    return closed;
  }));
}

TEST_F(RealDesktop, BatteryIsUPowersDisplayDevice) {
  const char* upower = "org.freedesktop.UPower";
  const char* display = "/org/freedesktop/UPower/devices/DisplayDevice";
  // A battery at 42 %, charging (type 2 is a battery, state 1 charging).
  if (GVariant* r = mock(G_BUS_TYPE_SYSTEM, upower, "/org/freedesktop/UPower", "SetupDisplayDevice",
                         g_variant_new("(uuddddxxbsu)", 2u, 1u, 42.0, 21.0, 50.0, 10.0, gint64(0),
                                       gint64(3600), TRUE, "battery-good", 1u)))
    g_variant_unref(r);
  EXPECT_TRUE(spin([] { return battery() == Battery{0.42, true}; })) << battery();

  struct Case {
    double percentage;
    guint32 state;
    gboolean present;
    Battery want;
  } cases[] = {
      {17, 2, TRUE, {0.17, false}},  // discharging
      {100, 4, TRUE, {1, true}},     // fully charged, on the charger
      {63, 5, TRUE, {0.63, true}},   // plugged in, waiting to charge
      {0, 3, TRUE, {0, false}},      // empty
      {55, 1, FALSE, {-1, false}},   // a machine without a battery: unknown
  };
  for (const auto& c : cases) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "Percentage", g_variant_new_double(c.percentage));
    g_variant_builder_add(&props, "{sv}", "State", g_variant_new_uint32(c.state));
    g_variant_builder_add(&props, "{sv}", "IsPresent", g_variant_new_boolean(c.present));
    if (GVariant* r = mock(G_BUS_TYPE_SYSTEM, upower, "/org/freedesktop/UPower",
                           "SetDeviceProperties", g_variant_new("(oa{sv})", display, &props)))
      g_variant_unref(r);
    // The change reaches the next question through UPower's signal.
    EXPECT_TRUE(spin([&] { return battery() == c.want; }))
        << c.percentage << " % state " << c.state << ": " << battery();
  }

  // The low-power mode is the power-saver profile, as the desktop switches it.
  auto profile = [](const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    ASSERT_NE(bus, nullptr);
    GVariant* r =
        g_dbus_connection_call_sync(bus, "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                    "org.freedesktop.DBus.Properties", "Set",
                                    g_variant_new("(ssv)", "net.hadess.PowerProfiles",
                                                  "ActiveProfile", g_variant_new_string(name)),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(r, nullptr) << (error ? error->message : "");
    if (r) g_variant_unref(r);
    if (error) g_error_free(error);
    g_object_unref(bus);
  };
  profile("power-saver");
  EXPECT_TRUE(spin([] { return battery() == Battery{-1, false, true}; })) << battery();
  profile("balanced");
  EXPECT_TRUE(spin([] { return battery() == Battery{-1, false, false}; })) << battery();
  EXPECT_TRUE(logLines("battery").empty());
}

// The screen saver's inhibitions: cookie, application, reason.
std::vector<std::string> held() {
  std::vector<std::string> out;
  GVariant* r = mock(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver",
                     "/org/freedesktop/ScreenSaver", "Held", nullptr, "(a(uss))");
  if (!r) return {"?"};
  GVariant* list = g_variant_get_child_value(r, 0);
  for (size_t i = 0; i < g_variant_n_children(list); ++i) {
    guint32 cookie;
    const gchar *app, *reason;
    g_variant_get_child(list, i, "(u&s&s)", &cookie, &app, &reason);
    out.push_back(app);
  }
  g_variant_unref(list);
  g_variant_unref(r);
  return out;
}

TEST(SecondProcess, KeepsAwakeAndEnds) {
  if (!std::getenv("KIVO_TEST_KEEP_AWAKE"))
    GTEST_SKIP() << "run by RealDesktop.KeepAwakeHoldsTheScreenSaverUntilTurnedOff";
  platform();
  Host::shared()->keepAwake({true});
  EXPECT_EQ(held().size(), 1u);
  // Ends with it on: the exit releases it.
}

TEST_F(RealDesktop, KeepAwakeHoldsTheScreenSaverUntilTurnedOff) {
  auto host = Host::shared();
  ASSERT_EQ(held(), std::vector<std::string>{});
  host->keepAwake({true});
  EXPECT_EQ(held(), std::vector<std::string>{kAppName});
  host->keepAwake({true});  // one inhibition, however often it is asked for
  EXPECT_EQ(held(), std::vector<std::string>{kAppName});
  host->keepAwake({false});
  EXPECT_EQ(held(), std::vector<std::string>{});
  host->keepAwake({false});
  EXPECT_EQ(held(), std::vector<std::string>{});

  // A process that ends while keeping the screen awake lets it sleep again.
  std::string out;
  EXPECT_EQ(runAgain("SecondProcess.KeepsAwakeAndEnds", {"KIVO_TEST_KEEP_AWAKE=1"}, &out), 0)
      << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_TRUE(held().empty()) << held().size();
  EXPECT_TRUE(logLines("power").empty());
}

// What the sink's monitor records, as float stereo frames at `rate`.
class Recorder {
 public:
  explicit Recorder(int rate) {
    std::string r = "--rate=" + std::to_string(rate);
    gchar* argv[] = {const_cast<gchar*>("parec"), const_cast<gchar*>("-d"),
                     const_cast<gchar*>("t.monitor"), const_cast<gchar*>("--raw"),
                     // A null sink that records nothing at a short latency
                     // wakes up every two seconds only: the first block
                     // played would wait that long.
                     const_cast<gchar*>("--latency-msec=20"),
                     const_cast<gchar*>("--format=float32le"), const_cast<gchar*>("--channels=2"),
                     r.data(), nullptr};
    GError* error = nullptr;
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "parec: " << (error ? error->message : "?");
      if (error) g_error_free(error);
      return;
    }
    reader_ = std::thread([this, out] {
      char buf[16384];
      ssize_t n;
      while ((n = read(out, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        bytes_.insert(bytes_.end(), buf, buf + n);
      }
      close(out);
    });
  }
  // Stops the recording; the frames recorded.
  std::vector<float> stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (reader_.joinable()) reader_.join();
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
      pid_ = 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<float> samples(bytes_.size() / 4);
    std::memcpy(samples.data(), bytes_.data(), samples.size() * 4);
    return samples;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mu_);
    return bytes_.size();
  }
  ~Recorder() { stop(); }

 private:
  GPid pid_ = 0;
  std::thread reader_;
  std::mutex mu_;
  std::vector<uint8_t> bytes_;
};

TEST_F(RealDesktop, WhatAudioWritePlaysIsWhatTheSoundServerHears) {
  auto installed = PulseAudio::installOrUnavailable();
  ASSERT_NE(std::dynamic_pointer_cast<PulseAudio>(installed), nullptr) << "no sound server";
  EXPECT_TRUE(logLines("audio").empty());
  Sound::resetShared();
  auto host = Host::shared();
  // Ten blocks of a tenth of a second, each at a level of its own, left
  // and right of opposite signs: the order of the blocks and of the two
  // channels survive any resampling on the way to the sink.
  constexpr int kRate = 48000, kFrames = kRate / 10, kBlocks = 10;
  Recorder recorder(kRate);
  ASSERT_TRUE(spin([&] { return recorder.size() > 0; })) << "parec records nothing";
  ASSERT_EQ(host->audioOpen({.rate = kRate, .ahead = 40}).error, "");
  for (int k = 0; k < kBlocks; ++k) {
    float level = 0.05f * static_cast<float>(k + 1);
    Bytes block(kFrames * 8);
    for (int i = 0; i < kFrames; ++i) {
      float l = level, r = -level;
      std::memcpy(&block[8 * i], &l, 4);
      std::memcpy(&block[8 * i + 4], &r, 4);
    }
    std::string error;
    // The player holds a few blocks at a time; the rest wait their turn.
    ASSERT_TRUE(spin([&] {
      error = host->audioWrite({.samples = block}).error;
      return error != "audio: the queue is full";
    })) << "block "
        << k;
    ASSERT_EQ(error, "") << "block " << k;
  }
  spin([] { return false; }, 0.6);  // the last blocks play out
  host->audioClose();
  auto samples = recorder.stop();
  Sound::resetShared();

  size_t start = 0;
  while (start + 1 < samples.size() && std::fabs(samples[start]) < 0.01f) start += 2;
  ASSERT_LT(start + 2 * kFrames * kBlocks, samples.size()) << "the sink heard too little";
  for (int k = 0; k < kBlocks; ++k) {
    // The middle of block k, away from its edges.
    size_t at = start + 2 * (static_cast<size_t>(k) * kFrames + kFrames / 2);
    float want = 0.05f * static_cast<float>(k + 1);
    EXPECT_NEAR(samples[at], want, 0.01) << "block " << k << " left";
    EXPECT_NEAR(samples[at + 1], -want, 0.01) << "block " << k << " right";
  }
}

// The same services with no bus and no sound server.
class NoDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || std::string(bus).find("nonexistent") == std::string::npos)
      GTEST_SKIP() << "needs a process without a bus (its CTest entry sets one that is not there)";
    platform();
    LogRecorder::clear();
  }
};

TEST_F(NoDesktop, EveryServiceSaysWhatIsMissing) {
  auto host = Host::shared();
  const std::string noSecrets = "kivo: keychain error -25291: no secret service on the session bus";
  auto get = host->secretGet({kAppIdentifier, "token"});
  EXPECT_FALSE(get.found);
  EXPECT_EQ(get.error.rfind(noSecrets, 0), 0u) << get.error;
  auto set = host->secretSet({kAppIdentifier, "token", {'x'}}).error;
  EXPECT_EQ(set.rfind(noSecrets, 0), 0u) << set;
  auto del = host->secretDelete({kAppIdentifier, "token"}).error;
  EXPECT_EQ(del.rfind(noSecrets, 0), 0u) << del;

  Events events;
  host->notify({.req = 3,
                .notificationID = "n",
                .title = "t",
                .subtitle = "",
                .body = "b",
                .group = "",
                .silent = false});
  ASSERT_TRUE(spin([&] { return !events.of(EventOp::NotifyDone).empty(); }));
  EXPECT_EQ(notifyDone(events.of(EventOp::NotifyDone)[0]),
            std::make_pair(int64_t{3}, std::string("kivo: notifications are not allowed")));
  auto said = logLines("notifications");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("no notification service on the session bus"), std::string::npos);

  // No UPower: the level is unknown, never a figure of the model's; no
  // power profiles: not saving power. Each said once.
  EXPECT_EQ(battery(), (Battery{-1, false, false}));
  EXPECT_EQ(battery(), (Battery{-1, false, false}));
  said = logLines("battery");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].rfind("battery: no power information; the battery level is unknown (", 0), 0u)
      << said[0];
  EXPECT_EQ(said[1].rfind("battery: no power profiles; the low-power mode reads as off (", 0), 0u)
      << said[1];

  host->keepAwake({true});
  said = logLines("power");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("keep-awake: no screen-saver service on the session bus"),
            std::string::npos)
      << said[0];
  host->keepAwake({false});

  ::setenv("PULSE_SERVER", "unix:/nonexistent/kivo-test-server", 1);
  auto audio = PulseAudio::installOrUnavailable();
  ASSERT_NE(std::dynamic_pointer_cast<UnavailableAudio>(audio), nullptr);
  // Sounding fails with the reason, never plays into a model.
  auto failure = audio->makeEngine()->start();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->rfind("no sound server (", 0), 0u) << *failure;
  EXPECT_EQ(audio->sharedSession().setActive(true), failure);
  said = logLines("audio");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("audio: no sound server (", 0), 0u) << said[0];
}

// The parts of the app's information that need no daemon, and haptics.
TEST_F(NoDesktop, AppInfoIsTheBuildsAndTheMachines) {
  auto info = Host::shared()->appInfo();
  EXPECT_EQ(info.name, kAppName);
  EXPECT_EQ(info.version, kAppVersion);
  EXPECT_EQ(info.identifier, kAppIdentifier);
  auto release = ReadOSRelease();
  ASSERT_FALSE(release["NAME"].empty()) << "no os-release on this machine";
  EXPECT_EQ(info.system, release["NAME"]);
  EXPECT_EQ(info.systemVersion, release["VERSION_ID"]);
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(info.model, u.machine);
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  ASSERT_TRUE(data && cache) << "the CTest entry sets both";
  EXPECT_EQ(info.filesDir, std::string(data) + "/" + kAppIdentifier);
  EXPECT_EQ(info.cacheDir, std::string(cache) + "/" + kAppIdentifier);
  // LANGUAGE, then the locale variables, as every desktop program reads them.
  EXPECT_EQ(info.languages, (std::vector<std::string>{"fr-CA", "fr", "en"}));

  for (const char* kind : {"light", "success", "selection", "heavy"})
    Host::shared()->haptic({kind});
  auto said = logLines("host");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("no haptic feedback"), std::string::npos) << said[0];
}

TEST(OsRelease, QuotesAndEscapesAreTheFilesSyntax) {
  std::string path = ::testing::TempDir() + "kivo-os-release";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "# a comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\nID=debian\n"
      "PRETTY_NAME=\"say \\\"hi\\\"\"\n=broken\nnoequals\n",
      f);
  std::fclose(f);
  auto r = ReadOSRelease(path);
  std::remove(path.c_str());
  EXPECT_EQ(r["NAME"], "Debian GNU/Linux");
  EXPECT_EQ(r["VERSION_ID"], "12");
  EXPECT_EQ(r["ID"], "debian");
  EXPECT_EQ(r["PRETTY_NAME"], "say \"hi\"");
  EXPECT_EQ(r.size(), 4u);
}

}  // namespace
}  // namespace KivoHost::testing
