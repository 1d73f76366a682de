// The pending asynchronous native requests of the core.
//
// A request is registered with its completion; the platform's answer
// completes it by number. Closing the table at quit completes every pending
// request with errLoopStopped, so nobody waits for an answer that will
// never come, and later requests fail the same way at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/internal/platform/platform.h"

namespace kivo {

struct nativeResult {
  std::vector<platform::Cookie> cookies;
  std::vector<std::string> list;
  Error err;
};

class nativeCallTable {
 public:
  using Completion = std::function<void(nativeResult)>;

  // Registers fn and returns its request number; when the table is closed,
  // completes fn at once with errLoopStopped and returns 0.
  uint64_t begin(Completion fn);
  // Completes and forgets the request; unknown numbers are ignored.
  void complete(uint64_t req, nativeResult result);
  // Completes every pending request with errLoopStopped and refuses new
  // ones.
  void close();
  bool isClosed();
  void reset();

 private:
  std::mutex mu;
  uint64_t next = 0;
  std::map<uint64_t, Completion> pending;
  bool closed = false;
};

extern nativeCallTable nativeCalls;

}  // namespace kivo
