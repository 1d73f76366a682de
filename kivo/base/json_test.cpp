/*
 * Checks the rules for reading, writing and converting JSON through the public functions, mostly
 * with tables that pair an input with the outcome it must have. The number tests lean on the
 * parser: one parses the written text back, the other takes its values from parsed text, so the
 * way a number is stored is tested together with its conversion. No state is shared between tests.
 * ASSERT stands where a later line needs the result, EXPECT where the remaining rows can still
 * run.
 */
#include "kivo/base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo {
namespace {

TEST(JSONParse, RepeatedKeysAreErrorsAtAnyDepth) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Keys must be unique per object, not per text: "x" may occur in both siblings of the third row,
  // while the repeated "k" must be caught although it sits in an object inside an array.
  const Case cases[] = {
      {R"({"a":1,"b":2})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"x":1},"b":{"x":1}})", true},  // same key in sibling objects
      {R"([{"a":1},{"a":1}])", true},
      {R"({"o":[{"k":1,"k":1}]})", false},
      {R"({"a":1,"\u0061":2})", false},  // the same key once unescaped
  };
  for (const Case& c : cases) {
    auto r = ParseJSON(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text << ": " << r.error().text();
  }
  EXPECT_EQ(ParseJSON(R"({"a":1,"a":2})").error().text(), R"(json: duplicate key "a")");
}

TEST(JSONParse, InvalidUTF8AndLoneSurrogatesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string want;
  };
  // The first literal is split because a hex escape takes every hex digit that follows, and "b" is
  // one. The row past U+10FFFF would decode to 0x110000, one more than the largest code point, so
  // all four of its bytes are replaced.
  const Case cases[] = {
      {"\"a\xFF"
       "b\"",
       "a" + fffd + "b"},
      {"\"\xC3\"", fffd},                                   // truncated sequence
      {"\"\xC0\xAF\"", fffd + fffd},                        // overlong: one per byte
      {"\"\xED\xA0\x80\"", fffd + fffd + fffd},             // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {R"("x\ud800y")", "x" + fffd + "y"},
      {R"("\udc00")", fffd},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a proper pair stays
      {R"("\\ud800")", "\\ud800"},                // an escaped backslash, not an escape
      {"\"\xC3\xA9\"", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    auto r = ParseJSON(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text();
    EXPECT_EQ(r->get<std::string>(), c.want) << c.text;
    // The strict parse refuses exactly the texts that needed a replacement.
    auto strict = ParseJSONStrictText(c.text);
    // The expected text decides what the strict parse must do, so a new row needs no extra flag.
    // This works as long as no row holds a genuine U+FFFD in its input.
    if (c.want.find(fffd) != std::string::npos) {
      EXPECT_FALSE(strict.ok()) << c.text;
    } else {
      ASSERT_TRUE(strict.ok()) << c.text;
      EXPECT_EQ(*strict, *r) << c.text;
    }
  }
  // In a key as well.
  auto r = ParseJSON("{\"k\xFF\":1}");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->contains("k" + fffd));
  EXPECT_FALSE(ParseJSONStrictText("{\"k\xFF\":1}").ok());
}

TEST(JSONParse, DepthLimit) {
  // Builds n opening brackets followed by n closing ones, so the text is well formed and depth is
  // the only reason to refuse it: 512 levels pass, 513 fail.
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(ParseJSON(nested(kJSONMaxDepth)).ok());
  auto r = ParseJSON(nested(kJSONMaxDepth + 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "json: nesting deeper than 512");
  // A deep input is refused without exhausting the stack.
  EXPECT_FALSE(ParseJSON(std::string(1 << 20, '{')).ok());
}

TEST(JSONParse, SyntaxErrorsDoNotQuoteTheInput) {
  for (std::string text : {"{\"secret\":tru}", "", "1 2", "[1,]", "{\"a\" 1}", "1e400", "-1e400"}) {
    auto r = ParseJSON(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().text().find("secret"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.error().text().rfind("json: ", 0), 0u) << r.error().text();
  }
}

TEST(JSONWrite, EscapesAsScriptSourceNeeds) {
  std::string out;
  // The literals are split after A8 so that the following "b" is not read as part of the hex
  // escape.
  ASSERT_TRUE(WriteJSONString(out,
                              "a\xE2\x80\xA8"
                              "b\xE2\x80\xA9<>&\"\\\n\x01\x7f")
                  .ok());
  // 0x01 is written as an escape but 0x7f as the byte itself. A raw string cannot spell that byte,
  // hence the ordinary literal in the middle.
  EXPECT_EQ(out, R"("a\u2028b\u2029<>&\"\\\n\u0001)"
                 "\x7f"
                 R"(")");

  out.clear();
  EXPECT_FALSE(WriteJSONString(out, "bad\xFF").ok());

  auto dumped = DumpJSON(JSON{{"k", "\xE2\x80\xA8"}, {"n", 2.5}, {"i", -3}, {"b", true}});
  ASSERT_TRUE(dumped.ok());
  // The keys come out sorted, not in the order given, because nlohmann::json keeps its objects in
  // an ordered map by default.
  EXPECT_EQ(*dumped, R"({"b":true,"i":-3,"k":"\u2028","n":2.5})");

  auto bad = DumpJSON(JSON::array({1, std::nan("")}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "json: unsupported value: NaN");
  EXPECT_FALSE(DumpJSON(JSON{{"k\xFF", 1}}).ok());  // keys are checked too
}

TEST(JSONWrite, NumbersRoundTrip) {
  // The values include the smallest subnormal and the largest finite double, where a form with too
  // few digits would read back as a different number or not at all.
  for (double d : {0.1, 1e21, 5e-324, 1.7976931348623157e308, -0.0, 100.0, 123456789.125}) {
    std::string out;
    ASSERT_TRUE(WriteJSONNumber(out, d).ok());
    auto back = ParseJSON(out);
    ASSERT_TRUE(back.ok()) << out;
    EXPECT_EQ(back->get<double>(), d) << out;
  }
}

TEST(JSONNumbers, ConversionsAreExact) {
  struct Case {
    std::string text;
    bool int8_ok, int64_ok, uint64_ok, float_ok;
  };
  // The integer columns need a whole number in range, while the float column needs range only and
  // allows rounding: 9223372036854775807 has no exact float but is accepted. 128 is one past the
  // int8_t maximum, though -128 still fits.
  const Case cases[] = {
      {"2", true, true, true, true},
      {"2.0", true, true, true, true},
      {"2.7", false, false, false, true},
      {"-1", true, true, false, true},
      {"128", false, true, true, true},
      {"-128", true, true, false, true},
      {"1e300", false, false, false, false},  // fits a double, not a float
      {"9223372036854775807", false, true, true, true},
      {"9223372036854775808", false, false, true, true},
      {"18446744073709551615", false, false, true, true},
      {"18446744073709551616", false, false, false, true},  // read as a double
      {"\"2\"", false, false, false, false},
      {"null", false, false, false, false},
      {"true", false, false, false, false},
  };
  for (const Case& c : cases) {
    auto v = ParseJSON(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    int8_t i8 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    EXPECT_EQ(JSONToNumber(*v, i8, "int8_t").ok(), c.int8_ok) << c.text;
    EXPECT_EQ(JSONToNumber(*v, i64, "int64_t").ok(), c.int64_ok) << c.text;
    EXPECT_EQ(JSONToNumber(*v, u64, "uint64_t").ok(), c.uint64_ok) << c.text;
    EXPECT_EQ(JSONToNumber(*v, f, "float").ok(), c.float_ok) << c.text;
  }
  int64_t big = 0;
  // The temporary result lives until the end of the full expression, so the reference taken from
  // it stays valid during the call.
  ASSERT_TRUE(JSONToNumber(*ParseJSON("-9223372036854775808"), big, "int64_t").ok());
  EXPECT_EQ(big, INT64_MIN);
  // An unsigned number past int64_t into a double keeps its value (it is
  // not read as a signed one).
  double d = 0;
  ASSERT_TRUE(JSONToNumber(*ParseJSON("18446744073709551615"), d, "double").ok());
  // The literal rounds to 2^64, as does the converted value. Reading the same 64 bits as signed
  // would give -1 instead.
  EXPECT_EQ(d, 18446744073709551615.0);
  int32_t i = 5;
  Error e = JSONToNumber(*ParseJSON("2.7"), i, "int32_t");
  EXPECT_EQ(e.text(), "json: cannot decode number 2.7 into int32_t");
  EXPECT_EQ(i, 5);  // a failed conversion leaves the target alone
}

}  // namespace
}  // namespace kivo
