// The desktop's clipboard and network monitor behind the platform layer's
// pasteboard and path monitor. Runs under a display (xvfb-run).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/WebKitGTK/DesktopServices.h"
#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"

// A network monitor whose state the test sets, standing for the system's.
struct FakeMonitor {
  // Must stay the first member: GObject casts between the instance and its parent by address.
  GObject parent;
  GNetworkConnectivity connectivity;
  gboolean metered;
};
struct FakeMonitorClass {
  GObjectClass parent;
};
// Starts at 1 because GObject reserves property number 0.
enum { PropAvailable = 1, PropMetered, PropConnectivity };
// Left empty because GIO's getters for connectivity and metering read the object's properties,
// which the class below supplies.
static void fake_monitor_iface_init(GNetworkMonitorInterface*) {}
static void fake_initable_iface_init(GInitableIface*) {}
// A network monitor is initable first (its prerequisite).
G_DEFINE_TYPE_WITH_CODE(FakeMonitor, fake_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fake_initable_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fake_monitor_iface_init))
static void fake_monitor_init(FakeMonitor* m) {
  m->connectivity = G_NETWORK_CONNECTIVITY_FULL;
  m->metered = FALSE;
}
// Computes the values from the two fields on each read, so a test changes the network by assigning
// the fields and then emitting the signal itself.
static void fake_monitor_get_property(GObject* o, guint id, GValue* v, GParamSpec*) {
  auto* m = reinterpret_cast<FakeMonitor*>(o);
  if (id == PropAvailable) g_value_set_boolean(v, m->connectivity != G_NETWORK_CONNECTIVITY_LOCAL);
  if (id == PropMetered) g_value_set_boolean(v, m->metered);
  if (id == PropConnectivity) g_value_set_enum(v, m->connectivity);
}
static void fake_monitor_class_init(FakeMonitorClass* c) {
  G_OBJECT_CLASS(c)->get_property = fake_monitor_get_property;
  // A class that implements the interface has to provide the interface's properties. Overriding
  // ties each name to the number that the getter tests.
  g_object_class_override_property(G_OBJECT_CLASS(c), PropAvailable, "network-available");
  g_object_class_override_property(G_OBJECT_CLASS(c), PropMetered, "network-metered");
  g_object_class_override_property(G_OBJECT_CLASS(c), PropConnectivity, "connectivity");
}

namespace KivoHost::testing {
namespace {

// Gives the tests a running GTK and a main queue on the GLib loop, with helpers to wait and to
// make pictures. Without a display the tests are skipped rather than failed.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display: run under xvfb-run";
    // Writing to the pasteboard asks the main queue whether it is on the main thread, so a queue
    // has to be installed before a test body runs.
    MainQueue::install(std::make_shared<GLibMainQueue>());
  }
  // Runs the main context until `done` holds, for at most 10 s.
  static bool waitFor(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      // Does not block when no event is pending, so a condition that another thread fulfils is
      // noticed as well, and so is the time limit.
      g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }
  // The colour is written as red, green, blue, alpha: 0xff0000ff is opaque red. The caller owns
  // the returned picture and must unref it.
  static GdkPixbuf* picture(int width, int height, uint32_t rgba) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(p, rgba);
    return p;
  }
  // Leaves the picture with the caller and copies the encoded bytes, so GLib's buffer can be freed
  // here.
  static std::vector<uint8_t> png(GdkPixbuf* p) {
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr));
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    return out;
  }
};

TEST_F(Desktop, WhatThePasteboardHoldsOtherProgramsCanPaste) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GtkPasteboard pasteboard(clipboard);
  pasteboard.setString("grüße, world");
  // Runs the main loop until the answer is there and returns a newly allocated string, hence the
  // g_free. The umlauts check that the text passes through as UTF-8.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "grüße, world");
  g_free(text);

  GdkPixbuf* red = picture(3, 2, 0xff0000ff);
  pasteboard.setItems({{{kPasteboardTypePNG, png(red)}}});
  g_object_unref(red);
  // The new items replace the old ones as a whole, so the text offered a moment ago must no longer
  // be available.
  EXPECT_FALSE(gtk_clipboard_wait_is_text_available(clipboard));
  GdkPixbuf* got = gtk_clipboard_wait_for_image(clipboard);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(got), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(got), 2);
  // The first three bytes are the red, green and blue of the top left pixel.
  const guchar* px = gdk_pixbuf_read_pixels(got);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0xff, 0, 0}));
  g_object_unref(got);
  // Types the desktop has no name for stay with the pasteboard.
  pasteboard.setItems({{{"com.example.private", {1, 2, 3}}}});
  // Only the placeholder type is offered now, which clears the earlier picture from the desktop's
  // view while the pasteboard keeps its private bytes.
  EXPECT_FALSE(gtk_clipboard_wait_is_text_available(clipboard));
  EXPECT_FALSE(gtk_clipboard_wait_is_image_available(clipboard));
  ASSERT_EQ(pasteboard.items().size(), 1u);
  EXPECT_EQ(pasteboard.items()[0].at("com.example.private"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Desktop, WhatOtherProgramsCopyReachesThePasteboard) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GtkPasteboard pasteboard(clipboard);
  // Puts a text of our own in place first, so that the test shows it being replaced by the other
  // one.
  pasteboard.setString("ours");
  gtk_clipboard_set_text(clipboard, "from the desktop", -1);
  // The copy is filled by callbacks from the main loop, so the new text cannot be expected right
  // after the call.
  ASSERT_TRUE(waitFor([&] { return pasteboard.string() == "from the desktop"; }));
  EXPECT_FALSE(pasteboard.hasImages());

  GdkPixbuf* blue = picture(4, 5, 0x0000ffff);
  gtk_clipboard_set_image(clipboard, blue);
  g_object_unref(blue);
  ASSERT_TRUE(waitFor([&] { return pasteboard.hasImages(); }));
  auto image = pasteboard.image();
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 5);
  // Index 2 is the blue byte of the first pixel.
  EXPECT_EQ((*image->rgba)[2], 0xff);  // blue
  // The change of owner emptied the copy before the picture came in, so the text of the earlier
  // copy must be gone.
  EXPECT_FALSE(pasteboard.hasStrings());
}

TEST_F(Desktop, PathFollowsTheNetworkMonitor) {
  auto* fake = static_cast<FakeMonitor*>(g_object_new(fake_monitor_get_type(), nullptr));
  auto queue = std::make_shared<DispatchQueue>("test.network");
  // The handler adds to the list on the dispatch queue while the test reads it on the main thread.
  std::mutex mu;
  std::vector<NetworkPath> paths;
  auto seen = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return paths.size();
  };
  {
    GioPathMonitor monitor(G_NETWORK_MONITOR(fake));
    monitor.pathUpdateHandler = [&](const NetworkPath& p) {
      std::lock_guard<std::mutex> lock(mu);
      paths.push_back(p);
    };
    monitor.start(queue);
    // This first report comes from start itself and shows the fake's initial state, full and
    // unmetered, which is checked after the loop.
    ASSERT_TRUE(waitFor([&] { return seen() == 1; }));
    struct Case {
      GNetworkConnectivity connectivity;
      gboolean metered;
      NetworkPath::Status status;
    } cases[] = {
        {G_NETWORK_CONNECTIVITY_LOCAL, FALSE, NetworkPath::Status::Unsatisfied},
        {G_NETWORK_CONNECTIVITY_LIMITED, FALSE, NetworkPath::Status::Unsatisfied},
        {G_NETWORK_CONNECTIVITY_PORTAL, FALSE, NetworkPath::Status::RequiresConnection},
        {G_NETWORK_CONNECTIVITY_FULL, TRUE, NetworkPath::Status::Satisfied},
    };
    for (const auto& c : cases) {
      fake->connectivity = c.connectivity;
      fake->metered = c.metered;
      // Counting from here ties the wait to one report per signal: with one path seen before, the
      // first case waits for the second.
      size_t before = seen();
      g_signal_emit_by_name(fake, "network-changed",
                            c.connectivity != G_NETWORK_CONNECTIVITY_LOCAL);
      ASSERT_TRUE(waitFor([&] { return seen() == before + 1; }));
      // Taken only after the wait, since seen locks the same mutex.
      std::lock_guard<std::mutex> lock(mu);
      EXPECT_EQ(paths.back().status, c.status) << c.connectivity;
      EXPECT_EQ(paths.back().isExpensive, static_cast<bool>(c.metered));
    }
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(paths.front().status, NetworkPath::Status::Satisfied);
    EXPECT_FALSE(paths.front().isExpensive);
    monitor.cancel();
  }
  // Once cancelled, a change reaches no one.
  size_t before = seen();
  g_signal_emit_by_name(fake, "network-changed", TRUE);
  // The empty sync lets anything the signal might have queued run before the counts are compared.
  queue->sync([] {});
  EXPECT_EQ(seen(), before);
  g_object_unref(fake);
}

}  // namespace
}  // namespace KivoHost::testing
