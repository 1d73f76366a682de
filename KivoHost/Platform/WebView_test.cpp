// The platform's values behind the web view: URLs and request headers.
#include <gtest/gtest.h>

#include "KivoHost/Platform/WebView.h"

namespace KivoHost {
namespace {

TEST(URLTest, OnlyAbsoluteURLsParse) {
  struct Case {
    const char* text;
    const char* scheme;  // null: does not parse
  };
  const Case cases[] = {
      {"https://app.example/a?b#c", "https"},
      {"kivo://localhost/", "kivo"},
      {"TEL:+33123", "tel"},
      {"mailto:a@b.example", "mailto"},
      {"about:blank", "about"},
      {"file:///var/app/index.html", "file"},
      {"", nullptr},
      {"index.html", nullptr},
      {"//host/path", nullptr},
      {"not a url", nullptr},
      {"https://a.example/has space", nullptr},
      {"1http://x", nullptr},
  };
  for (auto& c : cases) {
    auto u = URL::Parse(c.text);
    // Failing here ends the test, so a case wrongly parsed or rejected never reaches the
    // dereference below.
    ASSERT_EQ(u.has_value(), c.scheme != nullptr) << c.text;
    if (!u) continue;
    EXPECT_EQ(u->scheme(), c.scheme);
    // The text comes back as given even where the scheme is lowercased: "TEL:+33123" has scheme
    // "tel" but keeps its capitals here.
    EXPECT_EQ(u->absoluteString(), c.text);
  }
  // Both the file name and the fragment go, while the slash that ends the directory stays.
  EXPECT_EQ(URL::Parse("file:///a/b/c.html#x")->deletingLastPathComponent().absoluteString(),
            "file:///a/b/");
}

TEST(URLRequestTest, RepeatedFieldsAreJoinedUnderTheirFirstSpelling) {
  URLRequest r;
  // Three spellings of one name with another field between them: the values must join in the order
  // given, and "X" must keep its place after "Accept".
  r.headers = {{"Accept", "a"}, {"X", "1"}, {"ACCEPT", "b"}, {"accept", "c"}};
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r.allHTTPHeaderFields(), (Fields{{"Accept", "a, b, c"}, {"X", "1"}}));
}

TEST(UserContentControllerTest, EveryChangeIsToldSoAnEngineCanMirrorIt) {
  WebViewConfiguration config;
  auto copy = config;  // a web view's copy shares the controller
  int changes = 0;
  copy.userContentController->addChangeObserver([&] { changes++; });
  config.userContentController->addUserScript({"a"});
  config.userContentController->removeAllUserScripts();
  config.userContentController->addScriptMessageHandler(nullptr, "kivo");
  config.userContentController->removeScriptMessageHandler("kivo");
  // One for each of the four calls, made through the original though the observer was added
  // through the copy; the null handler counts too.
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace KivoHost
