/*
 * Builds folder paths from the environment, the account entry and the running program's link in
 * /proc. An absolute environment value wins; user folders otherwise go under the home folder. A
 * folder that cannot be named comes back as an empty string, and nothing is created on disk.
 */
#include "KivoHost/Platform/FileManager.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace KivoHost::FileManager {

namespace {

// An environment value that names an absolute path; the base-directory
// conventions ignore relative ones.
std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return {};
  return v;
}

std::string home() {
  if (std::string h = absoluteEnv("HOME"); !h.empty()) return h;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to give; 16384 bytes serve then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A missing entry also returns 0, so `found` is tested too.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  // Copied into the result before `buf`, which holds the text, goes away.
  return found->pw_dir;
}

std::string underHome(const char* rest) {
  std::string h = home();
  if (h.empty()) return {};
  // A home of "/" gives "/.cache", not "//.cache".
  if (h.back() != '/') h += '/';
  return h + rest;
}

}  // namespace

std::string userDirectory(Directory d) {
  switch (d) {
    case Directory::ApplicationSupport:
      if (std::string x = absoluteEnv("XDG_DATA_HOME"); !x.empty()) return x;
      return underHome(".local/share");
    case Directory::Caches:
      if (std::string x = absoluteEnv("XDG_CACHE_HOME"); !x.empty()) return x;
      return underHome(".cache");
    case Directory::Documents:
      if (std::string x = absoluteEnv("XDG_DOCUMENTS_DIR"); !x.empty()) return x;
      return underHome("Documents");
  }
  return {};
}

std::string temporaryDirectory() {
  if (std::string t = absoluteEnv("TMPDIR"); !t.empty()) return t;
  return "/tmp";
}

std::string resourcePath() {
  std::error_code ec;
  // With `ec`, an unreadable link is reported instead of thrown.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path().string();
}

}  // namespace KivoHost::FileManager
