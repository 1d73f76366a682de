// The four functions the core exports to the host.
#include "kivo/boundary.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kivo/base/fatal.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/start.h"

namespace {
// Core tasks may call the host until the process ends: never destroyed.
kivo::mobile::cHost& theCHost = *new kivo::mobile::cHost();
}  // namespace

extern "C" {

void kivo_start(const kivo_host_table* table) {
  kivo_set_host(table);
  kivo::mobile::setTheHost(&theCHost);
  // App.Run finds the mobile backend through its platform registration
  // (platform_backend.cpp), which now has a host to talk to.
  kivo::mobile::start();
}

void kivo_event(const unsigned char* data, long len, int onMain, unsigned char** out,
                unsigned long* outLen) {
  kivo::mobile::Reply reply;
  // A negative length, or bytes promised without a pointer, is no message.
  if (len > 0 && data != nullptr) {
    // Nothing may unwind into the host: an event that fails has no reply.
    try {
      reply = kivo::mobile::deliver({data, static_cast<size_t>(len)}, onMain != 0);
    } catch (...) {
      kivo::mobile::logThrown("an event", std::current_exception());
      reply.reset();
    }
  }
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  if (reply) {
    n = reply->size();
    buf = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
    if (buf == nullptr) kivo::Fatal("kivo: out of memory for an event reply");
    if (n > 0) std::memcpy(buf, reply->data(), n);
  }
  if (out) *out = buf;
  if (outLen) *outLen = n;
  if (!out && buf) std::free(buf);
}

void kivo_drain(void) {
  try {
    kivo::mobile::drain();
  } catch (...) {
    kivo::mobile::logThrown("a drain", std::current_exception());
  }
}

void kivo_free(void* p) { std::free(p); }

}  // extern "C"
