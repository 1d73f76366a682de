/*
 * Turns the web address into what the main window is built from: the URL to load, the origin to
 * trust and the script to preload. The address goes separately to WithQueryParameter and OriginOf,
 * so the added parameter plays no part in the origin. window.cpp also runs failed and committed
 * URLs through OriginOf, which lets it compare origins as plain strings. Nothing is cached;
 * WebAddress reads the environment on each call.
 */
#include "vantoro-app/settings.h"

#include <cstdlib>

#include "kivo/base/http.h"
#include "kivo/base/quote.h"
#include "vantoro-app/build_settings.h"

namespace vantoro {

namespace {

// RFC 3986 unreserved characters pass; everything else is escaped, so a
// value can never end the parameter or the query early.
std::string percentEncode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte of 0x80 or more still gives an index of 0 to 15 after the shift.
  for (unsigned char c : s) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string WebAddress() {
  const char* dev = std::getenv("VANTORO_WEB_ADDRESS");
  // A variable set to nothing counts as unset.
  if (dev && *dev) return dev;
  return kBuiltInWebAddress;
}

std::string WithQueryParameter(std::string_view url, std::string_view key, std::string_view value) {
  std::string_view fragment;
  // The fragment is cut before the query is looked for: in "/p?a=1#x?y" the second '?' belongs to
  // the fragment.
  if (size_t hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  std::string_view query;
  bool hasQuery = false;
  if (size_t q = url.find('?'); q != std::string_view::npos) {
    query = url.substr(q + 1);
    url = url.substr(0, q);
    hasQuery = true;
  }
  std::string out(url);
  // "https://host" has no path: the query belongs after "/".
  if (size_t scheme = out.find("://");
      scheme != std::string::npos && out.find('/', scheme + 3) == std::string::npos) {
    out += '/';
  }
  const std::string param = percentEncode(key) + "=" + percentEncode(value);
  std::string kept;
  if (hasQuery) {
    // Both "appv" and "appv=0.3.9" match, while "appversion=2" does not, because the prefix ends
    // in '='. Other parts are copied without being encoded again.
    const std::string prefix = percentEncode(key) + "=";
    size_t start = 0;
    while (start <= query.size()) {
      size_t end = query.find('&', start);
      if (end == std::string_view::npos) end = query.size();
      std::string_view part = query.substr(start, end - start);
      bool same = part == percentEncode(key) || part.substr(0, prefix.size()) == prefix;
      if (!part.empty() && !same) {
        if (!kept.empty()) kept += '&';
        kept += part;
      }
      start = end + 1;
    }
  }
  out += '?';
  if (!kept.empty()) out += kept + "&";
  out += param;
  out += fragment;
  return out;
}

kivo::Result<std::string> OriginOf(std::string_view url) {
  kivo::Result<kivo::http::URL> u = kivo::http::ParseURL(url);
  if (!u.ok()) return u.error();
  if (u->Host.empty()) return kivo::Error::New("vantoro: no host in " + kivo::Quote(url));
  std::string origin = u->Scheme + "://" + u->Host;
  // The port is dropped only with its own scheme: https with port 80 keeps it.
  bool defaultPort =
      (u->Scheme == "https" && u->Port == "443") || (u->Scheme == "http" && u->Port == "80");
  if (!u->Port.empty() && !defaultPort) origin += ":" + u->Port;
  return origin;
}

std::string PreloadScript() {
  return "window.__VANTORO_APP__={version:" + kivo::Quote(kVersion) +
         ",platform:" + kivo::Quote(kPlatform) + ",nativeFullscreen:true};";
}

}  // namespace vantoro
