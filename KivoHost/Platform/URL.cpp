#include "KivoHost/Platform/URL.h"

#include <uriparser/Uri.h>

#include <cctype>

namespace KivoHost {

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
  uriFreeUriMembersA(&uri);
  if (!absolute) return std::nullopt;
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  URL u;
  u.text_ = std::move(s);
  u.scheme_ = std::move(scheme);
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
  u.text_ = path.substr(0, slash + 1);
  return u;
}

}  // namespace KivoHost
