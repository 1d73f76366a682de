// Catalogues, formatters and the memo tables are used from any task while
// languages are added.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kivo/i18n/catalog.h"
#include "kivo/i18n/locale.h"
#include "kivo/i18n/number.h"

namespace kivo::i18n {
namespace {

// Six readers format, match and build keys for 300 rounds each while the main thread adds eight
// languages to the same catalogue.
TEST(CatalogConcurrency, FormatWhileAdding) {
  auto c = Catalog::newCatalog(
      MemFS({{"en.json", R"({"hi": "Hello", "n": "{n, plural, one {# file} other {# files}}"})"}}),
      "en");
  ASSERT_TRUE(c.ok());
  auto cat = *c;
  const char* langs[] = {"de", "fr", "it", "es", "pt", "nl", "sv", "da"};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // The offset t starts each reader at a different language: t = 2 and i = 7 give index 1,
        // "fr".
        std::string l = langs[(i + t) % 8];
        std::string hi = cat->Format(l, "hi");
        // Until a language is added its lookup falls back to the English source, so both texts are
        // right during the race and nothing else is.
        if (hi != "Hello" && hi != "Hallo " + l) ++bad;
        if (cat->Format(l + "-XX", "n", {{"n", i}}).empty()) ++bad;
        if (NewNumberFormatter(l + "-u-nu-latn", {})->formatDecimal("1234.5").empty()) ++bad;
        if (Match({l + "-AT"}, {"en", l}) != l) ++bad;
        (void)localeKey(l + "-" + std::to_string(i));
      }
    });
  }
  for (const char* l : langs) {
    std::string file = std::string(l) + ".json";
    ASSERT_TRUE(cat->Add(MemFS({{file, std::string(R"({"hi": "Hallo )") + l + "\"}"}})).ok());
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  // A fallback text cached for "sv" before its Add must not survive it.
  EXPECT_EQ(cat->Format("sv", "hi"), "Hallo sv");
}

}  // namespace
}  // namespace kivo::i18n
