/*
 * Compares Quote's output with exact expected texts, from plain and escaped characters to invalid
 * UTF-8.
 */
#include "kivo/base/quote.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Quote, Table) {
  struct Case {
    // The row starting with a zero byte passes its length explicitly, since construction from a
    // bare literal would stop at that byte.
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("\x00\x01\x7f", 3), R"("\x00\x01\x7f")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"h\xc3\xa9llo \xe2\x80\xba", "\"h\xc3\xa9llo \xe2\x80\xba\""},
      {"\xc2\x85", R"("\u0085")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // a surrogate is not valid UTF-8
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace kivo
