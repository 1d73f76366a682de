/*
 * Checks how locale tags are normalised, traced to their parents, matched and asked for direction,
 * weekday and hour cycle. Most tests loop over a table of inputs and expected answers and stream
 * the input into the failure text, so a bad row is named and the rest still run. The later tests
 * pin the sizes of the compiled tables and probe the key cache and the inflater at their limits.
 * The tables are built by localeData() on first use, so there is no fixture.
 */
#include "kivo/i18n/locale.h"

#include <gtest/gtest.h>

#include "kivo/i18n/cldr_data.h"
#include "kivo/i18n/localedata.h"

namespace kivo::i18n {
namespace {

// The empty string is the answer both for the root locale (C, POSIX, und) and for text that is no
// tag, so a caller cannot tell the two apart.
TEST(Normalize, CanonicalFormsAndNonTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {" de-de ", "de-DE"},
      {"zh_Hant_TW", "zh-Hant-TW"},
      {"iw", "he"},
      {"C", ""},
      {"POSIX", ""},
      {"", ""},
      {"und", ""},
      {"not a tag!", ""},
      {"en-US-u-fw-mon", "en-US-u-fw-mon"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(Normalize(in), want) << in;
}

// Parent is more than cutting off the last subtag: sr-Latn goes to the root while sr-Cyrl goes to
// sr. Extensions go first, so de-DE-u-fw-mon gives de.
TEST(Parent, ExceptionsScriptsAndTruncation) {
  const std::pair<const char*, const char*> cases[] = {
      {"en-GB", "en-001"},  {"en-001", "en"},
      {"en", ""},           {"sr-Latn", ""},
      {"zh-Hant", ""},      {"es-MX", "es-419"},
      {"pt-AO", "pt-PT"},   {"nb", "no"},
      {"hi-Latn", "en-IN"}, {"zh-Hant-MO", "zh-Hant-HK"},
      {"en-DE", "en-150"},  {"de-DE-u-fw-mon", "de"},
      {"sr-Cyrl", "sr"},    {"not a tag!", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(Parent(in), want) << in;
  // The chain starts with the tag itself and leaves out the empty root.
  EXPECT_EQ(chain("en-GB"), (std::vector<std::string>{"en-GB", "en-001", "en"}));
}

TEST(Match, ConfidenceTable) {
  // Accepted pairs come back as they were passed; refused ones are at best
  // a low match.
  const struct {
    const char* desired;
    const char* supported;
    bool accepted;
  } cases[] = {
      {"de-AT", "de", true},      {"fr-CA", "fr", true}, {"pt-BR", "pt-PT", true},
      {"zh-TW", "zh-Hant", true}, {"nb", "no", true},    {"en", "en", true},
      {"uk", "ru", false},        {"ca", "es", false},   {"ja", "en", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match({c.desired}, {c.supported}), c.accepted ? c.supported : "")
        << c.desired << " → " << c.supported;
  }
  EXPECT_EQ(matchTags({"en"}, {"en"}).confidence, Confidence::Exact);
  EXPECT_EQ(matchTags({"de-AT"}, {"de"}).confidence, Confidence::High);
  // A desired tag that matches nothing is passed over and the next one is tried.
  EXPECT_EQ(Match({"xx-!!", "de_AT"}, {"en", "de"}), "de");
  // No match gives an empty string, not the first supported tag.
  EXPECT_EQ(Match({"fr"}, {"en", "de_DE"}), "");
  EXPECT_EQ(Match({"de"}, {"en", "de_DE"}), "de_DE");
  EXPECT_EQ(Match({}, {"en"}), "");
}

TEST(LocaleQuestions, DirectionWeekdayHourCycle) {
  for (const char* t : {"ar", "he", "fa", "ur", "ar-XB", "ks-Arab"})
    EXPECT_EQ(Direction(t), 1) << t;
  for (const char* t : {"en", "ru", "not a tag!", "ks-Deva"}) EXPECT_EQ(Direction(t), 0) << t;
  // Weekdays count from Sunday as 0, so 6 is Saturday. A -u-fw- extension beats the region, and an
  // unknown day such as xyz leaves the region's answer.
  const std::pair<const char*, int> weeks[] = {
      {"de-DE", 1}, {"en-US", 0}, {"de-DE-u-fw-sun", 0}, {"dv-MV", 5},
      {"fa-IR", 6}, {"en", 0},    {"und-ZZ", 1},         {"de-DE-u-fw-xyz", 1}};
  for (auto [t, d] : weeks) EXPECT_EQ(FirstWeekday(t), d) << t;
  // The answer is folded to 12 or 24: h11 gives 12 and h23 gives 24.
  const std::pair<const char*, int> hours[] = {
      {"en-US", 12}, {"de-DE", 24}, {"en-US-u-hc-h23", 24}, {"de-u-hc-h11", 12},
      {"ja", 24},    {"en-GB", 24}, {"hi-IN", 12}};
  for (auto [t, h] : hours) EXPECT_EQ(HourCycle(t), h) << t;
  EXPECT_TRUE(IsPseudo("en-XA"));
  EXPECT_TRUE(IsPseudo("ar_XB"));
  EXPECT_FALSE(IsPseudo("en"));
}

TEST(Region, FormatLocale) {
  EXPECT_EQ((Region{"en_GB", 1, 24}.FormatLocale("en")), "en-GB-u-fw-mon-hc-h23");
  // The extensions of the given tag are dropped, so nu-latn does not reach the result.
  EXPECT_EQ((Region{"en_US", 0, 12}.FormatLocale("de-u-nu-latn")), "de-US-u-fw-sun-hc-h12");
  EXPECT_EQ((Region{"", 0, 0}.FormatLocale("not a tag!")), "en");
  EXPECT_EQ((Region{"de_CH", 1, 0}.FormatLocale("en-XA")), "en-CH");
  // The platform's "unknown" weekday must not index outside the day names.
  EXPECT_EQ((Region{"fr_FR", -1, 24}.FormatLocale("fr")), "fr-FR-u-fw-sat-hc-h23");
  // Hant is left out for TW, which implies it, and kept for CN, which does not.
  EXPECT_EQ((Region{"zh_TW", 0, 24}.FormatLocale("zh-Hant")), "zh-TW-u-fw-sun-hc-h23");
  EXPECT_EQ((Region{"zh_CN", 1, 24}.FormatLocale("zh-Hant")), "zh-Hant-CN-u-fw-mon-hc-h23");
}

TEST(LocaleData, CountsOfTheCompiledRelease) {
  const LocaleData& d = localeData();
  EXPECT_EQ(d.tags.size(), 430u);
  EXPECT_EQ(d.tags[0], "");
  // localeIndex() searches this list by halves, so it depends on the order.
  EXPECT_TRUE(std::is_sorted(d.tags.begin(), d.tags.end()));
  EXPECT_EQ(cldr::kParentCount, 199u);
  EXPECT_EQ(cldr::kCardinalLocaleCount, 224u);
  EXPECT_EQ(cldr::kCardinalSetCount, 40u);
  EXPECT_EQ(cldr::kOrdinalLocaleCount, 108u);
  EXPECT_EQ(cldr::kOrdinalSetCount, 25u);
  EXPECT_EQ(cldr::kHourCount, 276u);
  EXPECT_EQ(cldr::kWeekCount, 155u);
  EXPECT_STREQ(cldr::kWeeks[0].region, "001");
  EXPECT_EQ(localeKey("en-GB").data, localeIndex("en-GB"));
  EXPECT_EQ(localeKey("zh-TW").data, localeIndex("zh-Hant"));
  EXPECT_EQ(localeKey("xx").data, localeIndex("en"));
  EXPECT_EQ(localeKey("en-XA").data, localeIndex("en"));
}

TEST(LocaleKey, AnswersStayRightPastTheCacheBound) {
  LocaleKey before = localeKey("de-CH-u-fw-sun");
  // Ten more distinct tags than the cache holds, so the first key is asked for again after the
  // bound has been passed.
  for (size_t i = 0; i < kLocaleKeyCacheSize + 10; ++i)
    (void)localeKey("en-x-t" + std::to_string(i));
  LocaleKey after = localeKey("de-CH-u-fw-sun");
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.data, localeIndex("de-CH"));
  EXPECT_EQ(after.firstDay, 0);
  EXPECT_EQ(after.tagRegion, "CH");
}

TEST(LocaleData, InflateRejectsDamage) {
  std::string out;
  const unsigned char junk[] = {0xff, 0xff, 0xff};
  EXPECT_FALSE(inflateRaw(junk, sizeof junk, 10, &out).empty());
  // The data is intact here and only the promised size is one byte short.
  EXPECT_FALSE(inflateRaw(cldr::kNumberDataDeflated, cldr::kNumberDataDeflatedSize,
                          cldr::kNumberDataSize - 1, &out)
                   .empty());
  EXPECT_TRUE(inflateRaw(cldr::kNumberDataDeflated, cldr::kNumberDataDeflatedSize,
                         cldr::kNumberDataSize, &out)
                  .empty());
}

}  // namespace
}  // namespace kivo::i18n
