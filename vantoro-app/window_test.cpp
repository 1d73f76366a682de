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
      {"https://APP.example.com/next", -1004, true},         // cannot connect
      {"https://app.example.com/", -999, false},             // cancelled
      {"https://app.example.com/", 102, false},              // replaced by a policy decision
      {"https://elsewhere.example/", -1009, false},          // not the application
      {"kivo://localhost/", -1100, false},                   // the splash page itself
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
