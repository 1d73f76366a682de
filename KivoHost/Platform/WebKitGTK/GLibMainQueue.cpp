#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace KivoHost {

namespace {

// Read and written on the main thread only.
std::function<void()>& afterBlock = *new std::function<void()>();

// While blocks come one after another (the core answering page calls a few
// hundred microseconds apart), the loop looks for the next one that long
// instead of sleeping in poll: waking a sleeping thread costs tens of
// microseconds on a busy machine. It looks only while the gap before the
// last block was that short, so an idle app never spins.
constexpr std::chrono::microseconds kBusySpin{500};
// Main thread only: when the last block ran, and the gap before it.
std::chrono::steady_clock::time_point lastBlock;
std::chrono::steady_clock::duration lastGap = std::chrono::steady_clock::duration::max();

void blockRan() {
  const auto now = std::chrono::steady_clock::now();
  lastGap = lastBlock == std::chrono::steady_clock::time_point{}
                ? std::chrono::steady_clock::duration::max()
                : now - lastBlock;
  lastBlock = now;
}

// Never ready itself: while traffic is recent it makes the loop poll
// without blocking, giving the processor away between looks.
gboolean lookPrepare(GSource*, gint* timeout) {
  *timeout = -1;
  if (lastGap < kBusySpin && std::chrono::steady_clock::now() - lastBlock < kBusySpin) {
    std::this_thread::yield();
    *timeout = 0;
  }
  return FALSE;
}
gboolean lookCheck(GSource*) { return FALSE; }
gboolean lookDispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
GSourceFuncs lookFuncs = {lookPrepare, lookCheck, lookDispatch, nullptr, nullptr, nullptr};

struct GLibBlock {
  std::function<void()> block;

  static gboolean run(gpointer p) {
    auto* b = static_cast<GLibBlock*>(p);
    blockRan();
    if (b->block) b->block();
    if (afterBlock) afterBlock();
    return G_SOURCE_REMOVE;
  }
  static void destroy(gpointer p) { delete static_cast<GLibBlock*>(p); }
};

void attach(GSource* source, std::function<void()> block) {
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &GLibBlock::run, new GLibBlock{std::move(block)},
                        &GLibBlock::destroy);
  // Attaching is thread-safe and wakes the loop. Sources of one priority
  // are dispatched in the order they were attached.
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

GLibMainQueue::GLibMainQueue() : main_(std::this_thread::get_id()) {
  static const bool looking = [] {
    GSource* look = g_source_new(&lookFuncs, sizeof(GSource));
    // Below every other source: it only matters when nothing is ready.
    g_source_set_priority(look, G_PRIORITY_LOW);
    g_source_attach(look, g_main_context_default());
    g_source_unref(look);
    return true;
  }();
  (void)looking;
}

void GLibMainQueue::async(std::function<void()> block) {
  attach(g_idle_source_new(), std::move(block));
}

void GLibMainQueue::asyncAfter(double seconds, std::function<void()> block) {
  double ms = std::ceil(std::max(seconds, 0.0) * 1000);
  attach(g_timeout_source_new(static_cast<guint>(std::min(ms, 4e9))), std::move(block));
}

void GLibMainQueue::setAfterBlock(std::function<void()> f) { afterBlock = std::move(f); }

bool GLibMainQueue::isMainThread() const { return std::this_thread::get_id() == main_; }

}  // namespace KivoHost
