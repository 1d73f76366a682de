// How the core reaches the host: an encoded call in, an optional encoded
// reply out, and a request to be drained on the host's main thread.
#pragma once

#include <optional>
#include <vector>

#include "kivo/internal/mobile/wire/codec.h"

namespace kivo::mobile {

// A reply that may be absent: none (the host gave no reply) is not the same
// as an empty reply, although both decode to zero values.
using Reply = std::optional<wire::ByteVec>;

class host {
 public:
  virtual ~host() = default;
  // Performs one call on the host's main thread (only ever from a drain).
  virtual Reply call(wire::ByteView msg) = 0;
  // Asks the host to run kivo_drain soon on its main thread; never blocks.
  virtual void post() = 0;
  // Performs a call at once on the calling thread, bypassing the queue. Only
  // for the time before a transport exists (the time-zone question at start).
  virtual Reply callHere(wire::ByteView msg) = 0;
};

// The host behind the C table that kivo_start stored.
class cHost final : public host {
 public:
  Reply call(wire::ByteView msg) override;
  void post() override;
  Reply callHere(wire::ByteView msg) override { return call(msg); }
};

// The host once kivo_start has run, or null: without it the core has no host
// and the backend runs without a transport.
host* theHost();
// Set by kivo_start; tests set their own host before creating a backend.
void setTheHost(host* h);

}  // namespace kivo::mobile

// The core's copy of the host table and the three functions that call it.
extern "C" {
struct kivo_host_table;
void kivo_set_host(const kivo_host_table* table);
void kivo_host_call(const unsigned char* data, long len, unsigned char** out,
                    unsigned long* outLen);
void kivo_host_post(void);
void kivo_host_log(int error, const unsigned char* data, long len);
}
