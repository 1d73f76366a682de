/*
 * Keeps completions in a map by request number and takes each out under the mutex before calling
 * it with the mutex released. An answer and a close can therefore not both run the same
 * completion, and a completion may call the table again.
 */
#include "kivo/app/nativecalls.h"

#include "kivo/app/mainloop.h"

namespace kivo {

nativeCallTable nativeCalls;

namespace {
nativeResult stopped() {
  nativeResult r;
  r.err = errLoopStopped;
  return r;
}
}  // namespace

uint64_t nativeCallTable::begin(Completion fn) {
  {
    std::lock_guard<std::mutex> lock(mu);
    if (!closed) {
      // Numbers start at 1, which leaves 0 to mean a refused request.
      uint64_t req = ++next;
      pending.emplace(req, std::move(fn));
      return req;
    }
  }
  fn(stopped());
  return 0;
}

void nativeCallTable::complete(uint64_t req, nativeResult result) {
  Completion fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = pending.find(req);
    if (it == pending.end()) return;
    fn = std::move(it->second);
    pending.erase(it);
  }
  fn(std::move(result));
}

void nativeCallTable::close() {
  std::map<uint64_t, Completion> all;
  {
    std::lock_guard<std::mutex> lock(mu);
    closed = true;
    all.swap(pending);
  }
  for (auto& [req, fn] : all) fn(stopped());
}

bool nativeCallTable::isClosed() {
  std::lock_guard<std::mutex> lock(mu);
  return closed;
}

void nativeCallTable::reset() {
  // Declared before the lock, so the dropped completions are destroyed, without being called,
  // after the mutex is released.
  std::map<uint64_t, Completion> dropped;
  std::lock_guard<std::mutex> lock(mu);
  dropped.swap(pending);
  next = 0;
  closed = false;
}

}  // namespace kivo
