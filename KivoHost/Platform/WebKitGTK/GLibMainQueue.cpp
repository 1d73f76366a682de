#include "KivoHost/Platform/WebKitGTK/GLibMainQueue.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace KivoHost {

namespace {

// Read and written on the main thread only.
std::function<void()>& afterBlock = *new std::function<void()>();

struct GLibBlock {
  std::function<void()> block;

  static gboolean run(gpointer p) {
    auto* b = static_cast<GLibBlock*>(p);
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

GLibMainQueue::GLibMainQueue() : main_(std::this_thread::get_id()) {}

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
