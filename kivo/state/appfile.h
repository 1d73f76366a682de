// Whole files of the application's own (states, settings, downloads),
// replaced atomically so a reader sees the old file or the new one, never
// a part.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo {

// The open temporary file a write function fills.
class appFileWriter {
 public:
  explicit appFileWriter(int fd) : fd_(fd) {}
  Error Write(std::span<const uint8_t> data);
  // Sets the file's permission bits before anything is written to it, for
  // files that must not be readable by others even for a moment.
  Error Chmod(unsigned mode);
  Error Write(std::string_view text) {
    return Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

 private:
  int fd_;
};

using appFileFill = std::function<Error(appFileWriter&)>;

// Reads a whole file.
Result<std::vector<uint8_t>> readAppFile(const std::string& path);

// Writes path atomically: a temporary file ".<base>.<8 random>.tmp" is
// created exclusively beside it (another name is drawn when one exists, at
// most 10 times), filled, synced, closed and renamed over path; then the
// directory is synced so the rename survives a power cut. On any failure
// the temporary file is removed and the first error returned.
Error writeAppFile(const std::string& path, const appFileFill& fill);

// The system calls writeAppFile makes, in one table so that tests can
// watch their order (each entry behaves as the call of the same name).
struct appFileSyscalls {
  int (*open)(const char* path, int flags, unsigned mode);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
extern appFileSyscalls appFileSys;

// The same with the random part of the name from `draw` (tests).
Error writeAppFileWith(const std::string& path, const appFileFill& fill,
                       const std::function<std::string()>& draw);

}  // namespace kivo
