#include "kivo/internal/mobile/host.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "kivo/boundary.h"

namespace {
// Copied once at start; the host's own structure need not outlive kivo_start.
kivo_host_table table{};
}  // namespace

extern "C" {

void kivo_set_host(const kivo_host_table* t) { table = t ? *t : kivo_host_table{}; }

void kivo_host_call(const unsigned char* data, long len, unsigned char** out,
                    unsigned long* outLen) {
  *out = nullptr;
  *outLen = 0;
  if (table.call) table.call(data, len, out, outLen);
}

void kivo_host_post(void) {
  if (table.post) table.post();
}

void kivo_host_log(int error, const unsigned char* data, long len) {
  if (table.log) table.log(error, data, len);
}

}  // extern "C"

namespace kivo::mobile {

namespace {
std::atomic<host*> current{nullptr};
}  // namespace

Reply cHost::call(wire::ByteView msg) {
  unsigned char* out = nullptr;
  unsigned long outLen = 0;
  kivo_host_call(msg.data(), static_cast<long>(msg.size()), &out, &outLen);
  if (out == nullptr) return std::nullopt;
  // Reply lengths are taken as a signed 32-bit count: anything beyond (or a
  // corrupt length) cannot be read safely, so it is dropped as empty.
  wire::ByteVec reply;
  if (outLen <= static_cast<unsigned long>(INT32_MAX)) reply.assign(out, out + outLen);
  std::free(out);
  return reply;
}

void cHost::post() { kivo_host_post(); }

host* theHost() { return current.load(std::memory_order_acquire); }

void setTheHost(host* h) { current.store(h, std::memory_order_release); }

}  // namespace kivo::mobile
