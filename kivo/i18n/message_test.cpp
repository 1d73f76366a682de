/*
 * Checks message parsing and formatting against tables that pair a message and its argument values
 * with the expected text. The formatting tests mostly go through fmt, which parses and formats in
 * one step, while those on flags, argument lists and syntax errors call parseMessage directly. The
 * tests share no state, but their expected strings rest on the locale data for the tags they name.
 */
#include "kivo/i18n/message.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kivo::i18n {
namespace {

// Reports a parse failure with EXPECT and returns a marker string, since gtest's ASSERT macros
// cannot be used in a function that returns a value. The early return keeps a failed result from
// being dereferenced.
std::string fmt(const char* locale, const char* msg, const Args& args = {}) {
  auto m = parseMessage(msg);
  EXPECT_TRUE(m.ok()) << msg << ": " << m.error().text();
  if (!m.ok()) return "<parse error>";
  return (*m)->Format(locale, args);
}

// An apostrophe opens a quote before a brace, or before # inside a plural; in It's it is plain
// text. An open quote runs to the end of the message. # is the number directly inside a plural
// case, but a select nested in that case makes it plain text again.
TEST(MessageFormat, QuotingAndHash) {
  const struct {
    const char* msg;
    Args args;
    const char* want;
  } cases[] = {
      {"It''s {n}", {{"n", 5}}, "It's 5"},
      {"'{'name'}'", {}, "{name}"},
      {"It's", {}, "It's"},
      {"end'", {}, "end'"},
      {"'{never closed", {}, "{never closed"},
      {"'{a''b}'", {}, "{a'b}"},
      {"# top", {}, "# top"},
      {"{n, plural, other {'#' is #}}", {{"n", 3}}, "# is 3"},
      {"{n, plural, other {{g, select, other {# in select}}}}",
       {{"n", 3}, {"g", "x"}},
       "# in select"},
      {"{g, select, other {#}}", {{"g", "x"}}, "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt("en", c.msg, c.args), c.want) << c.msg;
}

TEST(MessageFormat, PluralsOrdinalsAndOffsets) {
  const char* items = "{n, plural, one {# item} other {# items}}";
  // Exact cases are compared before the offset is taken, categories after it. So 1 gives the =1
  // text, while 2 becomes 1, takes the case one and prints "1 other".
  const char* people =
      "{n, plural, offset:1 =0 {none} =1 {one person} one {# other} other {# others}}";
  const char* ord = "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}";
  // Text keeps its written fraction digits and a double does not: the string 1.0 has a visible
  // decimal, which English counts as other, while the double 1.0 is plain 1 and takes one. Null
  // and text that is no number fall to other.
  const struct {
    const char* msg;
    Value n;
    const char* want;
  } cases[] = {
      {items, 1, "1 item"},
      {items, 1234, "1,234 items"},
      {items, 1.5, "1.5 items"},
      {items, "1.0", "1.0 items"},
      {items, 1.0, "1 item"},
      {items, "not a number", "not a number items"},
      {items, nullptr, " items"},
      {items, std::numeric_limits<double>::infinity(), "+Inf items"},
      {"{n, plural, offset:1 other {#}}", std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {items, Operands{2, 1, 1, 5, 5, 0}, "2.5 items"},
      {people, 0, "none"},
      {people, 1, "one person"},
      {people, 2, "1 other"},
      {people, 3, "2 others"},
      {people, "2.50", "1.50 others"},
      {"{n, plural, offset:1 =1 {# left} other {# more}}", 1, "0 left"},
      // The offset is taken on decimal text: every digit stays.
      {"{n, plural, offset:1 other {#}}", "123456789012345678901", "123,456,789,012,345,678,900"},
      {"{n, plural, offset:3 other {#}}", "-1.25", "-4.25"},
      {"{n, plural, offset:3 other {#}}", "1.25", "-1.75"},
      // Exact cases compare the whole decimal.
      {"{n, plural, =1000000000000000000001 {exact} other {other}}", "2000000000000000000001",
       "other"},
      {"{n, plural, =1000000000000000000001 {exact} other {other}}", "1000000000000000000001",
       "exact"},
      {"{n, plural, =1 {exact} other {other}}", "1.00", "exact"},
      {"{n, plural, =1 {exact} other {other}}", "-1", "other"},
      {"{n, plural, =1.0 {exact} other {other}}", 1, "exact"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt("en", c.msg, {{"n", c.n}}), c.want) << c.msg;
  // English ordinals go by the last digit except after 11 to 13, so 21 gives 21st but 111 gives
  // 111th.
  const std::pair<int, const char*> ordinals[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},  {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {111, "111th"}};
  for (auto [n, want] : ordinals) EXPECT_EQ(fmt("en", ord, {{"n", n}}), want);
  EXPECT_EQ(fmt("fr", items, {{"n", 1.5}}), "1,5 item");
}

TEST(MessageFormat, NumbersSelectsAndValues) {
  // Percent and integer styles round ties to the even digit: 0.125 is 12.5 percent and gives 12%,
  // while 0.135 gives 14%. A plain number rounds ties away from zero, so 1.0005 at three decimals
  // is 1.001. Times print as full timestamps in their own zone: second 0 at -05:30 is 18:30 on the
  // day before.
  const struct {
    const char* locale;
    const char* msg;
    Value x;
    const char* want;
  } cases[] = {
      {"en", "{x, number, percent}", 0.256, "26%"},
      {"en", "{x, number, percent}", 0.125, "12%"},
      {"en", "{x, number, percent}", 0.135, "14%"},
      {"de", "{x, number, percent}", 0.5, "50\u00a0%"},
      {"en", "{x, number, integer}", 2.5, "2"},
      {"en", "{x, number, integer}", 3.5, "4"},
      {"en", "{x, number}", 1.0005, "1.001"},
      {"en", "{x, number, ::.00}", 5, "5.00"},
      {"en", "{x, number, ::group-off}", 12345, "12345"},
      {"en", "{x, number, :: group-off  .0# }", "1234.567", "1234.57"},
      {"en", "{x, number, ::currency/EUR}", "1.5", "1.5"},
      {"en", "{x, number}", "12.50", "12.50"},
      {"en", "{x, number}", "oops", "oops"},
      {"en", "{x, number}", static_cast<float>(0.1f), "0.1"},
      {"en", "{x, number}", 1e21, "1,000,000,000,000,000,000,000"},
      {"en", "{x}", 1234, "1,234"},
      {"en", "{x}", true, "true"},
      {"en", "{x}", nullptr, ""},
      {"en", "{x}", Error::New("broken"), "broken"},
      {"en", "{x}", Stringer{[] { return std::string("self"); }}, "self"},
      {"en", "{x, date}",
       TimeValue{std::chrono::sys_seconds{std::chrono::seconds{86400 + 3661}}, 0},
       "1970-01-02T01:01:01Z"},
      {"en", "{x, time, short}",
       TimeValue{std::chrono::sys_seconds{std::chrono::seconds{0}}, -(5 * 3600 + 30 * 60)},
       "1969-12-31T18:30:00-05:30"},
      {"en", "{x, select, female {she} other {they}}", "female", "she"},
      {"en", "{x, select, female {she} other {they}}", "male", "they"},
      {"en", "{x, select, true {yes} other {no}}", true, "yes"},
      {"en", "{x, select, 12 {twelve} other {no}}", 12, "twelve"},
      {"ar-EG", "{x}", 1234, "\u0661\u066c\u0662\u0663\u0664"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.locale, c.msg, {{"x", c.x}}), c.want) << c.msg;
  EXPECT_EQ(fmt("en", "Hello {name}"), "Hello {name}");
  // A million fraction digits are capped at 100.
  std::string huge = "{x, number, ::." + std::string(1000000, '0') + "}";
  std::string got = fmt("en", huge.c_str(), {{"x", 1}});
  EXPECT_EQ(got, "1." + std::string(100, '0'));
}

TEST(MessageFormat, FloatsAreTheirShortestDigitsWithTheirSign) {
  // French uses many for whole multiples of a million. 1e23 is one only by its shortest digits, as
  // the double's exact value lies slightly below it.
  const char* fr = "{n, plural, one {un} many {beaucoup} other {autres}}";
  const char* zero = "{n, plural, =0 {zero} other {# other}}";
  // Expected digits are the fewest that read back as the same float or double, padded with zeros.
  // The float nearest 123456789 is 123456792, yet 12345679 and a zero identify it. 0.1 + 0.2
  // prints as 0.3 because the default keeps three decimals; 17 decimals bring out the final 4.
  const struct {
    const char* locale;
    const char* msg;
    Value x;
    std::string want;
  } cases[] = {
      {"en", "{x, number}", 1e23, "100,000,000,000,000,000,000,000"},
      {"en", "{x, number}", 1e22, "10,000,000,000,000,000,000,000"},
      {"en", "{x, number}", 123456789012345678e10, "1,234,567,890,123,456,700,000,000,000"},
      {"en", "{x, number}", 1.7976931348623157e308,
       "179,769,313,486,231,570" +
           [] {
             // The text before holds 18 digits and the 97 groups of zeros add 291, giving the 309
             // digits of the largest double.
             std::string s;
             for (int i = 0; i < 97; i++) s += ",000";
             return s;
           }()},
      {"en", "{x, number}", -1e23, "-100,000,000,000,000,000,000,000"},
      {"en", "{x, number}", 0.1 + 0.2, "0.3"},
      {"en", "{x, number, ::.00000000000000000}", 0.1 + 0.2, "0.30000000000000004"},
      {"en", "{x, number, ::.0000000}", 1.5e-7, "0.0000002"},
      {"en", "{x, number}", 123456789.0f, "123,456,790"},
      {"en", "{x, number}", 16777217.0f, "16,777,216"},
      {"en", "{x, number}", 3.4028235e38f, "340,282,350,000,000,000,000,000,000,000,000,000,000"},
      {"fr", fr, 1e23, "beaucoup"},
      {"fr", fr, 1e6, "beaucoup"},
      {"fr", fr, 1.5, "un"},
      {"fr", fr, 2.0, "autres"},
      // Negative zero keeps its sign and never matches an exact case.
      {"en", "{x, number}", -0.0, "-0"},
      {"en", "{x, number}", -0.0f, "-0"},
      {"en", zero, -0.0, "-0 other"},
      {"en", zero, 0.0, "zero"},
      {"en", "{n, plural, =0 {zero} one {one} other {other}}", -0.0f, "other"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.locale, c.msg, {{"x", c.x}, {"n", c.x}}), c.want) << c.msg;
}

// Constant text has its quotes already resolved and reads the same in the ordinary locales. The
// pseudo-locale must still accent and pad it: Save all gains one word, the longer It's {done} two,
// and empty text just the brackets.
TEST(MessageFormat, ConstantTextIsKeptReady) {
  struct {
    const char* msg;
    bool constant;
    const char* en;
    const char* pseudo;  // en-XA
  } cases[] = {
      {"Save all", true, "Save all", "[Šåṽé åļļ one]"},
      {"It''s '{'done'}'", true, "It's {done}", "[Îţ'š {ðöñé} one two]"},
      {"", true, "", "[]"},
      {"# left", true, "# left", "[# ļéƒţ one]"},  // # is text outside a plural
      {"Hi {name}", false, "Hi {name}", "[Ĥî {name} one]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    auto m = parseMessage(c.msg);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ((*m)->constant, c.constant);
    for (const char* tag : {"en", "fr-CA", "ar-EG", "sr-Latn-RS", ""}) {
      EXPECT_EQ((*m)->Format(tag, {}), c.en) << tag;
    }
    EXPECT_EQ((*m)->Format("en-XA", {}), c.pseudo);
    EXPECT_EQ((*m)->Format("en_xa", {}), c.pseudo);
    EXPECT_EQ((*m)->formatWith("en-XA", "fr", {}), c.pseudo);
  }
}

TEST(MessageFormat, PseudoLocales) {
  EXPECT_EQ(fmt("en-XA", "Hello"), "[Ĥéļļö one]");
  EXPECT_EQ(fmt("en-XA", "Hello {n}", {{"n", 1234}}), "[Ĥéļļö 1,234 one]");
  EXPECT_EQ(fmt("en-XA", "{n, plural, one {# day} other {# days}}", {{"n", 1}}), "[1 ðåý one]");
  // Each word sits in a right-to-left override between right-to-left marks. The number gets the
  // marks without the override, so its digits keep their order.
  EXPECT_EQ(fmt("ar-XB", "Hi there {n}", {{"n", 1234}}),
            "\u200f\u202eHi\u202c\u200f \u200f\u202ethere\u202c\u200f \u200f1,234\u200f");
}

// Offsets count from 0 and reach the end of the text when a closing brace is missing. An unclosed
// quote is instead reported where it opens, at 12 in {n, number, 'a}. A missing other case points
// at the argument's closing brace, a repeated case at its second use.
TEST(MessageParse, Errors) {
  const struct {
    const char* msg;
    size_t offset;
    const char* err;
  } cases[] = {
      {"}", 0, "unmatched }"},
      {"a {b} }", 6, "unmatched }"},
      {"{}", 1, "an argument has no name"},
      {"{01}", 1, "\"01\" is not an argument name"},
      {"{0a}", 1, "\"0a\" is not an argument name"},
      {"{n", 2, "unclosed argument {n"},
      {"{n x}", 3, "expected , or } after the argument name \"n\""},
      {"{n,}", 3, "the argument \"n\" has no type"},
      {"{n, money}", 4,
       "unknown argument type \"money\" (want number, date, time, plural, selectordinal or "
       "select)"},
      {"{n, number, }", 11, "the number argument \"n\" has an empty style"},
      {"{n, number x}", 11, "unclosed argument {n, number"},
      {"{n, number, {a}", 15, "unclosed style"},
      {"{n, number, 'a}", 12, "unclosed quote in a style"},
      {"{n, plural}", 10, "expected , after plural"},
      {"{n, plural, offset:x other {}}", 19, "offset: needs a number"},
      {"{n, plural, offset:1234567890123456 other {}}", 19, "offset: needs a number"},
      {"{n, plural, other {x}", 21, "unclosed plural argument \"n\""},
      {"{n, plural, one {x}}", 19, "the plural argument \"n\" has no other case"},
      {"{n, select, {x}}", 12, "expected a case of the select argument \"n\""},
      {"{n, plural, lots {x}}", 12,
       "\"lots\" is not a plural category (zero, one, two, few, many, other)"},
      {"{n, plural, =1. {x}}", 12, "=1. is not a number"},
      {"{n, plural, = {x}}", 12, "= is not a number"},
      {"{n, plural, one {a} one {b} other {c}}", 20,
       "the plural argument \"n\" has the case one twice"},
      {"{n, select, a x}", 14, "expected { after the case a"},
      {"{n, select, other {x", 20, "unclosed case other"},
  };
  for (const auto& c : cases) {
    SyntaxError e;
    auto m = parseMessage(c.msg, &e);
    ASSERT_FALSE(m.ok()) << c.msg;
    EXPECT_EQ(e.Err, c.err) << c.msg;
    EXPECT_EQ(e.Offset, c.offset) << c.msg;
    EXPECT_EQ(m.error().text(), e.text());
  }
  EXPECT_EQ(parseMessage("}").error().text(), "i18n: unmatched } at offset 0 of \"}\"");
  // Accepted forms that lie close to errors. =1 and =1.0 are equal in value but differ as written,
  // and do not count as a repeated case; the quoted } does not end the style.
  for (const char* ok : {"{0}", "{_x}", "{ n }", "{n, plural, =1 {a} =1.0 {b} other {c}}",
                         "{n, number, {nested} 'q}'}", "{n, plural,offset:2 other{#}}"})
    EXPECT_TRUE(parseMessage(ok).ok()) << ok;
}

TEST(MessageParse, Depth) {
  // Each level opens two braces, one for the argument and one for its case, so it takes two to
  // close.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "{n, select, other {";
    s += "x";
    for (int i = 0; i < levels; ++i) s += "}}";
    return s;
  };
  EXPECT_TRUE(parseMessage(nested(32)).ok());
  SyntaxError e;
  EXPECT_FALSE(parseMessage(nested(33), &e).ok());
  EXPECT_EQ(e.Err, "arguments nest too deep");
  EXPECT_EQ(fmt("en", nested(32).c_str(), {{"n", 1}}), "x");
}

TEST(MessageParse, ArgsAndCases) {
  // The first use of a has no type, so its later use as a number supplies the kind. b is a plural
  // and then a selectordinal: the first kind stands, but Cases joins the cases of both, listing
  // other once.
  auto m = parseMessage(
      "{a} {b, plural, =0 {{a, number}} one {{c, select, x {} other {}}} other {}} {b, "
      "selectordinal, few {} other {}}");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ((*m)->Args(), (std::vector<Arg>{{"a", "number"}, {"b", "plural"}, {"c", "select"}}));
  EXPECT_EQ((*m)->Cases("b"), (std::vector<std::string>{"=0", "one", "other", "few"}));
  EXPECT_EQ((*m)->Cases("c"), (std::vector<std::string>{"x", "other"}));
  EXPECT_EQ((*m)->String(), (*m)->source);
}

TEST(MinusOffset, DecimalText) {
  // The fraction keeps its length, so 1.00 less 1 is 0.00, without a sign. The 21-digit value does
  // not fit in 64 bits and must still come out exact. Text that is no number is returned
  // unchanged.
  const struct {
    const char* in;
    int64_t off;
    const char* want;
  } cases[] = {{"5", 0, "5"},
               {"5", 2, "3"},
               {"1", 3, "-2"},
               {"0.5", 1, "-0.5"},
               {"-0.5", 1, "-1.5"},
               {"1.00", 1, "0.00"},
               {"123456789012345678901", 1, "123456789012345678900"},
               {"10", 15, "-5"},
               {"abc", 1, "abc"}};
  for (const auto& c : cases) EXPECT_EQ(minusOffset(c.in, c.off), c.want) << c.in;
}

}  // namespace
}  // namespace kivo::i18n
