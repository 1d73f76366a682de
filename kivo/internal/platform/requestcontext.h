// The context of the work a task does for a caller (a page's method call,
// say). A backend request started while it is set belongs to that caller:
// when the context is cancelled, the request ends with the context's error
// instead of waiting for a result that nobody wants any more.
#pragma once

#include "kivo/base/context.h"

namespace kivo::platform {

// Sets the calling task's request context for the life of the object and
// restores the one before it afterwards.
class ScopedRequestContext {
 public:
  explicit ScopedRequestContext(ContextPtr ctx);
  ~ScopedRequestContext();
  ScopedRequestContext(const ScopedRequestContext&) = delete;
  ScopedRequestContext& operator=(const ScopedRequestContext&) = delete;

 private:
  ContextPtr saved;
};

// The calling task's request context, or null.
ContextPtr CurrentRequestContext();

}  // namespace kivo::platform
