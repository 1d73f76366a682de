#include "KivoHost/Platform/WebKitGTK/NavigationFrames.h"

#include <webkit2/webkit2.h>

namespace KivoHost {

namespace {

FrameInfo frameAt(const std::string& uri, bool main) {
  FrameInfo f;
  f.isMainFrame = main;
  if (uri.empty()) return f;
  f.request.url = URL::Parse(uri);
  if (WebKitSecurityOrigin* s = webkit_security_origin_new_for_uri(uri.c_str())) {
    if (const char* p = webkit_security_origin_get_protocol(s)) f.securityOrigin.protocol = p;
    if (const char* h = webkit_security_origin_get_host(s)) f.securityOrigin.host = h;
    f.securityOrigin.port = webkit_security_origin_get_port(s);
    webkit_security_origin_unref(s);
  }
  return f;
}

}  // namespace

bool NavigationFrames::take(WebKitUserMessage* m) {
  if (g_strcmp0(webkit_user_message_get_name(m), kMessage) != 0) return false;
  GVariant* p = webkit_user_message_get_parameters(m);
  if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE("(sbsiss)"))) return true;
  const char *kind = nullptr, *sourceURL = nullptr, *targetURL = nullptr, *url = nullptr;
  gboolean sourceMain = FALSE;
  gint32 target = 0;
  g_variant_get(p, "(&sb&si&s&s)", &kind, &sourceMain, &sourceURL, &target, &targetURL, &url);
  if (target < 0 || target > 2) return true;
  Report r;
  r.form = g_strcmp0(kind, "form") == 0;
  r.source = frameAt(sourceURL, sourceMain);
  r.target = target;
  r.targetURL = targetURL;
  r.url = url;
  r.at = std::chrono::steady_clock::now();
  reports_.push_back(std::move(r));
  return true;
}

bool NavigationFrames::apply(NavigationAction& a, const FrameInfo& main) {
  auto now = std::chrono::steady_clock::now();
  while (!reports_.empty() &&
         std::chrono::duration<double>(now - reports_.front().at).count() > kReportSeconds)
    reports_.pop_front();
  const bool link = a.navigationType == NavigationType::LinkActivated;
  const bool form = a.navigationType == NavigationType::FormSubmitted;
  if (!link && !form) return false;
  std::string url = a.request.url ? a.request.url->absoluteString() : "";
  for (auto it = reports_.begin(); it != reports_.end(); ++it) {
    if (it->form != form || (link && it->url != url)) continue;
    Report r = std::move(*it);
    reports_.erase(it);
    a.sourceFrame = r.source;
    if (r.target == 2) {
      a.targetFrame.reset();
    } else if (r.target == 0) {
      a.targetFrame = main;
    } else {
      a.targetFrame = frameAt(r.targetURL, false);
    }
    return true;
  }
  return false;
}

}  // namespace KivoHost
