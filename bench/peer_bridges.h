// The two other ways a native shell commonly bridges a page to native code,
// built on the same engine as the bound call so that they compare with it:
//
// - message + script reply: the page posts a JSON text
//   {callbackId, plugin, method, options} to a script message handler; the
//   native side parses it, calls the method and answers by evaluating
//   window.bridge.fromNative({callbackId, data}), which looks the callback up
//   and resolves it;
// - fetch to a custom scheme: the page POSTs a JSON body to
//   ipc://localhost/<plugin>/<method>; the scheme handler parses it, calls
//   the method and answers the request with a JSON body, which the page
//   parses.
//
// Each is written as its designers would: one handler, one callback table,
// JSON with the engine's own JSON.parse/JSON.stringify on the page and
// nlohmann on the native side, nothing slowed on purpose. The method is the
// same echo the bound call makes. Each page defines one() (one call
// answered with "e") like the other echo pages, so the same loop and burst
// drive all of them.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kivo::bench {

// The method both designs call.
inline std::string PeerEcho(const std::string& s) { return s; }

// A phone-sized window of its own around `view`, which loads `html` as
// `base`.
inline WebKitWebView* ShowPeerView(WebKitWebView* view, const std::string& html,
                                   const char* base) {
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(top), 420, 880);
  gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(view));
  gtk_widget_show_all(top);
  webkit_web_view_load_html(view, html.c_str(), base);
  return view;
}

// The message handler's side: parse, call, answer with a script.
inline void OnBridgeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer v) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (call.is_discarded()) return;
  nlohmann::json reply = {{"callbackId", call["callbackId"]}};
  if (call["plugin"] == "Bench" && call["method"] == "echo") {
    reply["data"] = PeerEcho(call["options"]["value"].get<std::string>());
  } else {
    reply["error"] = "no such method";
  }
  std::string script = "window.bridge.fromNative(" + reply.dump() + ")";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(v), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Message + script reply. `pageScript` is appended to the page (the shared
// loop and burst).
inline WebKitWebView* MessageBridgeView(WebKitWebContext* context, const std::string& pageScript) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bridge");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", ucm, nullptr));
  g_signal_connect(ucm, "script-message-received::bridge", G_CALLBACK(OnBridgeMessage), view);
  std::string html =
      "<!doctype html><script>"
      "window.bridge = { next: 0, callbacks: new Map(),"
      "  call(plugin, method, options) {"
      "    return new Promise((resolve, reject) => {"
      "      const callbackId = ++this.next;"
      "      this.callbacks.set(callbackId, {resolve, reject});"
      "      window.webkit.messageHandlers.bridge.postMessage("
      "        JSON.stringify({callbackId, plugin, method, options}));"
      "    });"
      "  },"
      "  fromNative(m) {"
      "    const cb = this.callbacks.get(m.callbackId);"
      "    if (!cb) return;"
      "    this.callbacks.delete(m.callbackId);"
      "    if (m.error !== undefined) cb.reject(new Error(m.error)); else cb.resolve(m.data);"
      "  } };"
      "window.one = () => bridge.call('Bench', 'echo', {value: 'e'});" +
      pageScript + "</script>";
  return ShowPeerView(view, html, "https://peer-message.invalid/");
}

// Fetch to a custom scheme. Registers "ipc" with `context` (secure and
// CORS-enabled, as such a shell registers it).
inline WebKitWebView* SchemeBridgeView(WebKitWebContext* context, const std::string& pageScript) {
  webkit_web_context_register_uri_scheme(
      context, "ipc",
      +[](WebKitURISchemeRequest* request, gpointer) {
        std::string path = webkit_uri_scheme_request_get_path(request);
        std::string body;
        if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
          char buf[4096];
          gssize n;
          while ((n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr)) > 0)
            body.append(buf, static_cast<size_t>(n));
          g_object_unref(in);
        }
        nlohmann::json options = nlohmann::json::parse(body, nullptr, false);
        nlohmann::json reply;
        unsigned status = 200;
        if (path == "/Bench/echo" && !options.is_discarded()) {
          reply["data"] = PeerEcho(options["value"].get<std::string>());
        } else {
          status = 404;
          reply["error"] = "no such method";
        }
        std::string text = reply.dump();
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        GInputStream* out = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(out, static_cast<gint64>(text.size()));
        webkit_uri_scheme_response_set_status(response, status, nullptr);
        webkit_uri_scheme_response_set_content_type(response, "application/json");
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(h, "Access-Control-Allow-Origin", "*");
        webkit_uri_scheme_response_set_http_headers(response, h);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(out);
      },
      nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "ipc");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  std::string html =
      "<!doctype html><script>"
      "window.invoke = (plugin, method, options) =>"
      "  fetch('ipc://localhost/' + plugin + '/' + method,"
      "        {method: 'POST', body: JSON.stringify(options)})"
      "    .then(r => r.json())"
      "    .then(j => { if (j.error !== undefined) throw new Error(j.error); return j.data; });"
      "window.one = () => invoke('Bench', 'echo', {value: 'e'});" +
      pageScript + "</script>";
  return ShowPeerView(view, html, "https://peer-scheme.invalid/");
}

}  // namespace kivo::bench
