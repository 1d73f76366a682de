#include "vantoro-app/window.h"

#include <cstdio>
#include <thread>

#include "kivo/app.h"
#include "kivo/base/task.h"
#include "kivo/modules.h"
#include "vantoro-app/settings.h"

namespace vantoro {

namespace {

constexpr std::string_view kSplash = "kivo://localhost/";

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

kivo::WindowOptions MainWindowOptions(const std::string& address) {
  kivo::WindowOptions o;
  o.Title = kivo::App.Name();
  o.URL = WithQueryParameter(address, "appv", kVersion);
  o.Width = 420;
  o.Height = 880;
  o.MinWidth = 360;
  o.MinHeight = 600;
  o.BackgroundColor = std::string(kBackground);
  o.StateKey = "main";
  o.Page.PreloadScript = PreloadScript();
  kivo::Result<std::string> origin = OriginOf(address);
  if (origin.ok()) {
    o.Page.TrustedOrigins = {*origin};
  } else {
    // No origin, no trust: the page loads but may call nothing native.
    std::fprintf(stderr, "vantoro: %s\n", origin.error().text().c_str());
  }
  return o;
}

std::shared_ptr<kivo::WindowOptions> OpenLinkOutside(const kivo::WindowOpenRequest& request,
                                                     const OpenExternalFunc& open) {
  // Case matters: "HTTPS://" is not sent out, as only the exact lower-case
  // web schemes are links the system browser is meant for.
  if (request.UserInitiated &&
      (startsWith(request.URL, "http://") || startsWith(request.URL, "https://"))) {
    open(request.URL);
  }
  return nullptr;
}

bool UnreachableLoad(const kivo::LoadError& err, const std::string& origin) {
  // The URL error codes of a network that is down or a server that does
  // not answer. A cancelled load (-999) or one a policy decision replaced
  // (102) says nothing about the network; neither do the other failures
  // (a bad certificate, an unsupported address), which a retry would not
  // mend.
  switch (err.Code) {
    case -1009:  // not connected
    case -1004:  // cannot connect to the host (refused)
    case -1003:  // host not found
    case -1006:  // the name lookup failed
    case -1001:  // timed out
    case -1005:  // the connection was lost
      break;
    default:
      return false;
  }
  kivo::Result<std::string> failed = OriginOf(err.URL);
  return failed.ok() && !origin.empty() && *failed == origin;
}

std::chrono::milliseconds RetryDelay(int attempt) {
  if (attempt < 0) attempt = 0;
  if (attempt >= 4) return std::chrono::seconds(30);
  return std::chrono::seconds(1 << attempt);
}

namespace {

// The splash page's side of the window: shown for an unreachable
// application, it tries the application's address again until its page
// commits. Everything here runs on the main thread (page events, network
// changes, and the timer's ticks, which come back through the main loop).
class Recovery : public std::enable_shared_from_this<Recovery> {
 public:
  Recovery(std::weak_ptr<kivo::Page> page, std::string remote, std::string origin, DelayFunc delay)
      : page_(std::move(page)),
        remote_(std::move(remote)),
        origin_(std::move(origin)),
        delay_(std::move(delay)) {}

  void failed(const kivo::LoadError& err) {
    if (splash_) {
      // A try that failed: the splash page stays as it is (the engine
      // keeps the document a provisional load could not replace), and the
      // next try comes on time. Any failure but the splash page's own ends
      // the try, also one reported without its address.
      if (!startsWith(err.URL, kSplash)) trying_ = false;
      return;
    }
    if (!UnreachableLoad(err, origin_)) return;
    std::fprintf(stderr, "vantoro: %s; showing the splash page\n", err.text().c_str());
    splash_ = true;
    trying_ = false;
    attempt_ = 0;
    if (auto p = page_.lock()) (void)p->LoadURL(std::string(kSplash));
    schedule();
  }

  // A document committed: the application's own ends the splash page.
  void committed(const std::string& url) {
    kivo::Result<std::string> o = OriginOf(url);
    if (!splash_ || !o.ok() || *o != origin_) return;
    splash_ = false;
    trying_ = false;
    ++gen_;  // the pending tick does nothing
  }

  void networkChanged(const kivo::NetworkStatus& status) {
    if (!status.Online || !splash_) return;
    // Back online: try now, and count the delays from here again.
    ++gen_;
    attempt_ = 0;
    tryAgain();
    schedule();
  }

 private:
  void tryAgain() {
    if (trying_) return;  // one try at a time; it ends in a failure or a commit
    auto p = page_.lock();
    if (!p) return;
    trying_ = true;
    std::fprintf(stderr, "vantoro: trying %s again\n", remote_.c_str());
    (void)p->LoadURL(remote_);
  }

  void schedule() {
    std::weak_ptr<Recovery> weak = weak_from_this();
    uint64_t g = gen_;
    auto tick = [weak, g] {
      kivo::App.WhenReady([weak, g] {
        if (auto r = weak.lock()) r->tick(g);
      });
    };
    std::chrono::milliseconds d = RetryDelay(attempt_);
    if (delay_) {
      delay_(d, tick);
      return;
    }
    kivo::Go(
        [d, tick] {
          std::this_thread::sleep_for(d);
          tick();
        },
        "vantoro-retry");
  }

  void tick(uint64_t g) {
    if (g != gen_ || !splash_) return;
    tryAgain();
    ++attempt_;
    schedule();
  }

  std::weak_ptr<kivo::Page> page_;
  const std::string remote_;  // the address with "?appv=", as first loaded
  const std::string origin_;
  DelayFunc delay_;
  bool splash_ = false;  // the splash page stands for the application
  bool trying_ = false;  // a load of remote_ is under way
  int attempt_ = 0;      // ticks since the splash page (or the network) came
  uint64_t gen_ = 0;     // a tick of an older generation does nothing
};

}  // namespace

std::shared_ptr<kivo::Window> OpenMainWindow(const std::string& address, DelayFunc delay) {
  kivo::WindowOptions options = MainWindowOptions(address);
  const std::string remote = options.URL;
  std::shared_ptr<kivo::Window> win = kivo::NewWindow(options);
  std::shared_ptr<kivo::Page> page = win->Page();
  if (!page) return win;
  page->SetWindowOpenHandler([](const kivo::WindowOpenRequest& request) {
    return OpenLinkOutside(request, [](const std::string& url) {
      // Off the main thread, which is answering the platform right now;
      // a link that cannot be opened is simply not opened.
      kivo::Go([url] { (void)kivo::Shell.OpenExternal(url); }, "vantoro-link");
    });
  });

  // The remote application could not be reached: the built-in splash page
  // instead of the engine's error page, and the application again once it
  // answers.
  const std::string origin =
      options.Page.TrustedOrigins.empty() ? std::string() : options.Page.TrustedOrigins.front();
  auto recovery = std::make_shared<Recovery>(page, remote, origin, std::move(delay));
  page->OnDidFailLoad([recovery](const kivo::LoadError& err) { recovery->failed(err); });
  page->OnDidNavigate([recovery](const std::string& url) { recovery->committed(url); });
  kivo::RemoveFunc unwatch = kivo::Network.OnChange(
      [recovery](const kivo::NetworkStatus& status) { recovery->networkChanged(status); });
  win->OnClosed([unwatch] { unwatch(); });
  return win;
}

}  // namespace vantoro
