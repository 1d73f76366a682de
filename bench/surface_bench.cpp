// A frame of a drawn surface, end to end on the headless platform: the
// content's RequestFrame goes through the core's transport to the host's
// call dispatch, unpauses the surface's display link, the link's refresh on
// the virtual clock sends FrameEvent, and the core's event intake hands the
// frame tick to the content (the frame is presented). The baseline is the
// display link alone: unpause and one refresh with an empty target.
//
// On the virtual clock every frame arrives exactly one display period after
// its request (counter "latency_periods"); the timed figures are the cost of
// the machinery around that period.
#include <memory>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/Platform/DisplayLink.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "bench/paired.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/internal/platform/counting_handler.h"
#include "kivo/internal/platform/interfaces.h"
#include "kivo/internal/platform/quiet_window_handler.h"

namespace {

namespace mobile = kivo::mobile;
namespace platform = kivo::platform;

// The core's host: every call goes to the host's dispatch at once.
class LinkedHost : public mobile::host {
 public:
  mobile::Reply call(mobile::wire::ByteView m) override {
    return KivoHost::dispatchCall(*KivoHost::Host::shared(), m);
  }
  void post() override {
    if (auto* b = mobile::Backend::Current(); b && b->t) b->t->drain();
  }
  mobile::Reply callHere(mobile::wire::ByteView m) override { return call(m); }
};

// Drawn content: counts the frame ticks it presents.
class Drawn : public platform::testing::QuietWindowHandler {
 public:
  int frames = 0;
  bool SurfaceEvent(const platform::SurfaceEvent& e) override {
    if (e.Kind == 0) frames++;
    return true;
  }
};

void BM_FrameRequestToPresented(benchmark::State& state) {
  auto app = std::make_unique<KivoHost::SimApplication>();
  app->launch(std::make_shared<KivoHost::testing::SceneAppDelegate>());
  auto scene = app->connectScene();
  app->activate(scene);
  app->settle();

  static LinkedHost* linked = new LinkedHost();
  mobile::setTheHost(linked);
  auto b = mobile::Backend::New();
  mobile::setTheHost(nullptr);
  b->h = std::make_shared<platform::testing::CountingAppHandler>();
  KivoHost::setEventSender([&](std::span<const uint8_t> m) { return b->handle(m); });

  auto content = std::make_shared<Drawn>();
  platform::WindowOptions opts;
  opts.Surface = true;
  auto w = mobile::makeWindow(*b, opts, content, nullptr, "", "").value();
  w->width = 300;
  w->height = 600;
  w->s->handle = 1;
  auto hs = KivoHost::Host::shared()->surface(mobile::wireNumber(w->id));
  if (!hs) {
    state.SkipWithError("the host made no surface");
    return;
  }
  const double period = hs->link->period();

  int ticks = 0;
  KivoHost::DisplayLink bare(1 / period, [&] { ticks++; });
  auto& queue = app->queue();

  int requested = 0;
  kivo::bench::Alternate(
      state,
      [&] {
        w->s->RequestFrame();
        queue.advance(period);
        requested++;
      },
      [&] {
        bare.setPaused(false);
        queue.advance(period);
        bare.setPaused(true);
      });
  if (content->frames != requested) state.SkipWithError("a frame was lost or doubled");
  state.counters["latency_periods"] = 1;  // by construction of the virtual clock
  state.counters["period_ns"] = period * 1e9;
  KivoHost::setEventSender(nullptr);
  KivoHost::Host::resetShared();
}

}  // namespace

KIVO_PAIRED_BENCHMARK(BM_FrameRequestToPresented);
BENCHMARK_MAIN();
