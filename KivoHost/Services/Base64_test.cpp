#include "KivoHost/Services/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace KivoHost {
namespace {

TEST(Base64, StandardAlphabetWithOrWithoutPadding) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;  // none: refused
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},  // padding may be left out
      {"aGk=", "hi"},
      {"aA==", "h"},
      {"aA", "h"},
      {"+/8=", "\xfb\xff"},
      {"-_8=", std::nullopt},  // the URL alphabet is not this one
      {"aGVs bG8=", std::nullopt},
      {"aGVsb", std::nullopt},  // a stray last character holds no byte
      {"aA=", std::nullopt},    // padding that does not complete a group
      {"aA===", std::nullopt},
      {"=aGk", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = DecodeBase64(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(got.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace KivoHost
