#include "KivoHost/Platform/URL.h"

#include <uriparser/Uri.h>

#include <cctype>

namespace KivoHost {

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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
}  // namespace

std::optional<URL> URL::parse(const std::string& text) {
  UriUriA uri;
  const char* end = nullptr;
  if (text.empty() ||
      uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &end) != URI_SUCCESS) {
    return std::nullopt;
  }
  URL u;
  if (uri.scheme.first && uri.scheme.afterLast > uri.scheme.first)
    u.scheme_ = lower(std::string(uri.scheme.first, uri.scheme.afterLast));
  std::string path;
  if (uri.absolutePath || (u.scheme_ == "file")) path = "/";
  for (auto* seg = uri.pathHead; seg; seg = seg->next) {
    path += std::string(seg->text.first, seg->text.afterLast);
    if (seg->next) path += '/';
  }
  uriFreeUriMembersA(&uri);
  if (u.scheme_.empty()) return std::nullopt;
  u.text_ = text;
  if (u.isFileURL()) {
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

namespace {
std::vector<std::string>& accesses() {
  static std::vector<std::string> a;
  return a;
}
}  // namespace

bool URL::startAccessingSecurityScopedResource() const {
  accesses().push_back(text_);
  return true;
}

const std::vector<std::string>& URL::securityScopedAccesses() { return accesses(); }

}  // namespace KivoHost
