#include "kivo/internal/schemehost/schemehost.h"

#include <gtest/gtest.h>

namespace kivo::schemehost {
namespace {

bool app(std::string_view s) { return s == "kivo" || s == "x-docs" || s == "my.app"; }

TEST(SchemeHost, ValidHost) {
  for (std::string_view ok : {"a", "localhost", "a-b.c9", "a.b.c"}) {
    EXPECT_TRUE(validHost(ok)) << ok;
  }
  std::string long63(63, 'a'), long64(64, 'a');
  EXPECT_TRUE(validHost(long63));
  EXPECT_FALSE(validHost(long64));
  std::string total254 = long63 + "." + long63 + "." + long63 + "." + std::string(62, 'a');
  EXPECT_EQ(total254.size(), 254u);
  EXPECT_FALSE(validHost(total254));
  EXPECT_TRUE(validHost(total254.substr(1)));
  for (std::string_view bad : {"", "-a", "a-", "a..b", ".a", "a.", "A", "a_b", "a b"}) {
    EXPECT_FALSE(validHost(bad)) << bad;
  }
}

TEST(SchemeHost, BothWays) {
  struct Case {
    std::string app, web;
  };
  const Case cases[] = {
      {"kivo://localhost/a", "https://kivo.localhost/a"},
      {"kivo://localhost/a?b=1#c", "https://kivo.localhost/a?b=1#c"},
      {"kivo://docs/x", "https://docs.kivo.localhost/x"},
      {"x-docs://a.b/", "https://a.b.x-docs.localhost/"},
      {"my.app://localhost/", "https://my.app.localhost/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebURLOf(c.app, "https", app), c.web) << c.app;
    EXPECT_EQ(AppURLOf(c.web, "https", app), c.app) << c.web;
  }
  // Left unchanged.
  for (std::string_view u : {"https://example.com/", "kivo://user@localhost/", "kivo://Bad_Host/",
                             "other://localhost/", "kivo:opaque"}) {
    EXPECT_EQ(WebURLOf(u, "https", app), u) << u;
  }
  for (std::string_view u :
       {"https://kivo.localhost:8080/", "https://u@kivo.localhost/", "http://kivo.localhost/",
        "https://other.localhost/", "https://localhost/"}) {
    EXPECT_EQ(AppURLOf(u, "https", app), u) << u;
  }
}

TEST(SchemeHost, HostsAndOrigins) {
  appHost a = AppHost("Docs.KIVO.localhost", app);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.scheme, "kivo");
  EXPECT_EQ(a.host, "docs");
  EXPECT_FALSE(AppHost("kivo.localhost.example", app).ok);
  EXPECT_FALSE(AppHost("-x.kivo.localhost", app).ok);

  EXPECT_EQ(AppOrigin("https://kivo.localhost", app), "kivo://localhost");
  EXPECT_EQ(AppOrigin("http://docs.kivo.localhost/", app), "kivo://docs");
  for (std::string_view o : {"https://kivo.localhost/path", "https://kivo.localhost:1",
                             "https://example.com", "null", "ftp://kivo.localhost"}) {
    EXPECT_EQ(AppOrigin(o, app), o) << o;
  }
}

}  // namespace
}  // namespace kivo::schemehost
