// Blob URLs made by a real page: the web engine's own blob URL of a
// document is trusted exactly when the document's origin is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "kivo/window/page_internal.h"

// The toolkit, the engine and the libraries under them keep process-wide
// allocations for good; they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libjavascriptcoregtk\nleak:libwebkit2gtk\nleak:libglib\n"
         "leak:libgobject\nleak:libgio\nleak:libgtk\nleak:libgdk\nleak:libdbus\n";
}

namespace kivo {
namespace {

// A display for the engine: the one given, else a private virtual one.
class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (d != nullptr && *d != '\0') return;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1024x768x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new Display);

struct Run {
  GMainLoop* loop = nullptr;
  std::string value;
  std::string error;
};

// Loads an empty document at baseURL and returns the blob URL its script
// makes.
std::string blobURLOf(const std::string& baseURL) {
  static bool ready = [] {
    // The test's documents are inline; no content from outside is loaded.
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    return gtk_init_check(nullptr, nullptr) != 0;
  }();
  if (!ready) return "<no display>";
  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  Run run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        webkit_web_view_evaluate_javascript(
            v, "URL.createObjectURL(new Blob(['x']))", -1, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
              auto* run = static_cast<Run*>(data);
              GError* err = nullptr;
              JSCValue* value =
                  webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &err);
              if (value != nullptr) {
                char* s = jsc_value_to_string(value);
                run->value = s;
                g_free(s);
                g_object_unref(value);
              } else {
                run->error = err != nullptr ? err->message : "no value";
                if (err != nullptr) g_error_free(err);
              }
              g_main_loop_quit(run->loop);
            },
            data);
      }),
      &run);
  webkit_web_view_load_html(view, "<!doctype html><title>t</title>", baseURL.c_str());
  guint timeout = g_timeout_add_seconds(
      60,
      +[](gpointer data) {
        auto* run = static_cast<Run*>(data);
        run->error = "timed out";
        g_main_loop_quit(run->loop);
        return G_SOURCE_REMOVE;
      },
      &run);
  g_main_loop_run(run.loop);
  g_source_remove(timeout);
  g_main_loop_unref(run.loop);
  gtk_widget_destroy(window);
  return run.error.empty() ? run.value : "<" + run.error + ">";
}

TEST(BlobTrust, TheEnginesBlobURLsCarryTheDocumentsOrigin) {
  trustRules rules;
  rules.trustedOrigins = {"https://app.test"};

  std::string own = blobURLOf("https://app.test/index.html");
  ASSERT_TRUE(own.starts_with("blob:https://app.test/")) << own;
  EXPECT_EQ(pageOrigin(own), "https://app.test");
  EXPECT_TRUE(isTrustedURL(rules, own));

  // User information is not the host: the engine and the core agree that
  // this document belongs to evil.test.
  std::string disguised = blobURLOf("https://app.test@evil.test/");
  ASSERT_TRUE(disguised.starts_with("blob:")) << disguised;
  EXPECT_EQ(pageOrigin(disguised), "https://evil.test") << disguised;
  EXPECT_FALSE(isTrustedURL(rules, disguised));

  std::string port = blobURLOf("https://app.test:443/");
  EXPECT_EQ(pageOrigin(port), "https://app.test") << port;
  EXPECT_TRUE(isTrustedURL(rules, port));

  std::string other = blobURLOf("https://app.test:8443/");
  EXPECT_EQ(pageOrigin(other), "https://app.test:8443") << other;
  EXPECT_FALSE(isTrustedURL(rules, other));
}

}  // namespace
}  // namespace kivo
