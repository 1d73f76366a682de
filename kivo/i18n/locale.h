// Language tags and the locale questions: canonical tags, parents, matching,
// direction, first weekday and hour cycle, regional format tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::i18n {

// The canonical tag, or empty when the text is not a language tag ("C",
// "POSIX", "und" and the empty text are not).
std::string Normalize(std::string_view tag);
// The parent tag; empty for the root.
std::string Parent(std::string_view tag);
// The supported tag, as it was passed, that best serves the desired ones
// with a confidence above low; empty otherwise.
std::string Match(const std::vector<std::string>& desired,
                  const std::vector<std::string>& supported);
// 1 for right-to-left, 0 for left-to-right.
int Direction(std::string_view tag);
bool IsPseudo(std::string_view tag);
// 0 = Sunday … 6 = Saturday.
int FirstWeekday(std::string_view tag);
// 12 or 24.
int HourCycle(std::string_view tag);

// The regional formats of the user.
struct Region {
  std::string Locale;
  int FirstWeekday = 0;  // 0 = Sunday … 6 = Saturday
  int HourCycle = 0;     // 12 or 24
  // The tag for regional formats shown with this display tag.
  std::string FormatLocale(std::string_view display) const;
  friend bool operator==(const Region&, const Region&) = default;
};

// How well a supported tag serves a desired one.
enum class Confidence { No, Low, High, Exact };
struct MatchResult {
  int index = -1;  // into the supported tags that are tags
  Confidence confidence = Confidence::No;
};
// The matcher underneath Match, over tags that are already parsed.
MatchResult matchTags(const std::vector<std::string>& desired,
                      const std::vector<std::string>& supported);

// The tag cut before its first singleton subtag ("de-DE-u-fw-mon" → "de-DE").
std::string stripExtensions(std::string_view tag);
// The tag and its parents, at most eight, without the root.
std::vector<std::string> chain(std::string_view tag);
// The tag recomposed from language, script and region; empty parts are left out.
std::string compose(std::string_view lang, std::string_view script, std::string_view region);

// What a tag says about its locale, derived once per tag.
struct LocaleKey {
  int data = 0;           // index into the locale data
  char hourCycle = 0;     // "K", "h", "H", "k", or 0
  int firstDay = -1;      // 0 … 6, or -1
  bool latn = false;      // the tag asks for Latin digits
  std::string region;     // explicit or likely
  std::string tagRegion;  // only when the tag states it
  std::string lang;
};
// Cached; the cache holds at most kLocaleKeyCacheSize tags and is emptied
// when a new tag would pass that bound, so a page that sends many distinct
// tags costs recomputation, never unbounded memory.
inline constexpr size_t kLocaleKeyCacheSize = 1024;
LocaleKey localeKey(std::string_view tag);

// Parts of a parsed tag (the ICU view: likely script when asked).
struct TagParts {
  std::string lang, script, region;
};
// Empty lang when the text is not a tag.
TagParts tagParts(std::string_view tag);
// The script and region that the language (and region) imply.
TagParts likelyParts(std::string_view lang, std::string_view script, std::string_view region);

}  // namespace kivo::i18n
