#include "KivoHost/Platform/WebKitGTK/LoadErrors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace KivoHost {

namespace {

// The URL domain's code for an error of the network library; 0 when it has
// none.
int64_t urlCode(const GError* e) {
  if (e->domain == G_IO_ERROR) {
    switch (e->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
        return kURLErrorCannotConnectToHost;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return kURLErrorCannotFindHost;
      case G_IO_ERROR_TIMED_OUT:
        return kURLErrorTimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return kURLErrorNotConnectedToInternet;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also the broken pipe
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return kURLErrorNetworkConnectionLost;
      default:
        return 0;
    }
  }
  if (e->domain == G_RESOLVER_ERROR) return kURLErrorCannotFindHost;
  if (e->domain == G_TLS_ERROR) {
    return e->code == G_TLS_ERROR_BAD_CERTIFICATE ? kURLErrorServerCertificateUntrusted
                                                  : kURLErrorSecureConnectionFailed;
  }
  if (e->domain == WEBKIT_NETWORK_ERROR) {
    switch (e->code) {
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return kURLErrorNetworkConnectionLost;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return kURLErrorUnsupportedURL;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return kURLErrorFileDoesNotExist;
      default:
        return 0;
    }
  }
  return 0;
}

bool isCancellation(const GError* e) {
  return (e->domain == WEBKIT_NETWORK_ERROR && e->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
         (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CANCELLED);
}

}  // namespace

WebError loadErrorOf(const GError* e, const std::optional<std::string>& failingURL, LoadStop stop) {
  WebError w;
  w.failingURL = failingURL;
  w.domain = std::string(kURLErrorDomain);
  // Our own time-out stops the load, which the engine then reports as
  // cancelled: the time-out is the reason.
  if (stop == LoadStop::TimedOut) {
    w.code = kURLErrorTimedOut;
    w.localizedDescription = "The request timed out.";
    return w;
  }
  w.localizedDescription = e && e->message ? e->message : "unknown error";
  if (!e) {
    w.code = kURLErrorUnknown;
    return w;
  }
  if (isCancellation(e)) {
    if (stop == LoadStop::ByApp) {
      w.code = kURLErrorCancelled;
    } else if (e->domain == G_IO_ERROR) {
      // The network library gave up on an operation of its own (a
      // handshake or a read that took too long).
      w.code = kURLErrorTimedOut;
      w.localizedDescription = "The request timed out.";
    } else {
      w.code = kURLErrorNetworkConnectionLost;
      w.localizedDescription = "The network connection was lost.";
    }
    return w;
  }
  if (e->domain == WEBKIT_POLICY_ERROR) {
    // The engine's own domain, whose codes (100 to 103) are the platform's.
    w.domain = std::string(kWebKitErrorDomain);
    w.code = e->code;
    return w;
  }
  int64_t code = urlCode(e);
  w.code = code ? code : kURLErrorUnknown;
  return w;
}

}  // namespace KivoHost
