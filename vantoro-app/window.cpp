#include "vantoro-app/window.h"

#include <atomic>
#include <cstdio>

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
  // -999: the load was cancelled; 102: the engine stopped it for another
  // (a policy decision, a download). Neither says anything about the network.
  if (err.Code == -999 || err.Code == 102) return false;
  kivo::Result<std::string> failed = OriginOf(err.URL);
  return failed.ok() && !origin.empty() && *failed == origin;
}

std::shared_ptr<kivo::Window> OpenMainWindow(const std::string& address) {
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
  // instead of the engine's error page, and the application again once the
  // network is back.
  auto showingSplash = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<kivo::Page> weakPage = page;
  const std::string origin =
      options.Page.TrustedOrigins.empty() ? std::string() : options.Page.TrustedOrigins.front();
  page->OnDidFailLoad([weakPage, showingSplash, origin](const kivo::LoadError& err) {
    if (!UnreachableLoad(err, origin) || showingSplash->exchange(true)) return;
    std::fprintf(stderr, "vantoro: %s; showing the splash page\n", err.text().c_str());
    if (auto p = weakPage.lock()) (void)p->LoadURL(std::string(kSplash));
  });
  kivo::Network.OnChange([weakPage, showingSplash, remote](const kivo::NetworkStatus& status) {
    if (!status.Online || !showingSplash->exchange(false)) return;
    if (auto p = weakPage.lock()) (void)p->LoadURL(remote);
  });
  return win;
}

}  // namespace vantoro
