// A read-only file system of whole files in memory: what a product embeds
// in its binary (cmake/Embed.cmake) and hands to the private scheme.
//
// Names are slash-separated and unrooted ("assets/app.js"); "." is the
// root. Every file knows its size and a hash of its content, so a server
// can give it an entity tag without reading it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo {

// "file does not exist", "invalid argument".
extern const Error ErrNotExist;
extern const Error ErrInvalid;

struct FileInfo {
  std::string Name;  // the last element ("." for the root)
  int64_t Size = 0;
  bool IsDir = false;
  // Lower-case hexadecimal SHA-256 of the content; empty for a directory.
  std::string Hash;
};

class File {
 public:
  virtual ~File() = default;
  virtual FileInfo Stat() const = 0;
  // The whole content; empty for a directory. Valid while the file (and the
  // file system it came from) lives.
  virtual std::span<const uint8_t> Contents() const = 0;
  // A directory's entries sorted by name; empty for a file.
  virtual std::vector<FileInfo> ReadDir() const = 0;
};

class FS {
 public:
  virtual ~FS() = default;
  // Fails with an error that Is ErrInvalid for a name ValidPath refuses and
  // ErrNotExist for one that is not there.
  virtual Result<std::shared_ptr<const File>> Open(std::string_view name) const = 0;
};

using FSPtr = std::shared_ptr<const FS>;

// Slash-separated, unrooted, without empty, "." or ".." elements; "." alone
// names the root.
bool ValidPath(std::string_view name);

// One file of a generated table (cmake/Embed.cmake writes these).
struct EmbeddedFile {
  const char* Path;  // relative to the embedded folder
  const uint8_t* Data;
  uint64_t Size;
  const char* Hash;  // SHA-256, lower-case hexadecimal
};

// A file system over a table of files that lives as long as the program;
// directories are those the paths imply.
FSPtr EmbeddedFS(std::span<const EmbeddedFile> files);

// The files that the caller owns: a path, its content. Hashes are computed
// here. For tests and for content made at run time.
struct MemoryFile {
  std::string Path;
  std::string Content;
};
FSPtr MemoryFS(std::vector<MemoryFile> files);

// The sub-tree of fsys under dir, which must be a directory. The result
// keeps fsys alive.
Result<FSPtr> Sub(FSPtr fsys, std::string_view dir);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string SHA256Hex(std::span<const uint8_t> data);

}  // namespace kivo
