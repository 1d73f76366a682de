// A core-drawn surface's frame in a real window: RequestFrame through the
// host's call dispatch unpauses the surface's display link, the window's
// frame clock ticks it, FrameEvent reaches the "core" (this program), which
// hands the layer a full frame of pixels, and the step ends when GTK has
// painted that frame into the window. The baseline is the frame clock on its
// own: a tick callback on a bare drawing area of the same size in the same
// window that queues a redraw, ending when that draw ran. The bare area lies
// under the surface's, so its redraw paints the surface's last frame too:
// both steps wait for the display's next refresh and paint the same pixels,
// and the ratio shows what the request, the event, the frame's copy into
// the layer and its conversion for painting add to one refresh period.
//
// Needs a display (xvfb-run -a build/bench/surface_gtk_bench).
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/Platform/DrawingLayer.h"
#include "KivoHost/Platform/WebKitGTK/SurfacePresenter.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"
#include "bench/paired.h"

namespace {

using namespace KivoHost;

Bytes call(uint8_t op, std::initializer_list<int64_t> ints, std::initializer_list<bool> flags) {
  WireWriter w;
  w.op(op);
  for (int64_t i : ints) w.int64(i);
  for (bool b : flags) w.boolean(b);
  return w.buf;
}

void BM_FrameRequestToPaintedVsFrameClock(benchmark::State& state) {
  WebKitGTKOptions o;
  o.ephemeral = true;
  static auto* app = new WebKitGTKApplication(o);
  if (!WebKitGTKApplication::available()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  app->launch(std::make_shared<testing::SceneAppDelegate>());
  auto scene = app->connectScene();
  app->activate(scene);

  uintptr_t handle = 0;
  int frames = 0;
  std::vector<uint8_t> pixels;
  setEventSender([&](std::span<const uint8_t> m) -> std::optional<Bytes> {
    WireReader r(m.subspan(1));
    if (m[0] == static_cast<uint8_t>(EventOp::SurfaceChanged)) {
      r.int64();
      handle = static_cast<uintptr_t>(r.int64());
    } else if (m[0] == static_cast<uint8_t>(EventOp::Frame)) {
      if (auto layer = DrawingLayer::FromHandle(handle)) {
        int w = static_cast<int>(layer->bounds().width),
            h = static_cast<int>(layer->bounds().height);
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4,
                      static_cast<uint8_t>(frames * 37));
        layer->setContents(w, h, pixels.data(), static_cast<size_t>(w) * 4);
      }
      frames++;
    }
    return Bytes{};
  });
  auto& host = *Host::shared();
  dispatchCall(host, call(7, {1}, {true, false}));  // CreateWindow, Surface
  dispatchCall(host, call(10, {1}, {}));            // ShowWindow
  app->layout();
  auto surface = host.surface(1);
  GtkWidget* area = surface ? SurfacePresenter::areaOf(*surface->layer) : nullptr;
  if (!area || !app->runUntil([&] { return handle != 0 && gtk_widget_get_mapped(area); }, 20)) {
    state.SkipWithError("the surface is not on screen");
    return;
  }
  int painted = 0;
  g_signal_connect_after(area, "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer p) -> gboolean {
                           ++*static_cast<int*>(p);
                           return FALSE;
                         }),
                         &painted);

  // The baseline's bare area, beside the surface in the same window.
  GtkWidget* fixed = gtk_widget_get_parent(area);
  GtkWidget* bare = gtk_drawing_area_new();
  gtk_widget_set_size_request(bare, gtk_widget_get_allocated_width(area),
                              gtk_widget_get_allocated_height(area));
  gtk_fixed_put(GTK_FIXED(fixed), bare, 0, 0);
  gtk_widget_show(bare);
  // Below the surface's area: drawn, but covered.
  g_object_ref(area);
  gtk_container_remove(GTK_CONTAINER(fixed), area);
  gtk_fixed_put(GTK_FIXED(fixed), area, 0, 0);
  g_object_unref(area);
  int barePainted = 0;
  g_signal_connect(bare, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer p) -> gboolean {
                     ++*static_cast<int*>(p);
                     return FALSE;
                   }),
                   &barePainted);
  app->runUntil([&] { return gtk_widget_get_mapped(bare) && gtk_widget_get_mapped(area); }, 20);
  app->runUntil([] { return false; }, 0.2);

  const Bytes request = call(72, {1}, {});
  int requested = 0;
  bool stalled = false;
  kivo::bench::Alternate(
      state,
      [&] {
        const int target = painted + 1;
        requested++;
        dispatchCall(host, request);
        if (!app->runUntil([&] { return frames == requested && painted >= target; }, 5)) {
          stalled = true;
        }
      },
      [&] {
        const int target = barePainted + 1;
        gtk_widget_add_tick_callback(
            bare,
            +[](GtkWidget* w, GdkFrameClock*, gpointer) -> gboolean {
              gtk_widget_queue_draw(w);
              return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
        if (!app->runUntil([&] { return barePainted >= target; }, 5)) {
          stalled = true;
        }
      });
  if (stalled) state.SkipWithError("a frame did not reach the screen");
  if (frames != requested) state.SkipWithError("a frame was lost or doubled");
  state.counters["frame_pixels"] =
      static_cast<double>(surface->layer->contents().width * surface->layer->contents().height);
  gtk_widget_destroy(bare);
  dispatchCall(host, call(12, {1}, {}));  // CloseWindow
  app->disconnect(scene);
  app->runUntil([] { return false; }, 0.05);
  setEventSender(nullptr);
  Host::resetShared();
}

}  // namespace

KIVO_PAIRED_BENCHMARK(BM_FrameRequestToPaintedVsFrameClock)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
