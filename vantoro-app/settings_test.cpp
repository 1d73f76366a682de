/*
 * Pins the exact strings the settings helpers produce, mostly through tables of an input and its
 * wanted output. The expected texts spell out the version and platform instead of using the
 * constants, so a change to kVersion or kPlatform has to be repeated here. Each table check prints
 * its input on failure, which tells the rows apart.
 */
#include "vantoro-app/settings.h"

#include <gtest/gtest.h>

namespace vantoro {
namespace {

TEST(WithQueryParameter, KeepsWhatTheAddressAlreadyHas) {
  struct Case {
    const char* url;
    const char* want;
  };
  // The bare "/p?" row covers an empty query: its one empty part is skipped, so no stray '&'
  // appears before the new parameter.
  const Case cases[] = {
      {"https://app.example.com", "https://app.example.com/?appv=0.4.0"},
      {"https://app.example.com/", "https://app.example.com/?appv=0.4.0"},
      {"https://app.example.com/m/home", "https://app.example.com/m/home?appv=0.4.0"},
      {"https://app.example.com/?lang=zh", "https://app.example.com/?lang=zh&appv=0.4.0"},
      {"https://app.example.com/p?a=1&b=2", "https://app.example.com/p?a=1&b=2&appv=0.4.0"},
      {"https://app.example.com/p?", "https://app.example.com/p?appv=0.4.0"},
      {"https://app.example.com/p#top", "https://app.example.com/p?appv=0.4.0#top"},
      {"https://app.example.com/p?a=1#x?y", "https://app.example.com/p?a=1&appv=0.4.0#x?y"},
      {"https://app.example.com:8443", "https://app.example.com:8443/?appv=0.4.0"},
      // An older version in the address is replaced, not repeated.
      {"https://app.example.com/?appv=0.3.9&a=1", "https://app.example.com/?a=1&appv=0.4.0"},
      {"https://app.example.com/?appv&a=1", "https://app.example.com/?a=1&appv=0.4.0"},
      // A parameter whose name only starts with the key is not the key.
      {"https://app.example.com/?appversion=2", "https://app.example.com/?appversion=2&appv=0.4.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithQueryParameter(c.url, "appv", kVersion), c.want) << c.url;
  }
}

// Left raw, the '&' would start a second parameter and the '#' a fragment; encoded as %26 and %23
// they stay inside v.
TEST(WithQueryParameter, EscapesAValueThatWouldEndIt) {
  EXPECT_EQ(WithQueryParameter("https://h/", "v", "1&x=2#f"), "https://h/?v=1%26x%3D2%23f");
}

TEST(OriginOf, SchemeHostAndAPortThatIsNotTheDefault) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"https://App.Example.com/path?q=1", "https://app.example.com"},
      {"HTTPS://app.example.com", "https://app.example.com"},
      {"https://app.example.com:443/", "https://app.example.com"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://localhost:80", "http://localhost"},
      {"https://app.example.com:80/", "https://app.example.com:80"},
  };
  for (const Case& c : cases) {
    kivo::Result<std::string> got = OriginOf(c.url);
    // ASSERT rather than EXPECT: it leaves the test at once, so a failed result is never
    // dereferenced below.
    ASSERT_TRUE(got.ok()) << c.url << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.url;
  }
  // Text without a scheme and empty text must give an error, which makes MainWindowOptions leave
  // the trusted origins empty.
  EXPECT_FALSE(OriginOf("app.example.com").ok());
  EXPECT_FALSE(OriginOf("").ok());
}

TEST(PreloadScript, IsThePageConfiguration) {
  EXPECT_EQ(PreloadScript(),
            "window.__VANTORO_APP__={version:\"0.4.0\",platform:\"ios\",nativeFullscreen:true};");
}

}  // namespace
}  // namespace vantoro
