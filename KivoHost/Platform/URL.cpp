/*
 * Parses absolute URLs with uriparser, builds file URLs from paths and derives the enclosing
 * folder by cutting the text. The text is kept as it was given, and equality compares it, while
 * the scheme is held in lower case. For file URLs a decoded path and a folder flag are worked out
 * once, when the URL is made. A process-wide list records each URL opened for access, repeats
 * included.
 */
#include "KivoHost/Platform/URL.h"

#include <uriparser/Uri.h>

#include <cctype>

namespace KivoHost {

namespace {

// A percent sign without two hex digits after it is copied as it stands, so "%41" becomes "A"
// while "%4" and "%zz" stay unchanged.
std::string percentDecode(const std::string& s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hex(s[i + 1]), l = hex(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string percentEncodePath(const std::string& path) {
  static const char* hexd = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hexd[c >> 4];
      out += hexd[c & 15];
    }
  }
  return out;
}

std::vector<std::string>& accesses() {
  static std::vector<std::string> a;
  return a;
}

}  // namespace

std::optional<URL> URL::Parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s(text);
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriExA(&uri, s.data(), s.data() + s.size(), &error) != URI_SUCCESS)
    return std::nullopt;
  bool absolute = uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first;
  std::string scheme;
  if (absolute) scheme.assign(uri.scheme.first, uri.scheme.afterLast);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string path;
  if (absolute && scheme == "file") {
    path = "/";
    for (auto* seg = uri.pathHead; seg; seg = seg->next) {
      path.append(seg->text.first, seg->text.afterLast);
      if (seg->next) path += '/';
    }
  }
  // The parsed ranges point into s, so the scheme and path are copied out before this, and s is
  // moved only afterwards.
  uriFreeUriMembersA(&uri);
  if (!absolute) return std::nullopt;
  URL u;
  u.text_ = std::move(s);
  u.scheme_ = std::move(scheme);
  if (u.isFileURL()) {
    // The trailing slash is looked for before decoding, so an encoded slash at the end does not
    // mark a folder. The root "/" keeps its slash.
    u.directory_ = path.size() > 1 && path.back() == '/';
    if (u.directory_) path.pop_back();
    u.path_ = percentDecode(path);
  }
  return u;
}

URL URL::fileURL(const std::string& path, bool isDirectory) {
  URL u;
  u.scheme_ = "file";
  u.path_ = path;
  while (u.path_.size() > 1 && u.path_.back() == '/') u.path_.pop_back();
  u.directory_ = isDirectory;
  u.text_ = "file://" + percentEncodePath(u.path_) + (isDirectory && u.path_ != "/" ? "/" : "");
  return u;
}

URL URL::deletingLastPathComponent() const {
  // Query and fragment are not part of the path.
  size_t end = text_.find_first_of("?#");
  std::string path = text_.substr(0, end);
  size_t start = scheme_.size() + 1;  // after "scheme:"
  size_t slash = path.rfind('/');
  URL u = *this;
  if (slash == std::string::npos || slash < start) return u;
  if (slash + 1 == path.size()) {  // already a folder: its parent
    size_t prev = path.rfind('/', slash == 0 ? 0 : slash - 1);
    if (prev != std::string::npos && prev >= start + 2) slash = prev;
  }
  if (auto parsed = Parse(path.substr(0, slash + 1))) return *parsed;
  u.text_ = path.substr(0, slash + 1);
  return u;
}

bool URL::startAccessingSecurityScopedResource() const {
  accesses().push_back(text_);
  return true;
}

const std::vector<std::string>& URL::securityScopedAccesses() { return accesses(); }

}  // namespace KivoHost
