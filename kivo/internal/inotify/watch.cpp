#include "kivo/internal/inotify/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kivo/internal/platform/errors.h"

namespace kivo::inotify {

const Error ErrIdentityChanged = Error::New("watch target identity changed");
const Error ErrNoInfo = Error::New("watch target has no file information");

namespace {

using platform::FileWatchNotice;
using platform::FileWatchTarget;

Error SysError(const std::string& what, int err) {
  return Error::New(what + ": " + std::strerror(err));
}

// A directory reports changes of its entries and of itself; what happens to
// the content or attributes of a file inside it is that file's business.
constexpr uint32_t kDirMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

struct Target {
  // O_PATH, kept for files only: their link count tells a deletion. A
  // directory's would hold its entry, and the kernel reports a removed
  // directory only once no one holds it.
  int fd = -1;
  int wd = -1;
  bool dir = false;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
};

class Driver final : public watchdriver::Driver {
 public:
  Driver(int in, int ev) : in_(in), ev_(ev) {}
  ~Driver() override { Close(); }

  Error Add(const FileWatchTarget& t) override {
    if (t.Subtree) return platform::ErrUnsupported;
    if (!t.Info) return ErrNoInfo;
    // Links, devices, pipes and sockets are accepted and never reported.
    if (!S_ISDIR(t.Info->st_mode) && !S_ISREG(t.Info->st_mode)) return {};
    int fd = ::open(t.Path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return SysError("open " + t.Path, errno);
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) {
      int e = errno;
      ::close(fd);
      return SysError("fstat " + t.Path, e);
    }
    if (st.st_dev != t.Info->st_dev || st.st_ino != t.Info->st_ino) {
      ::close(fd);
      return ErrIdentityChanged;
    }
    bool dir = S_ISDIR(st.st_mode);
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    int wd = ::inotify_add_watch(in_, proc.c_str(), dir ? kDirMask : kFileMask);
    if (wd < 0) {
      int e = errno;
      ::close(fd);
      if (e == ENOSPC)
        return Error::New(
            "file watch: the system's limit of inotify watches is reached "
            "(fs.inotify.max_user_watches)");
      return SysError("inotify_add_watch " + t.Path, e);
    }
    if (dir) {
      ::close(fd);
      fd = -1;
    }
    // Adding an id again replaces its earlier target. The kernel hands out
    // one watch number per inode: when the earlier target is this same
    // file, the number is the one just returned and its watch must stay.
    Forget(t.ID, wd);
    targets_[t.ID] = {
        .fd = fd, .wd = wd, .dir = dir, .path = t.Path, .dev = st.st_dev, .ino = st.st_ino};
    // Targets on one inode share its watch number; the kernel watch lives
    // as long as any of them.
    byWd_[wd].push_back(t.ID);
    return {};
  }

  void Remove(uint64_t id) override { Forget(id, -1); }

  Result<std::vector<FileWatchNotice>> Wait() override {
    pollfd fds[2] = {{.fd = in_, .events = POLLIN, .revents = 0},
                     {.fd = ev_, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) return std::vector<FileWatchNotice>{};
      return SysError("poll", errno);
    }
    if (fds[1].revents & POLLIN) {
      uint64_t n = 0;
      if (::read(ev_, &n, sizeof n) < 0 && errno != EAGAIN) return SysError("read", errno);
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return Error::New("file watch: inotify failed");
    if (!(fds[0].revents & POLLIN)) return std::vector<FileWatchNotice>{};

    // Every event of this read is merged per watch: one notice a target.
    Pending p;
    for (int pass = 0;; ++pass) {
      if (Error err = ReadAll(p); !err.ok()) return err;
      if (p.overflow) break;
      // Letting go of a deleted file releases its directory entry, and only
      // then does the kernel report a directory removed beneath it; one
      // more read picks that up.
      if (!ReleaseGone(p) || pass == 2) break;
    }
    std::vector<FileWatchNotice> out;
    if (p.overflow) {
      Rescan(out);
      return out;
    }
    for (int wd : p.order) Report(wd, p.seen[wd], out);
    return out;
  }

  void Wake() override {
    uint64_t one = 1;
    // The counter only saturates; a failed write means it is already set.
    (void)!::write(ev_, &one, sizeof one);
  }

  void Close() override {
    for (auto& [id, t] : targets_)
      if (t.fd >= 0) ::close(t.fd);
    targets_.clear();
    byWd_.clear();
    if (in_ >= 0) ::close(in_);
    if (ev_ >= 0) ::close(ev_);
    in_ = ev_ = -1;
  }

 private:
  // A file whose last name is gone. The kernel's own deletion event waits
  // until every descriptor is closed, ours included, so the link count
  // is what tells.
  bool Unlinked(const Target& t) {
    struct ::stat st {};
    return t.fd >= 0 && ::fstat(t.fd, &st) == 0 && st.st_nlink == 0;
  }

  // Drops a target; its kernel watch goes with the last target on it,
  // unless that watch is `keep` (being added again).
  void Forget(uint64_t id, int keep) {
    auto it = targets_.find(id);
    if (it == targets_.end()) return;
    Target t = it->second;
    targets_.erase(it);
    if (t.fd >= 0) ::close(t.fd);
    auto w = byWd_.find(t.wd);
    if (w == byWd_.end()) return;
    std::erase(w->second, id);
    if (w->second.empty()) {
      byWd_.erase(w);
      if (t.wd != keep) ::inotify_rm_watch(in_, t.wd);
    }
  }

  struct Pending {
    std::vector<int> order;  // watch numbers by their first event
    std::map<int, uint32_t> seen;
    bool overflow = false;
  };

  Error ReadAll(Pending& p) {
    alignas(inotify_event) char buf[16 * 1024];
    for (;;) {
      ssize_t n = ::read(in_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EAGAIN) return {};
        if (errno == EINTR) continue;
        return SysError("read", errno);
      }
      if (n == 0) return {};
      for (ssize_t off = 0; off < n;) {
        auto* e = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          p.overflow = true;
          continue;
        }
        if (!byWd_.count(e->wd)) continue;
        uint32_t m = e->mask;
        // The attributes of an entry inside a watched directory.
        if (e->len > 0) m &= ~static_cast<uint32_t>(IN_ATTRIB);
        m &= (kDirMask | kFileMask | kGone);
        if (m == 0) continue;
        auto [it, fresh] = p.seen.emplace(e->wd, 0);
        if (fresh) p.order.push_back(e->wd);
        it->second |= m;
      }
    }
  }

  // Marks the watches whose targets are gone and closes their descriptors;
  // true when any was closed.
  bool ReleaseGone(Pending& p) {
    bool closed = false;
    for (int wd : p.order) {
      uint32_t& m = p.seen[wd];
      const auto& ids = byWd_.at(wd);
      if (!(m & kGone) && (m & IN_ATTRIB) && Unlinked(targets_.at(ids.front())))
        m |= IN_DELETE_SELF;
      if (!(m & kGone)) continue;
      for (uint64_t id : ids) {
        Target& t = targets_.at(id);
        if (t.fd < 0) continue;
        ::close(t.fd);
        t.fd = -1;
        closed = true;
      }
    }
    return closed;
  }

  void Report(int wd, uint32_t m, std::vector<FileWatchNotice>& out) {
    auto w = byWd_.find(wd);
    if (w == byWd_.end()) return;
    std::vector<uint64_t> ids = w->second;
    const Target& t = targets_.at(ids.front());
    bool gone = m & kGone;
    platform::FileWatchKind kind = gone                          ? KindGone
                                   : (t.dir || !(m & IN_MODIFY)) ? KindChanged
                                                                 : KindWritten;
    for (uint64_t id : ids) {
      out.push_back({.Target = id, .Kind = kind, .Name = "", .Err = {}});
      if (gone) Remove(id);
    }
  }

  // Events were lost: tell every target what it may have missed. A target
  // whose file is gone or whose path names another file has ended; any
  // other may have changed.
  void Rescan(std::vector<FileWatchNotice>& out) {
    std::vector<uint64_t> gone;
    for (auto& [id, t] : targets_) {
      struct ::stat st {};
      bool ended = Unlinked(t) || ::stat(t.path.c_str(), &st) != 0 || st.st_dev != t.dev ||
                   st.st_ino != t.ino;
      platform::FileWatchKind kind = ended ? KindGone : t.dir ? KindChanged : KindWritten;
      out.push_back({.Target = id, .Kind = kind, .Name = "", .Err = {}});
      if (ended) gone.push_back(id);
    }
    for (uint64_t id : gone) Remove(id);
  }

  int in_ = -1;
  int ev_ = -1;
  std::map<uint64_t, Target> targets_;
  std::map<int, std::vector<uint64_t>> byWd_;
};

}  // namespace

Result<std::unique_ptr<watchdriver::Driver>> NewDriver() {
  int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (in < 0) {
    if (errno == EMFILE)
      return Error::New(
          "file watch: the system's limit of inotify instances is reached "
          "(fs.inotify.max_user_instances)");
    return SysError("inotify_init1", errno);
  }
  int ev = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ev < 0) {
    int e = errno;
    ::close(in);
    return SysError("eventfd", e);
  }
  return std::unique_ptr<watchdriver::Driver>(new Driver(in, ev));
}

Result<std::shared_ptr<watchdriver::Watch>> New(watchdriver::Notify notify) {
  auto d = NewDriver();
  if (!d.ok()) return d.error();
  return watchdriver::Watch::New(std::move(*d), std::move(notify));
}

}  // namespace kivo::inotify
