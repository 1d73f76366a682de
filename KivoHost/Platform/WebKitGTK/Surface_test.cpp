// Core-drawn surfaces in real GTK windows: the test plays the core, drawing
// a frame into the surface's layer whenever the display link asks for one,
// and reads the window's pixels back from the display; input is fed through
// GTK's own event dispatch and must come out as the surface's events.
// Runs under a display (xvfb-run in scripts/test).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "KivoHost/App/HostStateReset.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/DrawingLayer.h"
#include "KivoHost/Platform/WebKitGTK/SurfacePresenter.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {
namespace {

constexpr int64_t kWindow = 1;
constexpr double kLimit = 20;  // seconds for the display to get somewhere

using RGB = std::array<int, 3>;

// Each test gets its own scene and window in one shared application. Calls go in through
// `perform`, and what the host sends comes back through `onEvent` into `sent`, which the helpers
// decode for the checks.
class GtkSurface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer is static and never deleted, so a repeated run of the suite in one process
    // reuses the application.
    if (!app) {
      WebKitGTKOptions o;
      o.ephemeral = true;
      app = new WebKitGTKApplication(o);
    }
  }

  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs, which is why it makes the
    // same check.
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    // Installed before the window is made, because the layer's handle arrives in an event sent
    // while the window comes up.
    previous = setEventSender(
        [this](std::span<const uint8_t> m) -> std::optional<Bytes> { return onEvent(m); });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
    CreateWindowCall c;
    c.id = kWindow;
    c.surface = true;
    perform(c);
    perform(ShowWindowCall{kWindow});
    surface = Host::shared()->surface(kWindow);
    ASSERT_NE(surface, nullptr);
    // Being mapped matters: only a mapped area lends its frame clock, and the input helpers need
    // its GdkWindow.
    ASSERT_TRUE(waitFor([&] { return handle != 0 && area() && gtk_widget_get_mapped(area()); }))
        << "handle " << handle << " area " << area();
  }

  void TearDown() override {
    if (!WebKitGTKApplication::available()) return;
    if (Host::shared()->find(kWindow)) perform(CloseWindowCall{kWindow});
    surface.reset();
    app->disconnect(scene);
    // The condition is never true, so this simply runs the loop for 0.05 s. Work still queued then
    // finishes while the sender, which captures this fixture, is valid; the old sender has to be
    // back before the fixture goes.
    app->runUntil([] { return false; }, 0.05);
    setEventSender(previous);
    resetHostState();
  }

  // As the core's calls arrive: dispatched, then the platform's layout pass
  // that follows every main-queue block.
  template <class C>
  void perform(const C& c) {
    // Goes through the encoded bytes rather than calling the host directly, so the wire format is
    // exercised too.
    dispatchCall(*Host::shared(), Encode(c));
    app->layout();
  }

  // The core's side: remembers the layer, paints a frame on every tick.
  std::optional<Bytes> onEvent(std::span<const uint8_t> m) {
    // The first byte is the event's code and the fields follow it. Dropping empty messages here
    // lets `events` read e[0] without a check.
    if (m.empty()) return std::nullopt;
    auto op = static_cast<EventOp>(m[0]);
    sent.emplace_back(m.begin(), m.end());
    WireReader r(m.subspan(1));
    switch (op) {
      case EventOp::SurfaceChanged:
        // Fields can only be read in their order, so this one is read just to get to the handle.
        r.int64();
        handle = static_cast<uintptr_t>(r.int64());
        return Bytes{};
      case EventOp::Frame:
        frames++;
        // The frame is counted even if the handle finds no layer; only the painting is skipped.
        if (auto layer = DrawingLayer::FromHandle(handle)) {
          Rect b = layer->bounds();
          int w = static_cast<int>(b.width), h = static_cast<int>(b.height);
          // Left half one colour, right half the other: the frame's own
          // orientation shows in the window too.
          std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
              // Integer halves: with a width of 101, columns 0 to 49 are left and 50 to 100 are
              // right.
              const RGB& c = x < w / 2 ? left : right;
              uint8_t* p =
                  px.data() +
                  (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
              p[0] = static_cast<uint8_t>(c[0]);
              p[1] = static_cast<uint8_t>(c[1]);
              p[2] = static_cast<uint8_t>(c[2]);
              p[3] = 255;
            }
          layer->setContents(w, h, px.data(), static_cast<size_t>(w) * 4);
        }
        return Bytes{};
      case EventOp::Key:
        // The answer's one byte says whether the core took the key; 0 leaves it to text input.
        return Bytes{static_cast<uint8_t>(keysTaken ? 1 : 0)};
      default:
        return Bytes{};
    }
  }

  // Looked up on every use, since the area exists only while the layer is placed in a window.
  GtkWidget* area() { return surface ? SurfacePresenter::areaOf(*surface->layer) : nullptr; }

  // The colour the display shows at a point of the surface.
  std::optional<RGB> pixel(double x, double y) {
    GtkWidget* top = app->windowOf(scene);
    GdkWindow* gdk = top ? gtk_widget_get_window(top) : nullptr;
    if (!gdk) return std::nullopt;
    // Pixels are read from the top-level window, so the point is first converted from the
    // surface's coordinates to the window's.
    Rect at = surface->layer->convertTo({x, y, 1, 1}, nullptr);
    GdkPixbuf* pb =
        gdk_pixbuf_get_from_window(gdk, static_cast<int>(at.x), static_cast<int>(at.y), 1, 1);
    if (!pb) return std::nullopt;
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    // Copied out before the unref, as `p` points into the pixbuf.
    RGB c{p[0], p[1], p[2]};
    g_object_unref(pb);
    return c;
  }
  bool shows(double x, double y, RGB c) {
    // Drawing happens later, in the main loop, so the pixel is polled. A failed read is an empty
    // optional, which equals no colour and is tried again until the limit.
    return waitFor([&] { return pixel(x, y) == c; });
  }

  bool waitFor(const std::function<bool()>& done) { return app->runUntil(done, kLimit); }

  std::vector<Bytes> events(EventOp op) const {
    std::vector<Bytes> out;
    for (auto& e : sent)
      if (e[0] == static_cast<uint8_t>(op)) out.push_back(e);
    return out;
  }
  // Writes each touch event as one line for comparison, such as "1 down mouse 30,40 b1": pointer,
  // phase, kind, position and buttons.
  std::vector<std::string> touches() const {
    std::vector<std::string> out;
    for (const auto& e : events(EventOp::Touch)) {
      WireReader r(std::span<const uint8_t>(e).subspan(1));
      r.int64();
      int64_t pointer = r.int64();
      // Declarators in one statement are evaluated from left to right, so the phase is read before
      // the kind and x before y.
      std::string phase = r.string(), kind = r.string();
      double x = r.float64(), y = r.float64();
      r.float64();
      int64_t buttons = r.int64();
      char buf[128];
      std::snprintf(buf, sizeof buf, "%lld %s %s %g,%g b%lld", static_cast<long long>(pointer),
                    phase.c_str(), kind.c_str(), x, y, static_cast<long long>(buttons));
      out.push_back(buf);
    }
    return out;
  }

  // Events as GTK gets them from the display, dispatched by GTK itself.
  void button(GdkEventType type, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event has to hold one of its own.
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
    // Each event is 1 ms after the last, so scrolls sent in a row stay far within the presenter's
    // 200 ms gap.
    e->button.time = ++clock;
    // GDK's state describes the moment before the event, when the button was still down.
    if (type == GDK_BUTTON_RELEASE) e->button.state = GDK_BUTTON1_MASK;
    gdk_event_set_device(e, pointerDevice());
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  void motion(double x, double y, bool held) {
    GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
    e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
    e->motion.x = x;
    e->motion.y = y;
    e->motion.time = ++clock;
    // Mirrors what a display would report. The presenter goes by its own record of the press, so a
    // drag also needs `button` first.
    e->motion.state = held ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(e, pointerDevice());
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  void touch(GdkEventType type, uintptr_t finger, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    e->touch.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
    // A made-up number in place of a real sequence: the presenter uses it only as an identity.
    e->touch.sequence = reinterpret_cast<GdkEventSequence*>(finger);
    e->touch.x = x;
    e->touch.y = y;
    e->touch.time = ++clock;
    gdk_event_set_device(e, pointerDevice());
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  void scroll(double dy, bool stop) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area())));
    e->scroll.x = 50;
    e->scroll.y = 60;
    // Smooth scrolling makes the presenter read the deltas, where the other directions count as
    // one whole notch.
    e->scroll.direction = GDK_SCROLL_SMOOTH;
    e->scroll.delta_y = dy;
    e->scroll.is_stop = stop;
    e->scroll.time = ++clock;
    gdk_event_set_device(e, pointerDevice());
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  void key(guint keyval, GdkEventType type = GDK_KEY_PRESS) {
    GdkEvent* e = gdk_event_new(type);
    GtkWidget* top = app->windowOf(scene);
    // Keys are sent to the top-level window, and GTK passes them to the focused widget, so they
    // reach the surface only if it has the focus.
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    e->key.keyval = keyval;
    e->key.time = ++clock;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // The presenter translates the hardware code to get the key without modifiers, so one is
    // looked up. A key value missing from the display's layout keeps code 0 and travels by its key
    // value alone.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &n) &&
        n > 0) {
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      e->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  static GdkDevice* pointerDevice() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  }

  static inline WebKitGTKApplication* app = nullptr;
  std::shared_ptr<WindowScene> scene;
  std::shared_ptr<SurfaceWindow> surface;
  EventSender previous;
  std::vector<Bytes> sent;
  uintptr_t handle = 0;
  int frames = 0;
  RGB left{220, 30, 40}, right{20, 200, 60};
  bool keysTaken = false;
  // Starts above 0, which GDK takes to mean the current time.
  guint32 clock = 1000;
};

TEST_F(GtkSurface, AFrameDrawnOnTheDisplayLinkAppearsInTheWindow) {
  EXPECT_EQ(handle, static_cast<uintptr_t>(surface->layerHandle()));
  Rect b = surface->layer->bounds();
  // Beyond 20 units, the probes 5 in from either side are sure to fall in different halves.
  ASSERT_GT(b.width, 20);
  ASSERT_GT(b.height, 20);
  // The counter runs for the whole process, so only its change within this test means anything.
  const int clocked = SurfacePresenter::frameClockRefreshes();
  perform(RequestFrameCall{kWindow});
  ASSERT_TRUE(waitFor([&] { return frames == 1; }));
  EXPECT_EQ(SurfacePresenter::frameClockRefreshes(), clocked + 1);  // the window's clock paced it
  EXPECT_TRUE(shows(5, 5, left));
  EXPECT_TRUE(shows(b.width - 5, b.height - 5, right));

  // Two requests before the next refresh of the frame clock: one frame.
  left = {10, 20, 230};
  perform(RequestFrameCall{kWindow});
  perform(RequestFrameCall{kWindow});
  // Waiting for exactly 2 would time out if both requests were drawn before the condition was
  // looked at again; the later check of `frames` catches a third frame that comes afterwards.
  ASSERT_TRUE(waitFor([&] { return frames == 2; }));
  EXPECT_TRUE(shows(5, b.height / 2, left));
  // The link is paused again: later refreshes bring no frame.
  app->runUntil([] { return false; }, 0.3);
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(surface->link->paused());

  // A request for another window draws nothing here.
  perform(RequestFrameCall{kWindow + 5});
  app->runUntil([] { return false; }, 0.1);
  EXPECT_EQ(frames, 2);
}

TEST_F(GtkSurface, ClicksScrollingAndKeysBecomeSurfaceEvents) {
  button(GDK_BUTTON_PRESS, 30, 40);
  motion(35, 45, true);
  button(GDK_BUTTON_RELEASE, 35, 45);
  motion(60, 70, false);  // hovering
  button(GDK_BUTTON_PRESS, 5, 6);
  button(GDK_BUTTON_RELEASE, 5, 6);
  // Each press gets a new pointer number, while hovering goes out as pointer 0 with no buttons.
  EXPECT_EQ(touches(), (std::vector<std::string>{"1 down mouse 30,40 b1", "1 move mouse 35,45 b1",
                                                 "1 up mouse 35,45 b1", "0 move mouse 60,70 b0",
                                                 "2 down mouse 5,6 b1", "2 up mouse 5,6 b1"}));

  // A touchpad swipe: deltas of one gesture, precise, adding up to its travel.
  scroll(0.5, false);
  scroll(1.0, false);
  scroll(0, true);
  auto scrolls = events(EventOp::Scroll);
  // Three scroll events make two: the stop has no travel, so it ends the gesture without a report.
  ASSERT_EQ(scrolls.size(), 2u);
  double dy = 0;
  for (const auto& e : scrolls) {
    WireReader r(std::span<const uint8_t>(e).subspan(1));
    EXPECT_EQ(r.int64(), kWindow);
    EXPECT_EQ(r.float64(), 50);
    EXPECT_EQ(r.float64(), 60);
    EXPECT_EQ(r.float64(), 0);
    // These are steps, not totals, and their sign is opposite to the presenter's translation,
    // which runs to -20 and then -60 here.
    dy += r.float64();
    EXPECT_TRUE(r.boolean());
  }
  EXPECT_GT(dy, 0);  // scrolling down moves the content up

  // Keys: the core hears them first; what it leaves while text input is on
  // is typed through the input method.
  // Text input taking over gives the surface the keyboard.
  gtk_window_set_focus(GTK_WINDOW(app->windowOf(scene)), nullptr);
  SetTextInputCall t;
  t.id = kWindow;
  t.active = true;
  t.markStart = t.markEnd = -1;
  // The focus was cleared just before, so finding it on the area shows that the layout pass inside
  // `perform` moved it there when text input began.
  perform(t);
  ASSERT_TRUE(surface->takesText());
  EXPECT_TRUE(gtk_widget_is_focus(area()));
  key(GDK_KEY_a);
  key(GDK_KEY_a, GDK_KEY_RELEASE);
  key(GDK_KEY_Left);
  // From here on the core claims its keys: b must still show up among the key events but not among
  // the typed text.
  keysTaken = true;
  key(GDK_KEY_b);
  std::vector<std::string> names;
  for (const auto& e : events(EventOp::Key)) {
    WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    bool down = r.boolean();
    names.push_back((down ? "+" : "-") + r.string());
  }
  // The arrow is reported like the others, though it types nothing when the core leaves it.
  EXPECT_EQ(names, (std::vector<std::string>{"+a", "-a", "+ArrowLeft", "+b"}));
  std::vector<std::string> typed;
  for (const auto& e : events(EventOp::TextReplace)) {
    WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    EXPECT_FALSE(r.boolean());
    r.int64();
    r.int64();
    typed.push_back(r.string());
  }
  EXPECT_EQ(typed, std::vector<std::string>{"a"});  // b was the core's own

  // A dead key composes: the accent shows as marked text, the letter
  // after it commits the accented letter.
  keysTaken = false;
  // Forgets the earlier typing, so that what follows holds only the composition.
  sent.clear();
  key(GDK_KEY_dead_acute);
  key(GDK_KEY_e);
  std::vector<std::string> edits;
  for (const auto& e : sent) {
    WireReader r(std::span<const uint8_t>(e).subspan(1));
    r.int64();
    // Marks and replacements have the same layout, a boolean and two integers before the text, and
    // are kept in one list to check their order.
    if (e[0] == static_cast<uint8_t>(EventOp::TextMark)) {
      r.boolean();
      r.int64();
      r.int64();
      edits.push_back("mark " + r.string());
    } else if (e[0] == static_cast<uint8_t>(EventOp::TextReplace)) {
      r.boolean();
      r.int64();
      r.int64();
      edits.push_back("insert " + r.string());
    }
  }
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(edits.front(), "mark \xC2\xB4");
  EXPECT_EQ(edits.back(), "insert \xC3\xA9");
  // The number of marks is left open, as the input method may report more than one change;
  // everything before the final insertion has to be a mark.
  for (size_t i = 0; i + 1 < edits.size(); i++) EXPECT_EQ(edits[i].rfind("mark ", 0), 0u) << i;
}

TEST_F(GtkSurface, FingersOnATouchscreenAreTouches) {
  // The sequences 0x10 and 0x20 come out as pointers 1 and 2, and the second finger keeps its
  // number after the first is lifted.
  touch(GDK_TOUCH_BEGIN, 0x10, 10, 10);
  touch(GDK_TOUCH_BEGIN, 0x20, 50, 50);
  touch(GDK_TOUCH_UPDATE, 0x20, 55, 60);
  touch(GDK_TOUCH_END, 0x10, 12, 12);
  touch(GDK_TOUCH_CANCEL, 0x20, 55, 60);
  // `play` drops this one because 0x30 has no entry in the area's touches, so the list below has
  // five lines for six events.
  touch(GDK_TOUCH_UPDATE, 0x30, 1, 1);  // never began here
  EXPECT_EQ(touches(), (std::vector<std::string>{"1 down touch 10,10 b1", "2 down touch 50,50 b1",
                                                 "2 move touch 55,60 b1", "1 up touch 12,12 b1",
                                                 "2 cancel touch 55,60 b1"}));
}

TEST_F(GtkSurface, PointerTakesTheCursorsShape) {
  perform(SetCursorCall{kWindow, "text"});
  // The presenter asks for the shape only when the pointer moves, so the cursor call needs a
  // motion to show its effect.
  motion(20, 20, false);
  GdkCursor* c = gdk_window_get_cursor(gtk_widget_get_window(area()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(c), GDK_CURSOR_IS_PIXMAP);  // a named theme cursor
  perform(SetCursorCall{kWindow, "default"});
  motion(20, 20, false);  // the same spot: asked again after the call
  // The default shape clears the window's own cursor, leaving the one inherited from its parent.
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(area())), nullptr);
}

}  // namespace
}  // namespace KivoHost::testing
