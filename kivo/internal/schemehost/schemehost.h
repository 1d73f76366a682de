// Private schemes seen as web URLs, for platforms that cannot serve custom
// schemes and serve them under a web scheme instead: kivo://localhost/a is
// https://kivo.localhost/a, and kivo://docs/a is https://docs.kivo.localhost/a.
// Switched off on this platform, which serves private schemes directly.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kivo::schemehost {

using AppSchemeTest = std::function<bool(std::string_view scheme)>;

// 1 to 253 characters; dot-separated labels of 1 to 63 characters from
// lower-case letters, digits and "-", not starting or ending with "-".
bool validHost(std::string_view host);

struct appHost {
  std::string scheme;
  std::string host;
  bool ok = false;
};

// A web host "<host>.<scheme>.localhost" (or "<scheme>.localhost") back to
// its private scheme and host.
appHost AppHost(std::string_view host, const AppSchemeTest& isAppScheme);

// A private URL as a web URL of webScheme; anything else unchanged.
std::string WebURLOf(std::string_view url, std::string_view webScheme,
                     const AppSchemeTest& isAppScheme);

// A web URL of webScheme (no user info, no port) back to its private form;
// anything else unchanged.
std::string AppURLOf(std::string_view url, std::string_view webScheme,
                     const AppSchemeTest& isAppScheme);

// An http or https origin without user info or port, with an empty or "/"
// path, as "scheme://host" of its private scheme; anything else unchanged.
std::string AppOrigin(std::string_view origin, const AppSchemeTest& isAppScheme);

}  // namespace kivo::schemehost
