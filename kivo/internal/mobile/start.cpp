#include "kivo/internal/mobile/start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "kivo/base/task.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/main.h"

namespace kivo::mobile {

bool chromiumLine(std::string_view line) {
  if (line.size() < 2 || line[0] != '[') return false;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view inner = line.substr(1, close - 1);
  for (std::string_view marker : {":INFO:", ":WARNING:", ":ERROR:", ":VERBOSE"}) {
    if (inner.find(marker) != std::string_view::npos) return true;
    if (inner.starts_with(marker.substr(1))) return true;
  }
  return false;
}

void relayLines(int fd, const std::function<void(std::string_view)>& line) {
  std::vector<char> buf;
  buf.reserve(4096);
  bool discarding = false;  // inside the overflow of an over-long line
  char chunk[4096];
  auto emit = [&](size_t end) {
    size_t n = end;
    if (n > 0 && buf[n - 1] == '\r') --n;
    line(std::string_view(buf.data(), n));
  };
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; i++) {
      char c = chunk[i];
      if (discarding) {
        if (c == '\n') discarding = false;
        continue;
      }
      if (c == '\n') {
        emit(buf.size());
        buf.clear();
        continue;
      }
      if (buf.size() == kRelayLineMax) {
        line(std::string_view(buf.data(), buf.size()));
        buf.clear();
        discarding = true;
        continue;
      }
      buf.push_back(c);
    }
  }
  if (!buf.empty() && !discarding) emit(buf.size());
  close(fd);
}

bool redirectOutput(int fd, int error) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  // A process may start with its standard streams closed: the pipe is then
  // given their numbers, and the dup2 below (or the one for the other
  // stream) would close the read end, leaving writers to die of SIGPIPE.
  for (int& end : p) {
    if (end > 2 && end != fd) continue;
    int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      close(p[0]);
      close(p[1]);
      return false;
    }
    close(end);
    end = moved;
  }
  if (dup2(p[1], fd) < 0) {
    close(p[0]);
    close(p[1]);
    return false;
  }
  close(p[1]);
  int readEnd = p[0];
  Go(
      [readEnd, error] {
        relayLines(readEnd, [error](std::string_view l) {
          if (chromiumLine(l)) return;
          kivo_host_log(error, reinterpret_cast<const unsigned char*>(l.data()),
                        static_cast<long>(l.size()));
        });
      },
      error ? "kivo-stderr" : "kivo-stdout");
  return true;
}

namespace {
std::mutex zoneMu;
std::string localZoneName;  // guarded by zoneMu
}  // namespace

bool setLocalZone(std::string_view zone) {
  if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string_view::npos ||
      zone.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string path = "/usr/share/zoneinfo/" + std::string(zone);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The folder also holds tables (zone.tab, tzdata.zi...): a name the C
  // library cannot load would silently turn the local zone into UTC.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4];
  bool tzif = read(fd, magic, sizeof magic) == sizeof magic && std::memcmp(magic, "TZif", 4) == 0;
  close(fd);
  if (!tzif) return false;
  // The environment is not touched: other threads may be reading it (the
  // C library's getenv takes no lock, and setenv can move the table under
  // them). The zone is the core's own, and ICU's default, which ICU guards.
  std::unique_ptr<icu::TimeZone> z(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(zone))));
  icu::UnicodeString id;
  if (!z || z->getID(id) == UNICODE_STRING_SIMPLE("Etc/Unknown")) return false;
  {
    std::lock_guard<std::mutex> lock(zoneMu);
    localZoneName = std::string(zone);
  }
  icu::TimeZone::adoptDefault(z.release());
  return true;
}

std::string localZone() {
  std::lock_guard<std::mutex> lock(zoneMu);
  return localZoneName;
}

void askTimeZone(host& h) {
  const uint8_t msg[] = {2};  // TimeZone
  Reply reply = h.callHere(msg);
  if (!reply) return;
  wire::Reader r(*reply);
  setLocalZone(r.String());
}

void start() {
  // What was written before the relay still goes where it was going.
  fflush(stdout);
  // On a pipe, stdio would hold standard output back in blocks: the log
  // gets each line as it is written, as it does for standard error. (The C
  // library keeps its old full buffering unless given a buffer of our own.)
  static char stdoutLine[BUFSIZ];
  if (redirectOutput(1, 0)) setvbuf(stdout, stdoutLine, _IOLBF, sizeof stdoutLine);
  redirectOutput(2, 1);
  if (host* h = theHost()) askTimeZone(*h);
  ProductMainFunc productMain = GetProductMain();
  if (productMain == nullptr) {
    // Nothing would ever call App.Run: say so where the host looks, rather
    // than leave an application that never comes up without a word.
    std::string_view line = kNoProductMain;
    kivo_host_log(1, reinterpret_cast<const unsigned char*>(line.data()),
                  static_cast<long>(line.size()));
    return;
  }
  Go(
      [productMain] {
        setProductMainTask(taskNumber());
        productMain();
        productMainReturned();
      },
      "kivo-main");
}

}  // namespace kivo::mobile
