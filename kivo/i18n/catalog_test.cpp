/*
 * Exercises the catalogue through small in-memory directories and, at the end, a real temporary
 * one. The tests follow a message from file name to language, then through the fallback chain to
 * the formatted text, and check the exact error texts for rejected directories and namespaces.
 * Texts are formatted before and after a change to a catalogue or to the registry, so that stale
 * cached results would show. The registry is shared by the whole process, so the test that uses it
 * resets it at both ends.
 */
#include "kivo/i18n/catalog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kivo::i18n {
namespace {

// A failure is recorded but does not end the calling test, and the result is then null; assert on
// it before the first use.
std::shared_ptr<Catalog> make(std::map<std::string, std::string> files, const char* source = "en") {
  auto c = Catalog::newCatalog(MemFS(std::move(files)), source);
  EXPECT_TRUE(c.ok()) << c.error().text();
  return c.ok() ? *c : nullptr;
}

TEST(Catalog, FallbackChainAndPseudoLocales) {
  auto c = make({{"en.json", R"({"hi": "Hello", "n": "{n, plural, one {# file} other {# files}}",
                                  "@note": "ignored", "num": 5, "bad": "{"})"},
                 {"de.json", R"({"hi": "Hallo"})"},
                 {"fr.json", R"(not json)"},
                 {"notes.txt", "x"}});
  ASSERT_TRUE(c);
  // Languages come from the file names alone: fr is listed although its content is not JSON, and
  // notes.txt is passed over.
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de", "fr"}));
  EXPECT_EQ(c->Format("de-AT", "hi"), "Hallo");
  EXPECT_EQ(c->Message("de-AT", "hi").tag, "de");
  // The unreadable fr.json yields no messages, so the lookup goes on to the source language.
  EXPECT_EQ(c->Format("fr", "hi"), "Hello");
  EXPECT_EQ(c->Format("de", "missing"), "missing");
  EXPECT_EQ(c->Format("de", "@note"), "@note");
  EXPECT_EQ(c->Format("de", "num"), "num");
  EXPECT_EQ(c->Format("de", "bad"), "bad");
  // The pseudo text is made from the source message, with accents, padding and brackets, which is
  // why the tag found below is still "en".
  EXPECT_EQ(c->Format("en-XA", "hi"), "[Ĥéļļö one]");
  EXPECT_EQ(c->Message("en-XA", "hi").tag, "en");
  // Numbers show in the requested form, cases follow the found text.
  EXPECT_EQ(c->Format("fr-CA", "n", {{"n", 1.5}}), "1,5 files");
  EXPECT_EQ(c->Format("", "n", {{"n", 1234}}), "1,234 files");
  // The extension is dropped first, then come the tag, its parent and finally the source language.
  EXPECT_EQ(c->candidates("de-AT-u-fw-mon"), (std::vector<std::string>{"de-AT", "de", "en"}));
}

TEST(Catalog, AddClearsCachedTexts) {
  auto c = make({{"en.json", R"({"hi": "Hello"})"}});
  ASSERT_TRUE(c);
  // This call puts the English fallback for "de" into the cache; without it the check after Add
  // would prove nothing about clearing.
  EXPECT_EQ(c->Format("de", "hi"), "Hello");
  ASSERT_TRUE(c->Add(MemFS({{"de.json", R"({"hi": "Hallo"})"}})).ok());
  EXPECT_EQ(c->Format("de", "hi"), "Hallo");
  // A language can be added only once, even when the second file is empty, and the refused Add
  // leaves the list as it was.
  EXPECT_EQ(c->Add(MemFS({{"de.json", "{}"}})).text(), "i18n: the catalog has de already");
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de"}));
}

TEST(Catalog, Errors) {
  // File names have to be canonical already: en_US and zh-hant would both normalize to a tag, yet
  // files spelled that way are refused.
  const struct {
    std::map<std::string, std::string> files;
    const char* source;
    const char* want;
  } cases[] = {
      {{{"en.json", "{}"}}, "", "i18n: the source language \"\" is not a language"},
      {{{"en.json", "{}"}}, "en-XA", "i18n: the source language \"en-XA\" is not a language"},
      {{{"en.json", "{}"}}, "C", "i18n: the source language \"C\" is not a language"},
      {{{"en.json", "{}"}, {"en_US.json", "{}"}},
       "en",
       "i18n: en_US.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"zh-hant.json", "{}"}},
       "en",
       "i18n: zh-hant.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"ar-XB.json", "{}"}},
       "en",
       "i18n: ar-XB.json: the pseudo locales come from the source language and have no files"},
      {{{"de.json", "{}"}},
       "en",
       "i18n: the catalog has no en.json, the messages of its source language"},
  };
  for (const auto& c : cases) {
    auto r = Catalog::newCatalog(MemFS(c.files), c.source);
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error().text(), c.want);
  }
  // A dot joins namespace and key in an override such as "kivo.menuUndo", so a namespace cannot
  // contain one.
  for (const char* ns : {"", "a.b", "a@b", "a b"}) {
    auto r = Catalog::newLibraryCatalog(MemFS({{"en.json", "{}"}}), "en", ns);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), std::string("i18n: \"") + ns + "\" is not a namespace");
  }
}

TEST(Catalog, LibraryOverridesFromApplicationCatalogues) {
  // Catalogues registered earlier in the process would otherwise supply overrides and languages
  // here.
  resetRegistryForTesting();
  auto lib =
      Catalog::newLibraryCatalog(MemFS({{"en.json", R"({"menuUndo": "Undo", "copy": "Copy"})"},
                                        {"ja.json", R"({"copy": "コピー"})"}}),
                                 "en", "kivo");
  ASSERT_TRUE(lib.ok());
  auto app = make({{"en.json", R"({"kivo.menuUndo": "Take back"})"},
                   {"fr.json", R"({"kivo.copy": "Copier"})"}});
  ASSERT_TRUE(registerCatalog(app).ok());
  EXPECT_EQ((*lib)->Format("en", "menuUndo"), "Take back");
  EXPECT_EQ((*lib)->Format("fr", "copy"), "Copier");
  EXPECT_EQ((*lib)->Format("ja", "copy"), "コピー");
  // Neither catalogue has a French menuUndo, and the application's English override wins over the
  // library's own English text.
  EXPECT_EQ((*lib)->Format("fr", "menuUndo"), "Take back");
  EXPECT_EQ(Languages(), (std::vector<std::string>{"en", "fr"}));
  // Adding to a catalogue that is already registered declares the new language too, after those
  // seen before.
  ASSERT_TRUE(app->Add(MemFS({{"de.json", "{}"}})).ok());
  EXPECT_EQ(Languages(), (std::vector<std::string>{"en", "fr", "de"}));
  resetRegistryForTesting();
  // The same key gave "Take back" above, so the reset has to outdate cached texts as well as drop
  // the override.
  EXPECT_EQ((*lib)->Format("en", "menuUndo"), "Undo");
}

TEST(Catalog, DirectoryFilesAndSizeLimit) {
  auto dir = std::filesystem::temp_directory_path() / ("kivo-i18n-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "en.json") << R"({"hi": "Hello"})";
  // One byte more than the limit, 4194305 instead of 4194304, is the smallest size that must be
  // refused.
  std::ofstream(dir / "de.json") << std::string(kMaxFileSize + 1, ' ');
  auto c = Catalog::newCatalog(DirFS(dir.string()), "en");
  ASSERT_TRUE(c.ok()) << c.error().text();
  EXPECT_EQ((*c)->Format("en", "hi"), "Hello");
  EXPECT_EQ((*c)->Message("de", "hi").tag, "en");  // the oversized file yields nothing
  EXPECT_FALSE(readFileLimited((dir / "de.json").string(), kMaxFileSize).ok());
  // A directory that cannot be listed fails at creation, while an oversized file costs only the
  // messages of its language.
  EXPECT_FALSE(Catalog::newCatalog(DirFS((dir / "none").string()), "en").ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kivo::i18n
