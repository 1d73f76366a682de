// Failed main-frame loads over the real engine: every way a load of a web
// address can fail reaches the core as a LoadFailedEvent with the
// platform's URL error code, the engine shows no error page of its own, and
// the loads the app itself replaced or stopped stay silent. The servers are
// loopback sockets that misbehave on purpose.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KivoHost/App/HostStateReset.h"
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/WebKitGTK/LoadErrors.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKApplication.h"
#include "KivoHost/Platform/WebKitGTK/WebKitGTKWebView.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebTestFixture.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::testing {
namespace {

constexpr int64_t kWindow = 1;
constexpr double kLimit = 30;

// A loopback listener whose every connection gets `serve` on a thread of
// its own (given the connected socket, which it may leave open).
class Listener {
 public:
  explicit Listener(std::function<void(int)> serve) : serve_(std::move(serve)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        conns_.push_back(c);
        workers_.emplace_back([this, c] { serve_(c); });
      }
    });
  }
  ~Listener() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int c : conns_) shutdown(c, SHUT_RDWR);
    for (auto& w : workers_) w.join();
    for (int c : conns_) close(c);
  }
  std::string url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port) + "/";
  }
  uint16_t port = 0;

 private:
  std::function<void(int)> serve_;
  int fd_ = -1;
  std::thread thread_;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
};

// Reads a request's head (or whatever comes before the peer stops).
void readHead(int c) {
  std::string req;
  char buf[4096];
  ssize_t n;
  while (req.find("\r\n\r\n") == std::string::npos && (n = read(c, buf, sizeof buf)) > 0)
    req.append(buf, static_cast<size_t>(n));
}
void writeAll(int c, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    ssize_t w = write(c, s.data() + at, s.size() - at);
    if (w <= 0) return;
    at += static_cast<size_t>(w);
  }
}

// A port nothing listens on: bound once, then let go.
uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

struct Failure {
  std::string url;
  int64_t code;
  std::string description;
};

class LoadFailure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!app) {
      WebKitGTKOptions o;
      o.ephemeral = true;
      app = new WebKitGTKApplication(o);
    }
  }
  void SetUp() override {
    if (!WebKitGTKApplication::available()) GTEST_SKIP() << "no display: run under xvfb-run";
    previous = setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      if (m.empty()) return std::nullopt;
      WireReader r(m.subspan(1));
      switch (static_cast<EventOp>(m[0])) {
        case EventOp::WillNavigate:
          return Bytes{1};
        case EventOp::LoadFailed: {
          r.int64();
          Failure f;
          f.url = r.string();
          f.code = r.int64();
          f.description = r.string();
          failures.push_back(f);
          return Bytes{};
        }
        case EventOp::NavigationCommitted:
          r.int64();
          commits.push_back(r.string());
          return Bytes{};
        case EventOp::LoadFinished:
          finished++;
          return Bytes{};
        default:
          return Bytes{};
      }
    });
    app->launch(std::make_shared<SceneAppDelegate>());
    scene = app->connectScene();
    app->activate(scene);
    CreateWindowCall c;
    c.id = kWindow;
    c.schemes = {"kivo"};
    perform(c);
    perform(ShowWindowCall{kWindow});
    window = std::dynamic_pointer_cast<WebWindow>(Host::shared()->find(kWindow));
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (!WebKitGTKApplication::available()) return;
    window.reset();
    CloseWindowCall c;
    c.id = kWindow;
    if (Host::shared()->find(kWindow)) perform(c);
    app->disconnect(scene);
    app->runUntil([] { return false; }, 0.05);
    setEventSender(previous);
    resetHostState();
  }
  template <class C>
  void perform(const C& c) {
    dispatchCall(*Host::shared(), Encode(c));
  }
  bool waitFor(const std::function<bool()>& done, double seconds = kLimit) {
    return app->runUntil(done, seconds);
  }
  void idle(double seconds) {
    app->runUntil([] { return false; }, seconds);
  }
  WebKitWebView* engine() {
    auto v = std::dynamic_pointer_cast<WebKitGTKWebView>(window->webView);
    return v ? v->engine() : nullptr;
  }

  static inline WebKitGTKApplication* app = nullptr;
  std::shared_ptr<WindowScene> scene;
  std::shared_ptr<WebWindow> window;
  EventSender previous;
  std::vector<Failure> failures;
  std::vector<std::string> commits;
  int finished = 0;
};

TEST(LoadErrors, TheNetworkLibrarysErrorsBecomeURLErrorCodes) {
  struct Case {
    GQuark domain;
    int code;
    LoadStop stop;
    std::string wantDomain;
    int64_t want;
  };
  const std::string url(kURLErrorDomain), webkit(kWebKitErrorDomain);
  const Case cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadStop::None, url,
       kURLErrorCannotConnectToHost},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadStop::None, url, kURLErrorCannotConnectToHost},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadStop::None, url, kURLErrorCannotFindHost},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadStop::None, url, kURLErrorCannotFindHost},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, LoadStop::None, url,
       kURLErrorCannotFindHost},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadStop::None, url, kURLErrorTimedOut},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadStop::None, url,
       kURLErrorNotConnectedToInternet},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, LoadStop::None, url, kURLErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadStop::None, url,
       kURLErrorNetworkConnectionLost},
      {G_TLS_ERROR, G_TLS_ERROR_MISC, LoadStop::None, url, kURLErrorSecureConnectionFailed},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadStop::None, url,
       kURLErrorServerCertificateUntrusted},
      // Cancelled: by the app it is no failure; otherwise the network's.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadStop::ByApp, url,
       kURLErrorCancelled},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadStop::ByApp, url, kURLErrorCancelled},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadStop::None, url,
       kURLErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadStop::None, url, kURLErrorTimedOut},
      // Our own time-out stopped it, whatever the engine says after.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadStop::TimedOut, url,
       kURLErrorTimedOut},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       LoadStop::None, webkit, kWebKitErrorFrameLoadInterruptedByPolicyChange},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, LoadStop::None, webkit,
       103},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, LoadStop::None, url,
       kURLErrorUnsupportedURL},
      {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, LoadStop::None, url, kURLErrorUnknown},
  };
  for (const Case& c : cases) {
    GError* e = g_error_new_literal(c.domain, c.code, "engine text");
    WebError w = loadErrorOf(e, std::string("http://127.0.0.1:1/"), c.stop);
    g_error_free(e);
    EXPECT_EQ(w.domain, c.wantDomain) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(w.code, c.want) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(w.failingURL, "http://127.0.0.1:1/");
  }
}

// The ways a server can fail a page, one after another in one window: each
// reported once, provisionally (nothing committed) unless the page had
// begun, and the engine never puts an error page of its own in the window
// (which would commit and finish a document).
TEST_F(LoadFailure, EveryFailedLoadReachesTheCoreWithItsURLErrorCode) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
  Listener hangsUp([](int c) {
    readHead(c);
    shutdown(c, SHUT_RDWR);
  });
  // Answers a TLS client hello with plain text.
  Listener notTLS([](int c) {
    char b[512];
    if (read(c, b, sizeof b) > 0) writeAll(c, "HTTP/1.1 200 OK\r\n\r\nnot tls");
    shutdown(c, SHUT_RDWR);
  });
  struct Case {
    std::string url;
    int64_t code;
  };
  const Case cases[] = {
      {refused, kURLErrorCannotConnectToHost},
      {hangsUp.url(), kURLErrorNetworkConnectionLost},
      {notTLS.url("https"), kURLErrorSecureConnectionFailed},
  };
  for (const Case& c : cases) {
    failures.clear();
    perform(LoadURLCall{kWindow, c.url});
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); })) << c.url;
    idle(0.2);
    ASSERT_EQ(failures.size(), 1u) << c.url;
    EXPECT_EQ(failures[0].url, c.url);
    EXPECT_EQ(failures[0].code, c.code) << c.url << ": " << failures[0].description;
    EXPECT_FALSE(failures[0].description.empty());
  }
  EXPECT_TRUE(commits.empty()) << commits[0];
  EXPECT_EQ(finished, 0);

  // The page had begun when the server went away: a failure after the
  // commit, and still no error page.
  Listener breaksOff([](int c) {
    readHead(c);
    writeAll(c,
             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
             "<!doctype html><p>half" +
                 std::string(4096, ' '));
    usleep(200000);
    shutdown(c, SHUT_RDWR);
  });
  failures.clear();
  perform(LoadURLCall{kWindow, breaksOff.url()});
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  idle(0.2);
  EXPECT_EQ(commits, std::vector<std::string>{breaksOff.url()});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].code, kURLErrorNetworkConnectionLost);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(commits.size(), 1u);
}

TEST_F(LoadFailure, APageThatNeverAnswersTimesOut) {
  Listener silent([](int c) {
    readHead(c);
    char b[64];
    while (read(c, b, sizeof b) > 0) {
    }
  });
  URLRequest r;
  r.url = URL::Parse(silent.url());
  r.timeoutInterval = 0.5;
  auto began = std::chrono::steady_clock::now();
  window->webView->load(r);
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_GE(took, 0.45);
  EXPECT_EQ(failures[0].code, kURLErrorTimedOut);
  EXPECT_EQ(failures[0].url, silent.url());
  EXPECT_TRUE(commits.empty());
}

// The loads the app ends itself are no failures; a stall the engine ends
// without being asked is one.
TEST_F(LoadFailure, OnlyCancellationsTheAppAskedForAreSilent) {
  Listener silent([](int c) {
    readHead(c);
    char b[64];
    while (read(c, b, sizeof b) > 0) {
    }
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
  // A new load over a stalled one: only the new one's failure is heard.
  perform(LoadURLCall{kWindow, silent.url() + "a"});
  idle(0.3);
  perform(LoadURLCall{kWindow, refused});
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  idle(0.3);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].url, refused);
  // Stopped by the core.
  perform(LoadURLCall{kWindow, silent.url() + "b"});
  idle(0.3);
  perform(StopLoadingCall{kWindow});
  idle(0.3);
  EXPECT_EQ(failures.size(), 1u) << failures.back().url << " " << failures.back().code;
  // Stopped behind the app's back.
  perform(LoadURLCall{kWindow, silent.url() + "c"});
  idle(0.3);
  webkit_web_view_stop_loading(engine());
  ASSERT_TRUE(waitFor([&] { return failures.size() == 2; }));
  EXPECT_EQ(failures[1].url, silent.url() + "c");
  EXPECT_EQ(failures[1].code, kURLErrorNetworkConnectionLost);
  EXPECT_TRUE(commits.empty());
}

}  // namespace
}  // namespace KivoHost::testing
