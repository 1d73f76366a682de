// Serving the private schemes: what a window's handler hands over, and the
// pieces tests reach directly.
//
// A window (or web view) that receives a platform SchemeRequest calls
// serveSchemeRequest with itself seen as a schemeWindow; a SchemeDownload
// goes to downloadSchemeURL. Both return at once: the work runs on a task
// of the pool (a request may first wait for its window's turn) and every
// responder call is made on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kivo/base/context.h"
#include "kivo/base/fs.h"
#include "kivo/base/http.h"
#include "kivo/internal/platform/platform.h"

namespace kivo {

// What serving needs of the window a request came from.
class schemeWindow {
 public:
  virtual ~schemeWindow() = default;

  // The window's id as pages know it; the request's remote address is
  // "kivo:" followed by it.
  virtual int schemeWindowID() const = 0;
  // Whether a page of this origin ("scheme://host[:port]") is trusted by
  // the window's trust rules.
  virtual bool trustsOrigin(std::string_view origin) const = 0;
  // The request's context extended with the calling window (the host
  // window for a web view) and the page, as for bound calls.
  virtual ContextPtr callerContext(const ContextPtr& parent) const { return parent; }
  // On the main thread: the window's download decision (the destination,
  // empty to decline) and its report of the end.
  virtual std::string downloadStarted(const std::string& url, const std::string& suggestedName) = 0;
  virtual void downloadFinished(const std::string& url, const std::string& path,
                                const Error& err) = 0;
};

// A schemeWindow over a window's parts: its id, its trust rule for
// origins, the caller values it puts in a context, and the handler whose
// DownloadStarted and DownloadFinished decide and report downloads (held
// weakly: a closed window declines and hears nothing).
class handlerSchemeWindow : public schemeWindow {
 public:
  handlerSchemeWindow(int id, std::function<bool(std::string_view)> trusts,
                      std::function<ContextPtr(const ContextPtr&)> caller,
                      std::weak_ptr<platform::WindowHandler> handler)
      : id_(id),
        trusts_(std::move(trusts)),
        caller_(std::move(caller)),
        handler_(std::move(handler)) {}

  int schemeWindowID() const override { return id_; }
  bool trustsOrigin(std::string_view origin) const override { return trusts_ && trusts_(origin); }
  ContextPtr callerContext(const ContextPtr& parent) const override {
    return caller_ ? caller_(parent) : parent;
  }
  std::string downloadStarted(const std::string& url, const std::string& name) override {
    auto h = handler_.lock();
    return h ? h->DownloadStarted(url, name) : std::string();
  }
  void downloadFinished(const std::string& url, const std::string& path,
                        const Error& err) override {
    if (auto h = handler_.lock()) h->DownloadFinished(url, path, err);
  }

 private:
  int id_;
  std::function<bool(std::string_view)> trusts_;
  std::function<ContextPtr(const ContextPtr&)> caller_;
  std::weak_ptr<platform::WindowHandler> handler_;
};

// From the main thread: serves one request on a task of the pool. A window
// (by its schemeWindowID) has at most kSchemeRequestsPerWindow served at
// once; the others wait, in arrival order, for one of those to finish.
void serveSchemeRequest(std::shared_ptr<schemeWindow> window,
                        std::shared_ptr<platform::SchemeRequest> request);
constexpr int kSchemeRequestsPerWindow = 6;
// How many of a window's requests wait for their turn (tests).
size_t schemeRequestsWaiting(int window);

// From the main thread: downloads a private-scheme URL on a task of its own.
void downloadSchemeURL(std::shared_ptr<schemeWindow> window, std::string url);

// The scheme of a URL: the text before the first ":", lower-cased.
std::string schemeOf(std::string_view url);

// The handler that serves a scheme; for "kivo" without one of its own, the
// frontend's. Null when nothing serves it.
http::Handler schemeHandler(std::string_view scheme);

// "kivo" or a registered scheme.
bool isAppScheme(std::string_view scheme);

// Registers a handler for a scheme (lower-cased). This build registers
// none; tests use it.
void registerSchemeHandler(std::string scheme, http::Handler handler);

// The serving task's work, run on the calling thread (tests call it).
void serveScheme(const std::shared_ptr<schemeWindow>& window, const http::Handler& handler,
                 const std::shared_ptr<platform::SchemeRequest>& request);
void downloadScheme(const std::shared_ptr<schemeWindow>& window, const http::Handler& handler,
                    const std::string& url);

// Adds the cross-origin fields for a trusted origin; true when the request
// was a preflight, which is then answered without the handler.
bool allowCORS(const schemeWindow& window, http::Header& header, const http::Request& request);

// Response writing: at most this much is buffered before the body is
// streamed, and streamed chunks are at most this long.
constexpr size_t kSchemeChunk = 256 * 1024;
// Chunks posted to the main thread and not yet handed to the platform.
constexpr int kSchemeInFlight = 4;
// Redirects within a request's own scheme and host followed before the
// request fails.
constexpr int kMaxSchemeRedirects = 10;
// Runs handler for r into w, following inside the core the redirects that
// stay on r's scheme and host (and, with sameDirectory, in r's directory),
// which the platforms take as final answers; at most kMaxSchemeRedirects,
// after which the error says so. w's header fields at the start go with
// whichever answer is final.
Error serveFollowingRedirects(const http::Handler& handler, http::ResponseWriter& w,
                              http::Request& r, bool sameDirectory);
// A request body larger than this is refused with 413.
constexpr size_t kMaxSchemeBody = 64u << 20;

// The frontend: what SetFrontend stored (null when nothing was set).
FSPtr currentFrontend();
// The handler of the "kivo" scheme.
void frontendHandler(http::ResponseWriter& w, const http::Request& r);
// The 404 page for a build without frontend files.
void noFrontend(http::ResponseWriter& w);
// A paths longer than this is refused with 414.
constexpr size_t kMaxFrontendPath = 4096;

// The "filename" parameter of a Content-Disposition value; empty when it
// has none.
std::string dispositionFilename(std::string_view value);
// The last element of a URL's path for a download's name: trailing "/"
// ignored, "/" for slashes only, "." for an empty path.
std::string urlBaseName(std::string_view url);

}  // namespace kivo
