#include "vantoro-app/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantoro {
namespace {

TEST(OpenLinkOutside, OnlyATappedWebLinkLeavesAndNeverAWindow) {
  struct Case {
    const char* url;
    bool user;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.org/a", true, true},
      {"http://example.com/", true, true},
      {"https://example.org/a", false, false},  // by script, without a tap
      {"mailto:hello@example.com", true, false},
      {"HTTPS://example.org/", true, false},  // only the exact lower-case prefix
      {"Http://example.org/", true, false},
      {"httpx://example.org/", true, false},
      {"https:/example.org", true, false},
      {"javascript:alert(1)", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    kivo::WindowOpenRequest r;
    r.URL = c.url;
    r.UserInitiated = c.user;
    EXPECT_EQ(OpenLinkOutside(r, [&](const std::string& u) { opened.push_back(u); }), nullptr)
        << c.url;
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.url << " user=" << c.user;
  }
}

TEST(UnreachableLoad, OnlyTheApplicationsOwnLoadsThatReallyFailed) {
  struct Case {
    const char* url;
    int code;
    bool splash;
  };
  const Case cases[] = {
      {"https://app.example.com/?appv=0.4.0", -1009, true},  // offline
      {"https://APP.example.com/next", -1004, true},         // cannot connect (refused)
      {"https://app.example.com/", -1003, true},             // host not found
      {"https://app.example.com/", -1006, true},             // the name lookup failed
      {"https://app.example.com/", -1001, true},             // timed out
      {"https://app.example.com/", -1005, true},             // the connection was lost
      {"https://app.example.com/", -999, false},     // cancelled by the app's own navigation
      {"https://app.example.com/", 102, false},      // replaced by a policy decision
      {"https://app.example.com/", -1200, false},    // TLS failed: a retry mends nothing
      {"https://app.example.com/", -1202, false},    // an untrusted certificate
      {"https://app.example.com/", -1, false},       // an unknown failure
      {"https://app.example.com/", 39, false},       // a code of no domain we know
      {"https://elsewhere.example/", -1009, false},  // not the application
      {"kivo://localhost/", -1100, false},           // the splash page itself
      {"", -1009, false},
  };
  for (const Case& c : cases) {
    kivo::LoadError err;
    err.URL = c.url;
    err.Code = c.code;
    EXPECT_EQ(UnreachableLoad(err, "https://app.example.com"), c.splash) << c.url << " " << c.code;
  }
  kivo::LoadError err;
  err.URL = "https://app.example.com/";
  err.Code = -1009;
  EXPECT_FALSE(UnreachableLoad(err, ""));  // no trusted origin, no judgement
}

TEST(RetryDelay, DoublesFromOneSecondThenEveryHalfMinute) {
  std::vector<long> seconds;
  for (int attempt = 0; attempt < 7; attempt++)
    seconds.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(RetryDelay(attempt)).count()));
  EXPECT_EQ(seconds, (std::vector<long>{1, 2, 4, 8, 30, 30, 30}));
  EXPECT_EQ(RetryDelay(1000), std::chrono::seconds(30));
}

TEST(MainWindowOptions, TheProductsWindow) {
  kivo::WindowOptions o = MainWindowOptions("https://App.Example.com:8443/m?lang=zh#top");
  EXPECT_EQ(o.URL, "https://App.Example.com:8443/m?lang=zh&appv=0.4.0#top");
  EXPECT_EQ(o.Page.TrustedOrigins, std::vector<std::string>{"https://app.example.com:8443"});
  EXPECT_EQ(o.Width, 420);
  EXPECT_EQ(o.Height, 880);
  EXPECT_EQ(o.MinWidth, 360);
  EXPECT_EQ(o.MinHeight, 600);
  EXPECT_EQ(o.BackgroundColor, "light-dark(#fafafa, #09090b)");
  EXPECT_EQ(o.StateKey, "main");
  EXPECT_EQ(o.Page.PreloadScript,
            "window.__VANTORO_APP__={version:\"0.4.0\",platform:\"ios\",nativeFullscreen:true};");
  EXPECT_FALSE(o.Title.empty());

  // An address that is no URL trusts nothing rather than something wrong.
  EXPECT_TRUE(MainWindowOptions("not a url").Page.TrustedOrigins.empty());
}

}  // namespace
}  // namespace vantoro
