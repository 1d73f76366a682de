// The real core over the real engine's host, against the desktop's own
// daemons (label desktop, under scripts/with-desktop-services): what the
// core asks of the battery and the secret store is answered by UPower and
// the secret service, and a change of the battery reaches the core. No
// window is needed, so none is opened (and no display either).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/base/task.h"
#include "kivo/errors.h"
#include "kivo/main.h"

namespace {

const char* kUPower = "org.freedesktop.UPower";
const char* kDisplay = "/org/freedesktop/UPower/devices/DisplayDevice";

// Sets the display device's properties through the UPower mock.
void setBattery(double percentage, guint32 state) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "Type", g_variant_new_uint32(2));  // a battery
  g_variant_builder_add(&props, "{sv}", "IsPresent", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&props, "{sv}", "Percentage", g_variant_new_double(percentage));
  g_variant_builder_add(&props, "{sv}", "State", g_variant_new_uint32(state));
  GVariant* r = g_dbus_connection_call_sync(
      bus, kUPower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "SetDeviceProperties",
      g_variant_new("(oa{sv})", kDisplay, &props), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      &error);
  EXPECT_NE(r, nullptr) << (error ? error->message : "");
  if (r) g_variant_unref(r);
  if (error) g_error_free(error);
  g_object_unref(bus);
}

struct Seen {
  kivo::platform::BatteryStatus before, after;
  std::string setError = "unset", readBack, deleteError = "unset", afterDelete;
};
std::mutex mu;
Seen seen;
std::atomic<int> stage{0};  // 1: first battery read; 2: all done
std::atomic<bool> changed{false};

void ProductMain() {
  kivo::App.WhenReady([] {
    kivo::Go([] {
      Seen s;
      auto [device, ok] = kivo::device();
      if (!ok) {
        stage = 2;
        return;
      }
      s.before = device->Battery();
      stage = 1;
      while (!changed) usleep(1000);
      // The host hears of the change from UPower's signal; the core asks
      // until it shows (or for ten seconds).
      for (int i = 0; i < 1000; ++i) {
        s.after = device->Battery();
        if (s.after.Level != s.before.Level) break;
        usleep(10000);
      }

      auto secrets = kivo::backend()->Secrets();
      std::string account = "session-" + std::to_string(getpid());
      s.setError = secrets->SetSecret("com.vantoro.app", account, {'t', 'o', 'k', 0, 'n'}).text();
      auto got = secrets->Secret("com.vantoro.app", account);
      s.readBack = got.ok() ? std::string(got->begin(), got->end()) : got.error().text();
      s.deleteError = secrets->DeleteSecret("com.vantoro.app", account).text();
      auto gone = secrets->Secret("com.vantoro.app", account);
      s.afterDelete = gone.ok() ? "still there" : gone.error().text();
      std::lock_guard<std::mutex> lock(mu);
      seen = s;
      stage = 2;
    });
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

TEST(DesktopCore, TheCoresBatteryAndSecretsAreTheDesktops) {
  if (!std::getenv("KIVO_DESKTOP_SERVICES"))
    GTEST_SKIP() << "needs the desktop's services: run under scripts/with-desktop-services";
  setBattery(64, 2);  // discharging
  KivoHost::WebKitGTKOptions o;
  o.ephemeral = true;
  static auto* app = new KivoHost::WebKitGTKApplication(o);
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app->launch(std::make_shared<KivoHost::AppDelegate>()));
  ASSERT_TRUE(app->runUntil([] { return stage.load() >= 1; }, 30)) << "the core never asked";
  setBattery(12, 1);  // charging now
  changed = true;
  ASSERT_TRUE(app->runUntil([] { return stage.load() == 2; }, 30));

  std::lock_guard<std::mutex> lock(mu);
  EXPECT_DOUBLE_EQ(seen.before.Level, 0.64);
  EXPECT_FALSE(seen.before.Charging);
  EXPECT_DOUBLE_EQ(seen.after.Level, 0.12);
  EXPECT_TRUE(seen.after.Charging);
  EXPECT_EQ(seen.setError, "");
  EXPECT_EQ(seen.readBack, std::string("tok\0n", 5));
  EXPECT_EQ(seen.deleteError, "");
  EXPECT_EQ(seen.afterDelete, kivo::ErrSecretNotFound.text());
}

}  // namespace
