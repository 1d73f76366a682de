#include "kivo/internal/schemehost/schemehost.h"

#include "kivo/base/http.h"

namespace kivo::schemehost {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The URL's text after its authority: path, query and fragment as written.
std::string rest(const http::URL& u) {
  std::string out = u.RequestURI();
  if (!u.Fragment.empty()) out += "#" + u.Fragment;
  return out;
}

constexpr std::string_view suffix = ".localhost";

}  // namespace

bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

appHost AppHost(std::string_view hostText, const AppSchemeTest& isAppScheme) {
  std::string host = lower(hostText);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return {};
  }
  std::string labels = host.substr(0, host.size() - suffix.size());
  // Suffixes from the left: the longest that is an app scheme wins.
  for (size_t start = 0; start < labels.size();) {
    std::string scheme = labels.substr(start);
    if (isAppScheme(scheme)) {
      std::string h = start == 0 ? "localhost" : labels.substr(0, start - 1);
      if (!validHost(h)) return {};
      return {scheme, h, true};
    }
    size_t dot = labels.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return {};
}

std::string WebURLOf(std::string_view url, std::string_view webScheme,
                     const AppSchemeTest& isAppScheme) {
  Result<http::URL> u = http::ParseURL(url);
  if (!u.ok() || !u->User.empty() || !isAppScheme(u->Scheme)) return std::string(url);
  if (u->Host != "localhost" && !validHost(u->Host)) return std::string(url);
  std::string host = u->Host == "localhost" ? u->Scheme + std::string(suffix)
                                            : u->Host + "." + u->Scheme + std::string(suffix);
  appHost back = AppHost(host, isAppScheme);
  if (!back.ok || back.scheme != u->Scheme || back.host != u->Host) return std::string(url);
  std::string out = std::string(webScheme) + "://" + host;
  if (!u->Port.empty()) out += ":" + u->Port;
  return out + rest(*u);
}

std::string AppURLOf(std::string_view url, std::string_view webScheme,
                     const AppSchemeTest& isAppScheme) {
  Result<http::URL> u = http::ParseURL(url);
  if (!u.ok() || u->Scheme != lower(webScheme) || !u->User.empty() || !u->Port.empty()) {
    return std::string(url);
  }
  appHost a = AppHost(u->Host, isAppScheme);
  if (!a.ok) return std::string(url);
  return a.scheme + "://" + a.host + rest(*u);
}

std::string AppOrigin(std::string_view origin, const AppSchemeTest& isAppScheme) {
  Result<http::URL> u = http::ParseURL(origin);
  if (!u.ok() || (u->Scheme != "http" && u->Scheme != "https") || !u->User.empty() ||
      !u->Port.empty() || u->HasQuery || !u->Fragment.empty()) {
    return std::string(origin);
  }
  // ParseURL gives "/" for an empty path.
  if (u->RawPath != "/") return std::string(origin);
  appHost a = AppHost(u->Host, isAppScheme);
  if (!a.ok) return std::string(origin);
  return a.scheme + "://" + a.host;
}

}  // namespace kivo::schemehost
