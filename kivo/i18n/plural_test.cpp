/*
 * Checks operand parsing and then the plural rules from three sides. Chosen rows go through the
 * public functions and so cover locale lookup too. The samples listed in the data are expanded to
 * single values and given to each rule set by index, without lookup. Last, a range of numbers is
 * compared with ICU's own evaluator for the locales whose rules are the same in both.
 */
#include "kivo/i18n/plural.h"

#include <gtest/gtest.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <set>
#include <sstream>

#include "kivo/i18n/cldr_data.h"

namespace kivo::i18n {
namespace {

// Uses EXPECT because the ASSERT macros return without a value, which a function with a result
// does not allow.
Operands ops(const char* text) {
  auto r = parseOperands(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error().text();
  return *r;
}

TEST(Operands, Parse) {
  // The wanted operands are in field order: I, V, W, F, T, C. "1.50" has two visible fraction
  // digits worth 50, and one worth 5 without the trailing zero. The 21-digit number keeps its last
  // 18 digits plus kSizeMark.
  const struct {
    const char* text;
    Operands want;
  } cases[] = {
      {"1.50", {1, 2, 1, 50, 5, 0}},
      {"1.2e3", {1200, 0, 0, 0, 0, 3}},
      {"1.2345c2", {123, 2, 2, 45, 45, 2}},
      {" -+007 ", {7, 0, 0, 0, 0, 0}},
      {".5", {0, 1, 1, 5, 5, 0}},
      {"100000000000000000000", {kSizeMark, 0, 0, 0, 0, 0}},
      {"123456789012345678901", {kSizeMark + 456789012345678901ull, 0, 0, 0, 0, 0}},
      {"1e100", {kSizeMark, 0, 0, 0, 0, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(ops(c.text), c.want) << c.text;
  // The list includes an exponent just over the limit of 100 and a digit outside ASCII, which the
  // parser does not take.
  for (const char* bad : {"1e101", ".", "", "1.", "-", "1e", "1x", "١", "1.2.3", "1e-1"}) {
    auto r = parseOperands(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
  EXPECT_EQ(parseOperands("a\"b").error().text(), R"(i18n: "a\"b" is not a decimal number)");
}

TEST(PluralRules, TellingRows) {
  // Pairs of rows show what separates the categories. In English "1" and "1.0" differ as
  // cardinals, since the visible fraction counts, but not as ordinals; 21 is One while 11 and 111
  // are Other. pt and pt-PT differ for 0, so the longer tag must win. Unknown locales give Other.
  const struct {
    const char* locale;
    const char* value;
    int cardinal;
    int ordinal;
  } cases[] = {
      {"en", "1", One, One},
      {"en", "1.0", Other, One},
      {"en", "2", Other, Two},
      {"en", "23", Other, Few},
      {"en", "11", Other, Other},
      {"en", "111", Other, Other},
      {"en", "101", Other, One},
      {"en", "21", Other, One},
      {"en", "22", Other, Two},
      {"fr", "0", One, Other},
      {"fr", "1.5", One, Other},
      {"fr", "2", Other, Other},
      {"fr", "1000000", Many, Other},
      {"fr", "100000000000000000000", Many, Other},
      {"fr", "1c6", Many, Other},
      {"fr", "1.5c6", Many, Other},
      {"fr-CA", "1", One, One},
      {"ar", "0", Zero, Other},
      {"ar", "2", Two, Other},
      {"ar", "103", Few, Other},
      {"ar", "111", Many, Other},
      {"ar", "100", Other, Other},
      {"ar-EG-u-nu-latn", "3", Few, Other},
      {"ja", "1", Other, Other},
      {"zh", "1", Other, Other},
      {"und", "1", Other, Other},
      {"xx", "1", Other, Other},
      {"pt", "0", One, Other},
      {"pt-PT", "0", Other, Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PluralCategory(c.locale, ops(c.value)), c.cardinal) << c.locale << " " << c.value;
    EXPECT_EQ(OrdinalCategory(c.locale, ops(c.value)), c.ordinal) << c.locale << " " << c.value;
  }
}

// The values a sample text of the data lists ("0, 2~16, 1c6, …").
std::vector<std::string> expand(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
    // Skips an item of nothing but spaces, for which b would be no valid position either.
    if (a == std::string::npos) continue;
    item = item.substr(a, b - a + 1);
    // The ellipsis says that the list goes on; it is not a value.
    if (item == "…") continue;
    size_t tilde = item.find('~');
    if (tilde == std::string::npos) {
      out.push_back(item);
      continue;
    }
    std::string lo = item.substr(0, tilde), hi = item.substr(tilde + 1);
    size_t dot = lo.find('.');
    // Takes the fraction digits from the lower end alone, so both ends of a range must have the
    // same number of them.
    size_t places = dot == std::string::npos ? 0 : lo.size() - dot - 1;
    // Without its point a decimal becomes a whole number, which lets the loop step exactly, with
    // no floating-point error: "0.0~1.5" runs from 0 to 15 and gives 0.0, 0.1 and so on up to 1.5.
    auto scaled = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
      return std::stoull(s);
    };
    for (unsigned long long v = scaled(lo), end = scaled(hi); v <= end; ++v) {
      std::string d = std::to_string(v);
      if (places) {
        // Pads so that a digit stands before the point: with one place, 5 becomes "05" and then
        // "0.5".
        if (d.size() <= places) d.insert(0, places + 1 - d.size(), '0');
        d.insert(d.size() - places, ".");
      }
      out.push_back(d);
    }
  }
  return out;
}

std::vector<std::string> samplesOf(const char* text) {
  std::vector<std::string> out;
  std::string s = text;
  // Either section may be absent.
  for (const char* kind : {"@integer", "@decimal"}) {
    size_t at = s.find(kind);
    if (at == std::string::npos) continue;
    // Starts after the section's own "@"; the next one, or the end of the text, closes the
    // section.
    size_t end = s.find('@', at + 1);
    auto part = expand(s.substr(
        at + strlen(kind), end == std::string::npos ? std::string::npos : end - at - strlen(kind)));
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

TEST(PluralRules, EverySampleOfEveryRuleSet) {
  size_t checked = 0;
  for (bool ordinal : {false, true}) {
    const cldr::RuleSet* sets = ordinal ? cldr::kOrdinalSets : cldr::kCardinalSets;
    size_t n = ordinal ? cldr::kOrdinalSetCount : cldr::kCardinalSetCount;
    for (size_t s = 0; s < n; ++s)
      for (int c = 0; c < 6; ++c) {
        if (!sets[s].samples[c]) continue;
        for (const std::string& v : samplesOf(sets[s].samples[c])) {
          // The result must be exactly c, so this also shows that no earlier category of the set
          // claims the sample.
          EXPECT_EQ(ruleSetCategory(ordinal, static_cast<int>(s), ops(v.c_str())), c)
              << (ordinal ? "ordinal" : "cardinal") << " set " << s << " (" << sets[s].rules[c]
              << ") value " << v;
          ++checked;
        }
      }
  }
  // Keeps the test from passing when few or no samples were read from the data.
  EXPECT_GT(checked, 1000u);
}

// ICU 72 carries an older release of the same rules: an independent
// evaluator where the rules have not changed since.
TEST(PluralRules, AgreeWithIcuWhereTheRulesAreUnchanged) {
  // Locales whose rules were added or changed after the release ICU 72
  // carries (it answers "other" for the ones it does not know).
  const std::set<std::string> changed = {"blo",      "csw", "cv",  "ie", "kok",
                                         "kok-Latn", "lld", "scn", "sgs"};
  std::vector<std::string> values;
  // Goes past two full hundreds, so rules on the last one or two digits are met with different
  // leading digits.
  for (int i = 0; i <= 220; ++i) values.push_back(std::to_string(i));
  for (const char* v : {"1000", "1000000", "1000001", "0.0", "1.0", "1.5", "2.10", "0.3", "11.20",
                        "101.01", "1234567.890"})
    values.push_back(v);
  int disagreements = 0;
  for (bool ordinal : {false, true}) {
    const cldr::RuleLocale* locs = ordinal ? cldr::kOrdinalLocales : cldr::kCardinalLocales;
    size_t n = ordinal ? cldr::kOrdinalLocaleCount : cldr::kCardinalLocaleCount;
    for (size_t i = 0; i < n; ++i) {
      std::string tag = locs[i].tag;
      // ICU would answer for a different rule or not know the locale, so a difference there would
      // prove nothing.
      if (tag.empty() || changed.count(tag)) continue;
      UErrorCode st = U_ZERO_ERROR;
      icu::Locale loc = icu::Locale::forLanguageTag(tag, st);
      std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
          loc, ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, st));
      // Stops the whole test, because rules may be null after a failure and is used below.
      ASSERT_TRUE(U_SUCCESS(st)) << tag;
      for (const std::string& v : values) {
        size_t dot = v.find('.');
        int places = dot == std::string::npos ? 0 : static_cast<int>(v.size() - dot - 1);
        st = U_ZERO_ERROR;
        // Fixes the number of fraction digits to those in the text. Otherwise ICU would format
        // "1.0" as "1" and choose the category for a number without a visible fraction.
        auto fmt = icu::number::NumberFormatter::withLocale(loc).precision(
            icu::number::Precision::minMaxFraction(places, places));
        auto num = fmt.formatDecimal(v, st);
        icu::UnicodeString name = rules->select(num, st);
        ASSERT_TRUE(U_SUCCESS(st));
        std::string want;
        name.toUTF8String(want);
        int got =
            ordinal ? OrdinalCategory(tag, ops(v.c_str())) : PluralCategory(tag, ops(v.c_str()));
        if (want != pluralNames[got]) {
          ++disagreements;
          // Does not stop the loop, so one run lists all disagreements.
          ADD_FAILURE() << (ordinal ? "ordinal " : "cardinal ") << tag << " " << v << ": ICU "
                        << want << ", here " << pluralNames[got];
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace kivo::i18n
