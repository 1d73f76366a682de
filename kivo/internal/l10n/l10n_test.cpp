/*
 * Checks the built-in English messages through the same Catalog and Text calls that other code
 * uses: their formatting, their number, and the fallback for locales without a pack.
 */
#include "kivo/internal/l10n/l10n.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace kivo::l10n {

const std::map<std::string, std::string>& embeddedMessages();

namespace {

TEST(L10n, EveryBuiltInMessageParsesAndFormats) {
  auto c = Catalog();
  EXPECT_EQ(c->Source(), "en");
  EXPECT_EQ(c->Namespace(), "kivo");
  EXPECT_EQ(c->Languages(), std::vector<std::string>{"en"});
  const std::pair<const char*, const char*> cases[] = {
      {"menuUndo", "Undo"},
      {"ok", "OK"},
      {"selectFolder", "Select Folder"},
  };
  for (auto [key, want] : cases) EXPECT_EQ(Text("en", key), want);
  EXPECT_EQ(Text("en", "menuAbout", {{"app", "Vantoro"}}), "About Vantoro");
  // No German is loaded, so the English text is used.
  EXPECT_EQ(Text("de", "menuQuitApp", {{"app", "Vantoro"}}), "Quit Vantoro");
  EXPECT_EQ(Text("en", "unmodifiedLines", {{"count", 1}}), "1 unmodified line");
  EXPECT_EQ(Text("en", "unmodifiedLines", {{"count", 1200}}), "1,200 unmodified lines");
  // A line number is printed without grouping, unlike the count of 1,200 above.
  EXPECT_EQ(Text("en", "line", {{"line", 12345}}), "Line 12345");
  EXPECT_EQ(Text("en", "documentFailed", {{"action", "save"}, {"name", "a.txt"}}),
            "The document “a.txt” could not be saved.");
  // This text is derived from the English "OK", with accents, padding and brackets, as only "en"
  // is loaded.
  EXPECT_EQ(Text("en-XA", "ok"), "[ÖĶ one]");
}

TEST(L10n, AllKeysAreThere) {
  const std::map<std::string, std::string>& files = embeddedMessages();
  auto j = nlohmann::json::parse(files.at("en.json"));
  // Pins the number of keys, so adding or removing a message means changing it here.
  EXPECT_EQ(j.size(), 210u);
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto m = Catalog()->Message("en", it.key());
    EXPECT_TRUE(m.found) << it.key() << " does not parse";
  }
}

TEST(L10n, PacksAreNotBuiltIn) {
  EXPECT_EQ(Languages(), (std::vector<std::string>{"ja", "zh-Hans", "zh-Hant"}));
  // The tag names the language that supplied the message: asking for "ja" falls back to "en".
  EXPECT_EQ(Catalog()->Message("ja", "copy").tag, "en");
}

}  // namespace
}  // namespace kivo::l10n
