/*
 * Checks the compiled number data, the decimal formatter and the pattern parser, in that order.
 * The data test reads number systems directly by locale index, so a wrong symbol there shows apart
 * from a formatting fault. The formatting table goes through the cached factory and compares whole
 * strings. The pattern test parses small made-up patterns and then puts one of them into a
 * formatter.
 */
#include "kivo/i18n/number.h"

#include <gtest/gtest.h>

#include "kivo/i18n/localedata.h"

namespace kivo::i18n {
namespace {

// The temporary shared pointer lives until the end of the return statement, so the formatter
// outlasts the formatDecimal call.
std::string fmt(const char* locale, const char* text, NumberOptions o = {}) {
  return NewNumberFormatter(locale, o)->formatDecimal(text);
}

TEST(NumberData, TellingRows) {
  const struct {
    const char* locale;
    bool latin;
    const char *digit1, *decimal, *group, *minus, *percent;
    int primary, secondary, minGrouping;
    const char* percentSuffix;
  } rows[] = {
      {"en", false, "1", ".", ",", "-", "%", 3, 3, 1, "%"},
      {"de", false, "1", ",", ".", "-", "%", 3, 3, 1, "\u00a0%"},
      {"fr", false, "1", ",", "\u202f", "-", "%", 3, 3, 1, "\u00a0%"},
      {"es", false, "1", ",", ".", "-", "%", 3, 3, 2, "\u00a0%"},
      {"de-CH", false, "1", ".", "'", "-", "%", 3, 3, 1, "%"},
      {"hi", false, "1", ".", ",", "-", "%", 3, 2, 1, "%"},
      {"en-IN", false, "1", ".", ",", "-", "%", 3, 2, 1, "%"},
      {"ar", false, "1", ".", ",", "\u200e-", "\u200e%\u200e", 3, 3, 1, "\u200e%\u200e"},
      {"ar-EG", false, "\u0661", "\u066b", "\u066c", "\u061c-", "\u066a\u061c", 3, 3, 1,
       "\u066a\u061c"},
      {"ar-EG", true, "1", ".", ",", "\u200e-", "\u200e%\u200e", 3, 3, 1, "\u200e%\u200e"},
  };
  // ar-EG has two rows because the latin flag chooses between its own digits and the Latin ones.
  for (const auto& r : rows) {
    const numberSystem& s = numbersOf(localeIndex(r.locale), r.latin);
    SCOPED_TRACE(std::string(r.locale) + (r.latin ? " latn" : ""));
    EXPECT_EQ(s.digits[1], r.digit1);
    EXPECT_EQ(s.decimalSep, r.decimal);
    EXPECT_EQ(s.group, r.group);
    EXPECT_EQ(s.minus, r.minus);
    EXPECT_EQ(s.percentSign, r.percent);
    EXPECT_EQ(s.decimal.primary, r.primary);
    EXPECT_EQ(s.decimal.secondary, r.secondary);
    EXPECT_EQ(s.decimal.maxFrac, 3);
    EXPECT_EQ(s.minGrouping, r.minGrouping);
    // The suffix comes from the pattern, not only from the sign: de has the sign "%" but a
    // no-break space before it in the suffix.
    EXPECT_EQ(s.percent.suffix, r.percentSuffix);
  }
}

TEST(FormatDecimal, Table) {
  NumberOptions two;
  two.MinFractionDigits = two.MaxFractionDigits = 2;
  NumberOptions integerEven;
  integerEven.Integer = integerEven.HalfEven = true;
  NumberOptions percentEven;
  percentEven.Percent = percentEven.HalfEven = true;
  NumberOptions noGroup;
  noGroup.NoGrouping = true;
  // The default options round to three fraction digits with ties going up: 1.0005 gives 1.001.
  // With HalfEven a tie goes to the even digit, so 2.5 gives 2 and 3.5 gives 4, while 2.51 is past
  // the tie and gives 3. Percent scales before it rounds: 0.125 becomes 12.5 and then 12%. For es
  // a minimum grouping of 2 leaves 1234 whole but splits 12345.
  const struct {
    const char* locale;
    const char* text;
    NumberOptions o;
    const char* want;
  } cases[] = {
      {"en", "1234.5", {}, "1,234.5"},
      {"de", "1234.5", {}, "1.234,5"},
      {"es", "1234", {}, "1234"},
      {"es", "12345", {}, "12.345"},
      {"hi", "1234567", {}, "12,34,567"},
      {"en-IN", "123456789", {}, "12,34,56,789"},
      {"fr", "1234567.25", {}, "1\u202f234\u202f567,25"},
      {"de-CH", "1234567", {}, "1'234'567"},
      {"ar-EG", "1234", {}, "\u0661\u066c\u0662\u0663\u0664"},
      {"ar-EG", "-1.5", {}, "\u061c-\u0661\u066b\u0665"},
      {"ar-EG-u-nu-latn", "1234", {}, "1,234"},
      {"ar", "-12", {}, "\u200e-12"},
      {"en", "1.0005", {}, "1.001"},
      {"en", "-0.0001", {}, "-0"},
      {"en", "007", {}, "7"},
      {"en", "0.5", {}, "0.5"},
      {"en", "+3", {}, "3"},
      {"en", "999.9999", {}, "1,000"},
      {"en", "123456789012345678901.5", {}, "123,456,789,012,345,678,901.5"},
      {"en", "1.50", two, "1.50"},
      {"en", "5", two, "5.00"},
      {"en", "2.5", integerEven, "2"},
      {"en", "3.5", integerEven, "4"},
      {"en", "2.51", integerEven, "3"},
      {"en", "0.125", percentEven, "12%"},
      {"en", "0.135", percentEven, "14%"},
      {"en", "0.256", percentEven, "26%"},
      {"en", "12.5", percentEven, "1,250%"},
      {"de", "0.5", percentEven, "50\u00a0%"},
      {"en", "12345", noGroup, "12345"},
      {"xx", "1234.5", {}, "1,234.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.locale, c.text, c.o), c.want) << c.locale << " " << c.text;
}

TEST(NumberPattern, Parse) {
  numberSystem s;
  s.minus = "M";
  s.percentSign = "P";
  s.plus = "+";
  // The quoted # is literal text. The last group has three places and the one before it two; "0#"
  // after the point means one required fraction digit and at most two.
  numberPattern p = parseNumberPattern("'#'#,##,##0.0#%;(#)", s);
  EXPECT_EQ(p.prefix, "#");
  EXPECT_EQ(p.suffix, "P");
  EXPECT_EQ(p.negPrefix, "(");
  EXPECT_EQ(p.negSuffix, ")");
  EXPECT_EQ(p.primary, 3);
  EXPECT_EQ(p.secondary, 2);
  EXPECT_EQ(p.minInt, 1);
  EXPECT_EQ(p.minFrac, 1);
  EXPECT_EQ(p.maxFrac, 2);
  // A doubled quote inside quoted text is one apostrophe. Without a part after ";" the negative
  // prefix is the minus sign followed by the positive prefix.
  numberPattern q = parseNumberPattern("'it''s' 0", s);
  EXPECT_EQ(q.prefix, "it's ");
  EXPECT_EQ(q.negPrefix, "Mit's ");
  // Adjacent commas make no group of zero digits.
  numberPattern adj = parseNumberPattern("#,,##0", s);
  EXPECT_EQ(adj.primary, 3);
  numberPattern bad = parseNumberPattern("#,##0,", s);
  EXPECT_EQ(bad.primary, 0);
  // Built directly because the factory returns shared const formatters, whose pat cannot be
  // replaced.
  NumberFormatter f(localeKey("en"), {});
  numberPattern saved = bad;
  // pat does not own its pattern, so saved must stay alive while f is used. A primary size of 0
  // has to mean no grouping.
  f.pat = &saved;
  EXPECT_EQ(f.formatDecimal("1234567"), "1234567");
}

}  // namespace
}  // namespace kivo::i18n
