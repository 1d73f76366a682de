/*
 * Keeps one current context per thread; each scope moves the previous one aside and back, so
 * scopes must nest.
 */
#include "kivo/internal/platform/requestcontext.h"

namespace kivo::platform {

namespace {
thread_local ContextPtr current;
}  // namespace

ScopedRequestContext::ScopedRequestContext(ContextPtr ctx) : saved(std::move(current)) {
  current = std::move(ctx);
}

ScopedRequestContext::~ScopedRequestContext() { current = std::move(saved); }

ContextPtr CurrentRequestContext() { return current; }

}  // namespace kivo::platform
