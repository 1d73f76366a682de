// The baselines of the real-engine benchmarks: an echo made of the engine's
// own script message handler, and 64 MiB of payload served by the engine
// itself from memory (the "rawbench" scheme) and by a loopback HTTP server,
// each answering every request with the whole payload.
#pragma once

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace kivo::bench {

inline constexpr size_t kPayloadSize = 64u << 20;

// A web view of the engine's own, in a phone-sized window of its own, whose
// "raw" script message handler answers every message by evaluating `answer`
// in the page, and which loads `html` as https://raw.invalid/.
inline WebKitWebView* RawEchoView(WebKitWebContext* context, const std::string& answer,
                                  const std::string& html) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "raw");
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", ucm, nullptr));
  g_object_set_data_full(G_OBJECT(view), "raw-answer", g_strdup(answer.c_str()), g_free);
  g_signal_connect(ucm, "script-message-received::raw",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer v) {
                     auto* script =
                         static_cast<const char*>(g_object_get_data(G_OBJECT(v), "raw-answer"));
                     webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(v), script, -1, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr);
                   }),
                   view);
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(top), 420, 880);
  gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(view));
  gtk_widget_show_all(top);
  webkit_web_view_load_html(view, html.c_str(), "https://raw.invalid/");
  return view;
}

// The payload, made once and kept for the life of the process.
inline GBytes* Payload() {
  static GBytes* b = [] {
    auto* data = static_cast<char*>(g_malloc(kPayloadSize));
    for (size_t i = 0; i < kPayloadSize; i++) data[i] = static_cast<char>('a' + i % 26);
    return g_bytes_new_take(data, kPayloadSize);
  }();
  return b;
}

// Registers "rawbench" with `context`, secure and CORS-enabled like the
// host's schemes: every request gets the payload from an in-memory stream.
inline void RegisterRawScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(
      context, "rawbench",
      +[](WebKitURISchemeRequest* r, gpointer) {
        GInputStream* s = g_memory_input_stream_new_from_bytes(Payload());
        WebKitURISchemeResponse* resp =
            webkit_uri_scheme_response_new(s, static_cast<gint64>(kPayloadSize));
        webkit_uri_scheme_response_set_content_type(resp, "application/octet-stream");
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(h, "Access-Control-Allow-Origin", "*");
        webkit_uri_scheme_response_set_http_headers(resp, h);
        webkit_uri_scheme_request_finish_with_response(r, resp);
        g_object_unref(resp);
        g_object_unref(s);
      },
      nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "rawbench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "rawbench");
}

// A loopback HTTP server that answers every request with the payload.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::thread([c] {
        char buf[8192];
        std::string req;
        for (;;) {
          // One request per pass; the engine may keep the connection.
          while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) {
              close(c);
              return;
            }
            req.append(buf, static_cast<size_t>(n));
          }
          req.erase(0, req.find("\r\n\r\n") + 4);
          std::string head =
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
              "Access-Control-Allow-Origin: *\r\nCache-Control: no-store\r\n"
              "Content-Length: " +
              std::to_string(kPayloadSize) + "\r\n\r\n";
          gsize size = 0;
          auto* data = static_cast<const char*>(g_bytes_get_data(Payload(), &size));
          if (write(c, head.data(), head.size()) < 0) break;
          for (size_t at = 0; at < size;) {
            ssize_t n = write(c, data + at, size - at);
            if (n <= 0) {
              close(c);
              return;
            }
            at += static_cast<size_t>(n);
          }
        }
        close(c);
      }).detach();
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kivo::bench
