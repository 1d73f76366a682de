#include "KivoHost/Platform/WebKitGTK/Automation.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "KivoHost/Platform/Log.h"

namespace KivoHost::Automation {

namespace {

Settings* g_settings = nullptr;
int g_started = 0, g_refused = 0;

std::shared_ptr<UnifiedLog> log() {
  static auto l = UnifiedLog::make("kivo", "automation");
  return l;
}

// "1.2.3" as the session's three numbers; missing parts are 0.
void setVersion(WebKitApplicationInfo* info, const std::string& version) {
  guint64 part[3] = {0, 0, 0};
  const char* at = version.c_str();
  for (int i = 0; i < 3 && *at; i++) {
    char* end = nullptr;
    part[i] = g_ascii_strtoull(at, &end, 10);
    if (end == at) break;
    at = *end == '.' ? end + 1 : end;
  }
  webkit_application_info_set_version(info, part[0], part[1], part[2]);
}

// The session's browsing context: the main view, once per session. The
// product opens its windows itself; the session opens none of its own.
WebKitWebView* browsingContext(WebKitAutomationSession* session, gpointer handed) {
  auto* given = static_cast<bool*>(handed);
  const char* id = webkit_automation_session_get_id(session);
  if (*given) {
    log()->log(LogLevel::Error, std::string("automation session ") + (id ? id : "") +
                                    ": the product makes its own windows; a new window or tab "
                                    "for the session is refused");
    return nullptr;
  }
  WebKitWebView* view = g_settings->mainView ? g_settings->mainView(30) : nullptr;
  if (!view) {
    log()->log(LogLevel::Error, std::string("automation session ") + (id ? id : "") +
                                    ": the product's main web view did not appear in 30 s");
    return nullptr;
  }
  if (!webkit_web_view_is_controlled_by_automation(view)) {
    log()->log(LogLevel::Error, "automation: the main web view is not controlled by automation");
    return nullptr;
  }
  *given = true;
  // The engine asks the view to close when the session closes its browsing
  // context; a page's own window.close() asks the same way, and in
  // automation mode is taken as the window closed too.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     if (g_settings->closed) g_settings->closed(v);
                   }),
                   nullptr);
  log()->log(LogLevel::Default, std::string("automation session ") + (id ? id : "") +
                                    " drives the product's main web view");
  return view;
}

void started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_started++;
  const char* id = webkit_automation_session_get_id(session);
  if (!g_settings->enabled) {
    // The engine heard a WebDriver server, but the program was not started
    // to be driven: the session gets no application and no browsing context,
    // and the server fails to create it.
    g_refused++;
    log()->log(LogLevel::Error,
               std::string("automation session ") + (id ? id : "") +
                   " refused: automation is not allowed (start the program with --automation or "
                   "KIVO_AUTOMATION=1)");
    g_signal_connect(
        session, "create-web-view",
        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* { return nullptr; }),
        nullptr);
    return;
  }
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_settings->name.c_str());
  setVersion(info, g_settings->version);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  auto* handed = new bool(false);
  g_signal_connect_data(
      session, "create-web-view", G_CALLBACK(browsingContext), handed,
      +[](gpointer p, GClosure*) { delete static_cast<bool*>(p); }, GConnectFlags(0));
  log()->log(LogLevel::Default, std::string("automation session ") + (id ? id : "") + " for " +
                                    g_settings->name + " " + g_settings->version);
}

}  // namespace

void install(WebKitWebContext* context, Settings settings) {
  if (g_settings || !context) return;
  g_settings = new Settings(std::move(settings));
  // Allowed outside automation mode only where a server may ask (it names
  // its inspector port), so that its request is seen and refused aloud
  // rather than left unanswered.
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  if (!g_settings->enabled && !(server && *server)) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  if (!webkit_web_context_is_automation_allowed(context)) {
    log()->log(LogLevel::Error, "automation: another web context of this process allows it");
    return;
  }
  g_signal_connect(context, "automation-started", G_CALLBACK(started), nullptr);
}

bool controlling() { return g_settings && g_settings->enabled; }

int sessionsStarted() { return g_started; }
int sessionsRefused() { return g_refused; }

}  // namespace KivoHost::Automation
