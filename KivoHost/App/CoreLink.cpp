#include "KivoHost/App/CoreLink.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Wire/WireCodec.h"
#include "kivo/boundary.h"

namespace KivoHost {

namespace {
std::atomic<int32_t> stderrFD{-1};

// The relay threads of the core log until the very end of the process, so
// this state is never destroyed (no exit-time destructor runs under them).
struct State {
  std::mutex mu;  // guards the rest
  CoreLink::Dispatch dispatch;
  std::function<std::string()> bundleID;
  std::shared_ptr<UnifiedLog> logHandle;
};
State& state() {
  static auto* s = new State();
  return *s;
}

[[noreturn]] void outOfMemory() {
  static const char text[] = "KivoHost: out of memory for a call reply\n";
  int fd = stderrFD.load();
  if (write(fd >= 0 ? fd : 2, text, sizeof text - 1) < 0) {
  }
  std::abort();
}
}  // namespace

void CoreLink::start() {
  // Above the standard numbers: were standard output closed, a plain dup
  // would take 1, which the core is about to point at its relay, and the
  // relayed lines would be written back into the relay. Not inherited by
  // child processes either.
  stderrFD.store(fcntl(2, F_DUPFD_CLOEXEC, 3));
  kivo_host_table table{callCallback, postCallback, logCallback};
  kivo_start(&table);
}

std::optional<CoreLink::Bytes> CoreLink::ask(std::span<const uint8_t> msg) {
  unsigned char* out = nullptr;
  unsigned long outLen = 0;
  kivo_event(msg.data(), static_cast<long>(msg.size()), MainQueue::main().isMainThread() ? 1 : 0,
             &out, &outLen);
  if (out == nullptr) return std::nullopt;
  Bytes reply(out, out + outLen);
  kivo_free(out);
  return reply;
}

void CoreLink::setDispatch(Dispatch d) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().dispatch = std::move(d);
}

void CoreLink::setBundleIdentifier(std::function<std::string()> id) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().bundleID = std::move(id);
  state().logHandle.reset();
}

std::shared_ptr<UnifiedLog> CoreLink::log() {
  State& s = state();
  std::function<std::string()> bundleID;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.logHandle) return s.logHandle;
    bundleID = s.bundleID;
  }
  // The identifier and the handle come from platform code, which may itself
  // log: neither is asked under the lock. Two first lines racing make two
  // handles for the same subsystem; the first one kept is used from then on.
  std::string subsystem = bundleID ? bundleID() : "";
  auto made = UnifiedLog::make(subsystem.empty() ? "kivo" : subsystem, "app");
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.logHandle) s.logHandle = std::move(made);
  return s.logHandle;
}

int32_t CoreLink::savedStderr() { return stderrFD.load(); }

void CoreLink::setSavedStderr(int32_t fd) { stderrFD.store(fd); }

void CoreLink::callCallback(const unsigned char* data, long len, unsigned char** out,
                            unsigned long* outLen) {
  Dispatch d;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    d = state().dispatch;
  }
  std::optional<Bytes> reply;
  if (d) reply = d(std::span<const uint8_t>(data, len > 0 && data ? static_cast<size_t>(len) : 0));
  if (reply && out && outLen) {
    size_t n = reply->size();
    auto* buf = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
    if (buf == nullptr) outOfMemory();
    if (n > 0) std::memcpy(buf, reply->data(), n);
    *out = buf;
    *outLen = n;
    return;
  }
  if (out) *out = nullptr;
  if (outLen) *outLen = 0;
}

void CoreLink::postCallback() {
  MainQueue::main().async([] { kivo_drain(); });
}

void CoreLink::logCallback(int error, const unsigned char* data, long len) {
  if (data == nullptr) return;
  std::string line =
      RepairUTF8(std::span<const uint8_t>(data, len > 0 ? static_cast<size_t>(len) : 0));
  log()->log(error ? LogLevel::Error : LogLevel::Default, line);
  int fd = stderrFD.load();
  if (fd < 0) return;
  // One write per line, so lines of the two relayed streams never interleave.
  line.push_back('\n');
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace KivoHost
