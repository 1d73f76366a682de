/*
 * Checks how the shown locale is chosen and who hears of a change. The plain tests feed fixed
 * inputs to the pure functions; the LocaleTest ones run updateLocale, updateLocaleFromSystem and
 * startLocale against a fake platform App whose languages and region the test sets. The locale
 * state and the environment variables belong to the whole process, so the fixture clears them
 * before and after each of its tests.
 */
#include "kivo/modules/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kivo/app/hooks.h"
#include "kivo/i18n/catalog.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

class LocaleApp : public unsupported::App {
 public:
  std::vector<std::string> preferred;
  platform::Region region;
  std::vector<std::vector<std::string>> told;
  std::vector<std::string> PreferredLanguages() override { return preferred; }
  platform::Region Region() override { return region; }
  void SetLanguages(const std::vector<std::string>& tags, bool) override { told.push_back(tags); }
};

class LocaleBackend : public apptest::TestBackend {
 public:
  // One App object serves the backend's whole life, so what a test sets on b->app is what the core
  // reads at its next update.
  std::shared_ptr<LocaleApp> app = std::make_shared<LocaleApp>();
  std::shared_ptr<platform::AppController> App() override { return app; }
};

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppForTesting();
    b = std::make_shared<LocaleBackend>();
    SetBackendFactory([b = b] { return b; });
    unsetenv("KIVO_LOCALE");
    unsetenv("KIVO_DIRECTION");
    resetLocaleForTesting();
  }
  void TearDown() override {
    unsetenv("KIVO_LOCALE");
    unsetenv("KIVO_DIRECTION");
    resetLocaleForTesting();
  }
  std::shared_ptr<LocaleBackend> b;
};

// An override wins even when the app lacks it (ar-XB). Otherwise de-AT falls back to the app's de,
// and a preference with no match, such as ja, gives the app's first language.
TEST(ResolveLocale, Table) {
  const struct {
    const char* override;
    std::vector<std::string> preferred, app;
    const char* want;
  } cases[] = {
      {"ar-XB", {"de"}, {"en", "de"}, "ar-XB"}, {"", {"de-DE", "fr"}, {"en"}, "en"},
      {"", {"de-AT"}, {"en", "de"}, "de"},      {"fr", {"de"}, {"en", "de", "fr"}, "fr"},
      {"", {"ja"}, {"de", "en"}, "de"},         {"", {"uk"}, {"en", "ru"}, "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLocale(c.override, c.preferred, c.app), c.want);
}

// The rg keyword replaces the region and keeps the script: zh_Hant_TW with rg=hkzzzz gives
// zh-Hant-HK. Its name matches in either case, a malformed value is ignored, and text without a
// language gives an empty result.
TEST(RegionLocale, KeywordsAndRegions) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US@rg=gbzzzz", "en-GB"},
      {"de_DE", "de-DE"},
      {"en_US@calendar=x;RG=dezzzz", "en-DE"},
      {"en@rg=x", "en"},
      {"zh_Hant_TW@rg=hkzzzz", "zh-Hant-HK"},
      {"fr@rg=cazzzz", "fr-CA"},
      {"C", ""},
      {"@rg=gbzzzz", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(regionLocale(in), want) << in;
  EXPECT_EQ(regionCode("sr-Latn-RS"), "RS");
  EXPECT_EQ(regionCode("es-419"), "419");
  EXPECT_EQ(regionCode("en"), "");
}

// Numbers out of range fall back by region: en-US to 0 and 12, the others here to 1 and 24. In the
// last case -7 becomes 1, so the fallback follows the GB of the rg keyword and not the US before
// it.
TEST(RegionOf, ReplacesUnknownValues) {
  const struct {
    platform::Region in;
    std::vector<std::string> preferred;
    i18n::Region want;
  } cases[] = {
      {{"", -1, 0}, {}, {"", 1, 24}},
      {{"de_DE", -1, 0}, {}, {"de-DE", 1, 24}},
      {{"en_US", 9, 7}, {}, {"en-US", 0, 12}},
      {{"", 3, 12}, {"en-GB"}, {"en-GB", 3, 12}},
      {{"en_US@rg=gbzzzz", -7, 24}, {}, {"en-GB", 1, 24}},
  };
  for (const auto& c : cases) EXPECT_EQ(regionOf(c.in, c.preferred), c.want) << c.in.Locale;
}

TEST(WebLanguages, DropsRepeatsWhateverTheirCase) {
  EXPECT_EQ(webLanguages("de", {"DE", "en-US", "en-us", "fr"}),
            (std::vector<std::string>{"de", "en-US", "fr"}));
  EXPECT_EQ(normalizeTags({"en_US", "C", "en-US", "de"}),
            (std::vector<std::string>{"en-US", "de"}));
}

TEST(MissingTranslations, WarnsOnlyForAPackThatServes) {
  // Four languages give two lines: en and ko need no warning, and zh-TW is reported under zh-Hant.
  auto lines = missingTranslations({"en", "ja-JP", "ko", "zh-TW"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ja-JP"), std::string::npos);
  EXPECT_NE(lines[0].find("pack ja,"), std::string::npos);
  EXPECT_NE(lines[1].find("zh-Hant"), std::string::npos);
  EXPECT_NE(lines[0].find("\"kivo.<key>\""), std::string::npos);
}

TEST_F(LocaleTest, OverrideFromTheEnvironment) {
  setenv("KIVO_LOCALE", "ar_XB", 1);
  setAppLanguages({"en", "de"});
  b->app->preferred = {"de-DE"};
  updateLocale(false);
  EXPECT_EQ(shownLocale()->locale, "ar-XB");
  EXPECT_EQ(currentLocale(), "ar-XB");
  EXPECT_EQ(pageLocale().dir, "rtl");
  // No update runs in between, so pageLocale must read KIVO_DIRECTION at each call; it beats the
  // rtl that ar-XB gave above.
  setenv("KIVO_DIRECTION", "ltr", 1);
  EXPECT_EQ(pageLocaleJSON(pageLocale()), R"({"dir":"ltr","locale":"ar-XB"})");
}

TEST_F(LocaleTest, SystemChangesTellListenersAndPages) {
  setAppLanguages({"en", "de"});
  b->app->preferred = {"en-US"};
  b->app->region = {"en_US", 0, 12};
  // Sets the starting point before any listener is added, so the counts below cover system changes
  // only.
  updateLocale(false);
  EXPECT_EQ(shownLocale()->locale, "en");
  EXPECT_EQ(platformTexts().ok, "OK");
  std::vector<std::string> locales, pages;
  std::vector<i18n::Region> regions;
  auto r1 = localeChangedListeners().add([&](const std::string& l) { locales.push_back(l); });
  auto r2 = pageLocaleListeners().add(
      [&](const PageLocale& p) { pages.push_back(p.locale + " " + p.dir); });
  auto r3 = regionChangedListeners().add([&](const i18n::Region& r) { regions.push_back(r); });
  // Only the last number differs, so the region listener fires and the locale listener stays
  // silent.
  b->app->region = {"en_US", 0, 24};
  updateLocaleFromSystem();
  EXPECT_TRUE(locales.empty());
  EXPECT_EQ(regions.size(), 1u);
  b->app->preferred = {"de-AT", "en-US"};
  updateLocaleFromSystem();
  EXPECT_EQ(locales, std::vector<std::string>{"de"});
  EXPECT_EQ(pages, std::vector<std::string>{"de ltr"});
  EXPECT_EQ(regions.size(), 1u);
  // The listeners capture local variables by reference and must be gone before the test returns.
  r1();
  r2();
  r3();
}

TEST_F(LocaleTest, StartTellsThePlatformTheWebLanguages) {
  b->app->preferred = {"fr-CA", "en-GB"};
  startLocale();
  EXPECT_EQ(shownLocale()->locale, "en");  // the app has only "en"
  ASSERT_FALSE(b->app->told.empty());
  // The shown locale comes first, then the user's preferences, including fr-CA, which the app has
  // no messages for.
  EXPECT_EQ(b->app->told.back(), (std::vector<std::string>{"en", "fr-CA", "en-GB"}));
  EXPECT_EQ(i18n::CurrentLocale(), "en");
}

}  // namespace
}  // namespace kivo
