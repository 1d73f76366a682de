// The product's settings, fixed when it is built, and the small helpers
// that turn them into the window's options.
#pragma once

#include <string>
#include <string_view>

#include "kivo/base/result.h"

namespace vantoro {

// The version pages learn through "?appv=" and the page configuration.
inline constexpr std::string_view kVersion = "0.4.0";
// The platform name in the page configuration.
inline constexpr std::string_view kPlatform = "ios";
// The window background outside full screen.
inline constexpr std::string_view kBackground = "light-dark(#fafafa, #09090b)";

// The remote web application's address: the build setting, unless the
// environment's VANTORO_WEB_ADDRESS overrides it for a development run.
std::string WebAddress();

// url with the query parameter key=value: added after an existing query
// (one already named key gets the new value), before any fragment; an
// address without a path gets "/" first. Key and value are percent-encoded.
std::string WithQueryParameter(std::string_view url, std::string_view key, std::string_view value);

// "scheme://host[:port]" of an absolute URL, scheme and host lower-cased and
// a default port dropped; an error for a text that is not one.
kivo::Result<std::string> OriginOf(std::string_view url);

// window.__VANTORO_APP__={version:"0.4.0",platform:"ios",nativeFullscreen:true};
std::string PreloadScript();

}  // namespace vantoro
