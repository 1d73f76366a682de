#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

namespace KivoHost {

namespace {

// Read and written on the main thread only.
std::function<void()>& afterBlock = *new std::function<void()>();

// While blocks come one after another (the core answering page calls a few
// hundred microseconds apart), the loop looks for the next one that long
// instead of sleeping in poll: waking a sleeping thread costs tens of
// microseconds on a busy machine (and a missed look makes the next gap
// longer still). It looks only while the gap before the last block was that
// short, so an idle app never spins.
constexpr std::chrono::microseconds kBusySpin{1000};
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

// Blocks run after GTK's layout and drawing (G_PRIORITY_HIGH_IDLE + 10 and
// + 20) and after the engine's delivery of page messages: while the engine
// has messages to deliver it delivers them first, and what the core answers
// meanwhile goes to the page in one script rather than one per answer. A
// burst of 10,000 page calls is answered in a few hundred scripts instead of
// thousands, which the page runs much faster; a lone call waits for nothing.
constexpr int kBlockPriority = G_PRIORITY_HIGH_IDLE + 30;

// The blocks of every GLibMainQueue, in the order they were queued, run by
// one source of the default context. A source per block would have each
// other thread take the context's lock to attach it, contended by the loop
// itself while it looks, and wait a whole loop iteration before the new
// source is even prepared; this source is ready as soon as `queued` is.
struct Blocks {
  std::mutex mu;
  std::deque<std::function<void()>> queue;  // guarded by mu
  std::atomic<bool> queued{false};          // queue is not empty
  GMainContext* context = nullptr;
};
Blocks& blocks() {
  // Other threads may queue until the process ends: never destroyed.
  static Blocks* b = new Blocks();
  return *b;
}

gboolean blocksPrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return blocks().queued.load(std::memory_order_acquire);
}
gboolean blocksCheck(GSource*) { return blocks().queued.load(std::memory_order_acquire); }
gboolean blocksDispatch(GSource*, GSourceFunc, gpointer) {
  Blocks& b = blocks();
  // Only the blocks queued before this dispatch: a block that queues
  // another does not keep the engine's own events waiting. One at a time,
  // so that a block that runs the loop nested still finds the later ones
  // run there, in order.
  size_t n;
  {
    std::lock_guard<std::mutex> lock(b.mu);
    n = b.queue.size();
  }
  for (; n > 0; n--) {
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(b.mu);
      if (b.queue.empty()) break;
      block = std::move(b.queue.front());
      b.queue.pop_front();
      b.queued.store(!b.queue.empty(), std::memory_order_release);
    }
    blockRan();
    if (block) block();
    block = nullptr;  // what it captured goes before the next one runs
    if (afterBlock) afterBlock();
  }
  return G_SOURCE_CONTINUE;
}
GSourceFuncs blocksFuncs = {blocksPrepare, blocksCheck, blocksDispatch, nullptr, nullptr, nullptr};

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

}  // namespace

GLibMainQueue::GLibMainQueue() : main_(std::this_thread::get_id()) {
  static const bool attached = [] {
    GMainContext* context = g_main_context_default();
    GSource* look = g_source_new(&lookFuncs, sizeof(GSource));
    // Below every other source: it only matters when nothing is ready.
    g_source_set_priority(look, G_PRIORITY_LOW);
    g_source_attach(look, context);
    g_source_unref(look);
    GSource* queue = g_source_new(&blocksFuncs, sizeof(GSource));
    g_source_set_priority(queue, kBlockPriority);
    // A block may run the loop nested (a test waiting inside one): the
    // blocks queued behind it must still run there.
    g_source_set_can_recurse(queue, TRUE);
    blocks().context = context;
    g_source_attach(queue, context);
    g_source_unref(queue);
    return true;
  }();
  (void)attached;
}

void GLibMainQueue::async(std::function<void()> block) {
  Blocks& b = blocks();
  bool first;
  {
    std::lock_guard<std::mutex> lock(b.mu);
    first = b.queue.empty();
    b.queue.push_back(std::move(block));
    b.queued.store(true, std::memory_order_release);
  }
  // A loop asleep in poll learns of the block only through its wake-up; the
  // main thread itself is not asleep, and later blocks of a burst find the
  // loop woken by the first.
  if (first && !isMainThread()) g_main_context_wakeup(b.context);
}

void GLibMainQueue::asyncAfter(double seconds, std::function<void()> block) {
  double ms = std::ceil(std::max(seconds, 0.0) * 1000);
  GSource* source = g_timeout_source_new(static_cast<guint>(std::min(ms, 4e9)));
  g_source_set_priority(source, kBlockPriority);
  g_source_set_callback(source, &GLibBlock::run, new GLibBlock{std::move(block)},
                        &GLibBlock::destroy);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void GLibMainQueue::setAfterBlock(std::function<void()> f) { afterBlock = std::move(f); }

bool GLibMainQueue::isMainThread() const { return std::this_thread::get_id() == main_; }

}  // namespace KivoHost
