/*
 * Reads whole files and replaces them by way of a temporary sibling. A write draws a hidden name
 * in the target's own directory, lets the caller's fill function write to the open descriptor,
 * then syncs, closes and renames the result over the target. The descriptor belongs to
 * writeAppFileWith throughout, and appFileWriter only borrows it while the fill runs. The open,
 * fsync, close and rename of a write go through the appFileSys table; reading, chmod and cleanup
 * call the system directly.
 */
#include "kivo/state/appfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kivo/base/random.h"

namespace kivo {

namespace {

Error osError(const std::string& op, const std::string& path, int err) {
  return Error::New(op + " " + path + ": " + std::strerror(err));
}

// The directory and the base name of a path ("." for a bare name).
std::pair<std::string, std::string> split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // A slash at index 0 is itself the directory: "/f" gives "/" and "f", where substr(0, 0) would
  // give an empty one.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// open is variadic, so a lambda adapts it to the table's fixed three arguments.
appFileSyscalls appFileSys = {
    [](const char* path, int flags, unsigned mode) {
      return ::open(path, flags, static_cast<mode_t>(mode));
    },
    ::fsync,
    ::close,
    ::rename,
};

Error appFileWriter::Chmod(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
    return Error::New(std::string("chmod: ") + std::strerror(errno));
  return Error();
}

Error appFileWriter::Write(std::span<const uint8_t> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::New(std::string("write: ") + std::strerror(errno));
    }
    // write may take only part of the data: after 4096 of 10000 bytes the loop goes on with the
    // other 5904.
    data = data.subspan(static_cast<size_t>(n));
  }
  return Error();
}

Result<std::vector<uint8_t>> readAppFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return osError("open", path, errno);
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return osError("read", path, e);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

Error writeAppFile(const std::string& path, const appFileFill& fill) {
  return writeAppFileWith(path, fill, [] { return RandomText().substr(0, 8); });
}

Error writeAppFileWith(const std::string& path, const appFileFill& fill,
                       const std::function<std::string()>& draw) {
  auto [dir, base] = split(path);
  std::string tmp;
  int fd = -1;
  for (int i = 0; i < 10 && fd < 0; i++) {
    std::string name = dir + "/." + base + "." + draw() + ".tmp";
    // O_EXCL turns a name already in use into EEXIST, which draws again; other errors end the
    // write at once.
    fd = appFileSys.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      tmp = name;
    } else if (errno != EEXIST) {
      return osError("create", name, errno);
    }
  }
  if (fd < 0) return Error::New("kivo: cannot create a temporary file next to " + path);
  Error err;
  {
    appFileWriter w(fd);
    err = fill(w);
  }
  // The data reaches the disk before the new name does: renamed first, a
  // power cut could leave the name over an empty file.
  if (!err && appFileSys.fsync(fd) != 0) err = osError("sync", tmp, errno);
  if (appFileSys.close(fd) != 0 && !err) err = osError("close", tmp, errno);
  if (!err && appFileSys.rename(tmp.c_str(), path.c_str()) != 0)
    err = osError("rename", tmp, errno);
  if (err) {
    ::unlink(tmp.c_str());
    return err;
  }
  // The rename lives in the directory: sync it too.
  int dfd = appFileSys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // The new content is already under its name here, so an error from now on does not mean the old
  // file is still there.
  if (dfd < 0) return osError("open", dir, errno);
  if (appFileSys.fsync(dfd) != 0) err = osError("sync", dir, errno);
  appFileSys.close(dfd);
  return err;
}

}  // namespace kivo
