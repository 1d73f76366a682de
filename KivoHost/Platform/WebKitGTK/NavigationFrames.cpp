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

// A form's address without the query its fields make (and any fragment).
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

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
  // The page prevented the navigation after all: its report goes, if no
  // decision took it yet.
  bool cancel = g_str_has_suffix(kind, "-cancel");
  bool form = g_str_has_prefix(kind, "form");
  if (cancel) {
    for (auto it = reports_.begin(); it != reports_.end(); ++it) {
      if (it->form == form && it->url == url) {
        reports_.erase(it);
        break;
      }
    }
    return true;
  }
  Report r;
  r.form = form;
  r.source = frameAt(sourceURL, sourceMain);
  r.target = target;
  r.targetURL = targetURL;
  r.url = url;
  r.at = std::chrono::steady_clock::now();
  reports_.push_back(std::move(r));
  return true;
}

bool NavigationFrames::apply(NavigationAction& a, const FrameInfo& main, bool newWindow) {
  auto now = std::chrono::steady_clock::now();
  while (!reports_.empty() &&
         std::chrono::duration<double>(now - reports_.front().at).count() > kReportSeconds)
    reports_.pop_front();
  const bool link = a.navigationType == NavigationType::LinkActivated;
  const bool form = a.navigationType == NavigationType::FormSubmitted;
  if (!link && !form) return false;
  std::string url = a.request.url ? a.request.url->absoluteString() : "";
  // A report comes before the decision it is for: the reports of this kind
  // older than the one that matches were for navigations that never came
  // (or came as something else), and go.
  for (auto it = reports_.begin(); it != reports_.end();) {
    if (it->form != form) {
      ++it;
      continue;
    }
    bool matches = (link ? it->url == url : withoutQuery(it->url) == withoutQuery(url)) &&
                   (it->target == 2) == newWindow;
    if (!matches) {
      it = reports_.erase(it);
      continue;
    }
    Report r = std::move(*it);
    reports_.erase(it);
    a.sourceFrame = r.source;
    if (newWindow) {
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
