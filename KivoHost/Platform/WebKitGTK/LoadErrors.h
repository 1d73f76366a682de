// How a failed load of the engine reads on the platform: the engine reports
// the network library's own errors (GIO, TLS, resolver), which become the
// URL error domain's codes that the host and the core know, so that a
// refused connection, an unknown host or a time-out mean the same thing on
// every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KivoHost/Platform/WebView.h"

typedef struct _GError GError;

namespace KivoHost {

// The URL error domain's codes for network failures.
inline constexpr int64_t kURLErrorUnknown = -1;
inline constexpr int64_t kURLErrorTimedOut = -1001;
inline constexpr int64_t kURLErrorUnsupportedURL = -1002;
inline constexpr int64_t kURLErrorCannotFindHost = -1003;
inline constexpr int64_t kURLErrorCannotConnectToHost = -1004;
inline constexpr int64_t kURLErrorNetworkConnectionLost = -1005;
inline constexpr int64_t kURLErrorNotConnectedToInternet = -1009;
inline constexpr int64_t kURLErrorFileDoesNotExist = -1100;
inline constexpr int64_t kURLErrorSecureConnectionFailed = -1200;
inline constexpr int64_t kURLErrorServerCertificateUntrusted = -1202;

// Why a load ended, as far as the web view knows beyond the engine's error.
enum class LoadStop {
  None,      // nobody on this side stopped it
  ByApp,     // the app replaced or stopped it (a new load, a reload, stop, a decided navigation)
  TimedOut,  // the request's time-out ran out before the page answered
};

// The platform's error for a failed main-frame load. A cancellation is the
// URL domain's "cancelled" only when the app stopped the load; one that no
// one here asked for is a failure of the network (the network library
// cancels its own operations when they take too long).
WebError loadErrorOf(const GError* e, const std::optional<std::string>& failingURL, LoadStop stop);

}  // namespace KivoHost
