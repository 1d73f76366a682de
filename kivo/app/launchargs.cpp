/*
 * Picks URLs and files out of the program's arguments and fires them on the application's
 * listeners. An argument passes as a URL when its scheme is in the build's list or in the set
 * registered at run time, and as a file when its extension is listed and a regular file exists at
 * its path. The two checks are independent, so one argument can pass both. Schemes and extensions
 * are lowercased before they are compared. The run-time set is shared between threads under
 * schemesMu; the build's list is read without that lock.
 */
#include "kivo/app/launchargs.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/startup.h"
#include "kivo/transfer/transfer.h"

namespace kivo {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, so the char goes through
  // unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    // " txt , .md" yields "txt" and ".md", and blank items are dropped. Without a further comma,
    // find returns npos, substr takes the whole rest and the loop ends.
    size_t comma = list.find(',');
    std::string_view item = trim(list.substr(0, comma));
    if (!item.empty()) out.push_back(lower(item));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

// The scheme part of an argument, or empty when it has none that a URL
// could have.
std::string_view schemeOf(std::string_view arg) {
  size_t colon = arg.find(':');
  // At least two characters must precede the colon: ":x" and "m:x" have no scheme here, and
  // neither does a drive path such as "C:/a".
  if (colon == std::string_view::npos || colon < 2) return {};
  std::string_view s = arg.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(s.front()))) return {};
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return s;
}

// The path of a local "file" URL; false for anything else, including a URL
// whose escapes are broken, one with a %00, and a file on another host.
bool filePath(std::string_view arg, std::string& path) {
  if (lower(schemeOf(arg)) != "file") return false;
  std::optional<std::string> p = transfer::LocalPath(std::string(arg));
  if (!p) return false;
  path = std::move(*p);
  return true;
}

// Guards runtimeSchemes, whose entries are stored in lowercase; handlesScheme looks them up in
// that form.
std::mutex schemesMu;
std::set<std::string> runtimeSchemes;

}  // namespace

bool handlesScheme(std::string_view scheme) {
  std::string want = lower(scheme);
  for (const auto& s : splitList(packageURLSchemes)) {
    if (s == want) return true;
  }
  std::lock_guard<std::mutex> lock(schemesMu);
  return runtimeSchemes.count(want) > 0;
}

void registerHandledScheme(std::string_view scheme) {
  std::lock_guard<std::mutex> lock(schemesMu);
  runtimeSchemes.insert(lower(scheme));
}

void unregisterHandledScheme(std::string_view scheme) {
  std::lock_guard<std::mutex> lock(schemesMu);
  runtimeSchemes.erase(lower(scheme));
}

void resetHandledSchemes() {
  std::lock_guard<std::mutex> lock(schemesMu);
  runtimeSchemes.clear();
}

std::vector<std::string> urlArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    std::string_view s = schemeOf(a);
    if (!s.empty() && handlesScheme(s)) out.push_back(a);
  }
  return out;
}

std::vector<std::string> fileArgs(const std::vector<std::string>& args, std::string_view extensions,
                                  const std::string& dir) {
  std::vector<std::string> out;
  auto exts = splitList(extensions);
  for (auto& e : exts) {
    // One leading dot is dropped, so ".md" and "md" list the same extension.
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
  }
  if (exts.empty()) return out;
  for (const auto& a : args) {
    std::string p = a;
    std::string fromURL;
    if (filePath(a, fromURL)) p = fromURL;
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    // The last dot must follow the last slash: in "v.1/readme" it belongs to the directory, so the
    // argument has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
    std::string ext = lower(std::string_view(p).substr(dot + 1));
    bool listed = false;
    for (const auto& e : exts) listed = listed || e == ext;
    if (!listed) continue;
    std::filesystem::path fp(p);
    // Joined the way a path join does it: "./a" and "b/../a" name "dir/a".
    if (fp.is_relative()) fp = (std::filesystem::path(dir) / fp).lexically_normal();
    std::error_code ec;
    // With the error_code overload a failed lookup gives false instead of an exception, and the
    // argument is skipped.
    if (!std::filesystem::is_regular_file(fp, ec)) continue;
    out.push_back(fp.string());
  }
  return out;
}

std::vector<std::string> fileArgs(const std::vector<std::string>& args) {
  return fileArgs(args, packageFileExtensions, startDir);
}

void deliverArgs(const std::vector<std::string>& args) {
  for (const auto& u : urlArgs(args)) fire1(appState().onOpenURL, u);
  for (const auto& f : fileArgs(args)) fire1(appState().onOpenFile, f);
}

void launchArgs() {
  // Covers an empty list too, where begin() + 1 would be invalid.
  if (processArgs.size() <= 1) return;
  deliverArgs(std::vector<std::string>(processArgs.begin() + 1, processArgs.end()));
}

}  // namespace kivo
