/*
 * Turns locale texts into canonical tags and answers questions about them from ICU and the
 * compiled CLDR tables. Most paths begin in Normalize, whose result is cut, split into parts or
 * walked up through its parents; localeKey gathers the outcome for the weekday and hour cycle
 * questions. Matching runs apart from that, through a strict ICU matcher and then a looser one.
 * Normalize, Match and localeKey each keep a bounded table behind a lock of its own, and compute
 * outside that lock, so they can be called from several threads.
 */
#include "kivo/i18n/locale.h"

#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "kivo/i18n/cldr_data.h"
#include "kivo/i18n/localedata.h"

namespace kivo::i18n {

namespace {

constexpr size_t kNormalizeMemo = 256;
constexpr size_t kMatchMemo = 256;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, so the result does not depend on the C locale of the process.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ICU reports a bad tag through the status or through a bogus locale; both become nullopt, so
// callers have one thing to test.
std::optional<icu::Locale> icuLocale(const std::string& tag) {
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(tag, st);
  if (U_FAILURE(st) || loc.isBogus()) return std::nullopt;
  return loc;
}

std::string toTag(const icu::Locale& loc) {
  UErrorCode st = U_ZERO_ERROR;
  std::string tag = loc.toLanguageTag<std::string>(st);
  if (U_FAILURE(st)) return "";
  return tag;
}

// The canonical form, without the memo.
std::string parse(std::string_view in) {
  // Accepts POSIX names as well as tags: "sr_RS.UTF-8@latin" loses "@latin", then ".UTF-8",
  // becomes "sr-RS" and ends as "sr-Latn-RS". The modifier has to come off first, because it
  // follows the codeset and cutting at the dot would lose it.
  std::string_view s = trim(in);
  std::string modifier;
  if (size_t at = s.find('@'); at != std::string_view::npos) {
    modifier = lower(s.substr(at + 1));
    s = s.substr(0, at);
  }
  if (size_t dot = s.find('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  // Tested after the codeset is gone, so "C.UTF-8" is rejected like "C".
  if (s.empty() || s == "C" || s == "POSIX") return "";
  std::string text(s);
  std::replace(text.begin(), text.end(), '_', '-');
  auto loc = icuLocale(text);
  if (!loc) return "";
  UErrorCode st = U_ZERO_ERROR;
  loc->canonicalize(st);
  if (U_FAILURE(st) || loc->isBogus()) return "";
  std::string tag = toTag(*loc);
  if (tag.empty() || tag == "und") return "";
  static const std::map<std::string, std::string> modifiers = {{"latin", "Latn"},
                                                               {"cyrillic", "Cyrl"},
                                                               {"arabic", "Arab"},
                                                               {"devanagari", "Deva"},
                                                               {"hebrew", "Hebr"}};
  // A modifier that names a script rebuilds the tag from language, script and region, which drops
  // variants and extensions. Other modifiers, such as "euro", are ignored.
  if (auto it = modifiers.find(modifier); it != modifiers.end()) {
    auto re = icuLocale(compose(loc->getLanguage(), it->second, loc->getCountry()));
    if (!re) return "";
    tag = toTag(*re);
    if (tag == "und") return "";
  }
  return tag;
}

// Direction compares these with ICU's script codes letter for letter, so the capitals matter; the
// order does not.
const std::array<const char*, 36> kRightToLeft = {
    "Adlm", "Arab", "Aran", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Hatr", "Hebr", "Hung", "Khar",
    "Lydi", "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat", "Nkoo", "Orkh", "Ougr", "Palm",
    "Phli", "Phlp", "Phnx", "Prti", "Rohg", "Samr", "Sarb", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi"};

// Needs the table sorted by the bytes of its key member, since it searches by halves; null when
// the key is absent.
template <class T>
const T* findSorted(const T* begin, size_t n, std::string_view key) {
  const T* end = begin + n;
  const T* it = std::lower_bound(
      begin, end, key, [](const T& e, std::string_view k) { return std::string_view(e.key) < k; });
  if (it == end || std::string_view(it->key) != key) return nullptr;
  return it;
}

const cldr::WeekEntry* findWeek(std::string_view region) {
  // "001" leads; the rest is sorted.
  if (region == "001") return &cldr::kWeeks[0];
  const cldr::WeekEntry* begin = cldr::kWeeks + 1;
  const cldr::WeekEntry* end = cldr::kWeeks + cldr::kWeekCount;
  const cldr::WeekEntry* it = std::lower_bound(
      begin, end, region,
      [](const cldr::WeekEntry& e, std::string_view k) { return std::string_view(e.region) < k; });
  if (it == end || std::string_view(it->region) != region) return nullptr;
  return it;
}

// Sunday is 0, as in LocaleKey::firstDay. An empty or unknown name gives -1, which leaves the
// choice to the region.
int dayOf(std::string_view s) {
  static const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  for (int i = 0; i < 7; ++i)
    if (s == days[i]) return i;
  return -1;
}

// The region subtag the text states itself (not a likely one).
std::string explicitRegion(const std::string& tag) {
  // For "en" this is empty, although the likely region is US; FormatLocale relies on that
  // difference.
  auto loc = icuLocale(tag);
  return loc ? loc->getCountry() : "";
}

}  // namespace

// "und" takes the place of a missing language so that the result still parses: a lone region AT
// gives "und-AT".
std::string compose(std::string_view lang, std::string_view script, std::string_view region) {
  std::string out(lang.empty() ? "und" : lang);
  if (!script.empty()) out.append("-").append(script);
  if (!region.empty()) out.append("-").append(region);
  return out;
}

// Rejected texts are remembered too, as empty results. Two threads that miss together both parse;
// they get the same answer, and emplace keeps the first. A full memo is emptied as a whole, which
// keeps its size at 256 entries or fewer.
std::string Normalize(std::string_view tag) {
  static std::shared_mutex mu;
  static std::unordered_map<std::string, std::string> memo;
  std::string key(tag);
  {
    std::shared_lock lock(mu);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
  }
  std::string out = parse(tag);
  std::unique_lock lock(mu);
  if (memo.size() >= kNormalizeMemo) memo.clear();
  memo.emplace(std::move(key), out);
  return out;
}

std::string stripExtensions(std::string_view tag) {
  // A singleton is one character between hyphens, or after the last one.
  for (size_t i = 0; i + 1 < tag.size(); ++i) {
    if (tag[i] != '-') continue;
    // In "de-DE-u-fw-mon" the hyphen at 5 has another at 7, so the cut falls at 5. The first test
    // also keeps tag[i + 2] in range when a single character ends the text, as in "en-u".
    if (i + 2 == tag.size() || tag[i + 2] == '-') return std::string(tag.substr(0, i));
  }
  return std::string(tag);
}

// Stated parts are kept and ICU fills in the others: "zh" with TW gives script Hant. On failure
// all three parts are empty.
TagParts likelyParts(std::string_view lang, std::string_view script, std::string_view region) {
  auto loc = icuLocale(compose(lang, script, region));
  if (!loc) return {};
  UErrorCode st = U_ZERO_ERROR;
  loc->addLikelySubtags(st);
  if (U_FAILURE(st)) return {};
  return {loc->getLanguage(), loc->getScript(), loc->getCountry()};
}

// What the tag states wins, and only the gaps take likely values: "de-AT" becomes de, Latn, AT.
TagParts tagParts(std::string_view tag) {
  std::string n = Normalize(tag);
  if (n.empty()) return {};
  auto loc = icuLocale(n);
  if (!loc) return {};
  TagParts p{loc->getLanguage(), loc->getScript(), loc->getCountry()};
  if (p.script.empty() || p.region.empty()) {
    TagParts l = likelyParts(p.lang, p.script, p.region);
    if (p.script.empty()) p.script = l.script;
    if (p.region.empty()) p.region = l.region;
  }
  return p;
}

std::string Parent(std::string_view tag) {
  std::string t = stripExtensions(Normalize(tag));
  if (t.empty()) return "";
  // The table goes first because it holds parents that cutting off the last subtag would not give.
  if (const auto* e = findSorted(cldr::kParents, cldr::kParentCount, t)) return e->value;
  size_t dash = t.find('-');
  if (dash == std::string::npos) return "";
  std::string_view rest = std::string_view(t).substr(dash + 1);
  // A lone script after the language: "zh-Hans" has parent "zh", but "zh-Hant" goes to the root,
  // since plain "zh" implies the other script and would give text in the wrong one. The letter
  // test excludes four-character variants, which start with a digit, as in "de-1996".
  if (rest.size() == 4 && rest.find('-') == std::string_view::npos &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    if (likelyParts(t.substr(0, dash), "", "").script != rest) return "";
  }
  return t.substr(0, t.rfind('-'));
}

std::vector<std::string> chain(std::string_view tag) {
  std::vector<std::string> out;
  std::string t = stripExtensions(Normalize(tag));
  // The bound of eight also ends the walk if the parent table ever led back to a tag already
  // visited.
  while (!t.empty() && out.size() < 8) {
    out.push_back(t);
    t = Parent(t);
  }
  return out;
}

// Extensions do not matter here: "en-XA-u-nu-latn" is pseudo as well.
bool IsPseudo(std::string_view tag) {
  std::string t = stripExtensions(Normalize(tag));
  return t == "en-XA" || t == "ar-XB";
}

// The script decides, stated or likely, so "ar" gives 1 through Arab. Text that is not a tag
// counts as left-to-right.
int Direction(std::string_view tag) {
  TagParts p = tagParts(tag);
  if (p.lang.empty()) return 0;
  for (const char* s : kRightToLeft)
    if (p.script == s) return 1;
  return 0;
}

namespace {

// ICU builds its matching data (likely subtags, distances) on first use
// behind once-flags of its own, inside a library ThreadSanitizer does not
// see; one matcher built and used inside a function-local static makes that
// first use happen before every other thread's, in a way both can see.
void readyMatching() {
  static const bool ready = [] {
    UErrorCode st = U_ZERO_ERROR;
    icu::LocaleMatcher::Builder b;
    b.setNoDefaultLocale();
    b.addSupportedLocale(icu::Locale("en"));
    // Sets a distance limit as the strict matcher does, so that this part of ICU is also used once
    // before threads can race for it.
    b.setMaxDistance(icu::Locale("pt", "BR"), icu::Locale("pt", "PT"));
    icu::LocaleMatcher m = b.build(st);
    if (U_SUCCESS(st)) (void)m.getBestMatchResult(icu::Locale("en", "US"), st);
    return true;
  }();
  (void)ready;
}

}  // namespace

// Tries the strict matcher first and the loose one only when that finds nothing, so a Low result
// means that no supported tag was close enough for High.
MatchResult matchTags(const std::vector<std::string>& desired,
                      const std::vector<std::string>& supported) {
  MatchResult none;
  if (desired.empty() || supported.empty()) return none;
  readyMatching();
  std::vector<icu::Locale> want, have;
  for (const auto& d : desired)
    if (auto l = icuLocale(d)) want.push_back(*l);
  for (const auto& s : supported)
    if (auto l = icuLocale(s)) have.push_back(*l);
  // The result is an index into supported. A supported tag that failed to parse would shift the
  // later ones, so the whole match is given up; desired tags that fail are simply left out.
  if (want.empty() || have.size() != supported.size()) return none;

  auto build = [&](bool strict) {
    UErrorCode st = U_ZERO_ERROR;
    icu::LocaleMatcher::Builder b;
    // Without a default, a desired tag that nothing fits shows up as a negative index instead of
    // some unrelated locale.
    b.setNoDefaultLocale();
    for (const auto& l : have) b.addSupportedLocale(l);
    // The strict matcher accepts what a region or a close sibling of the
    // same language gives (pt-BR for pt-PT, nb for no) and nothing
    // that is merely understood (uk for ru).
    if (strict) b.setMaxDistance(icu::Locale("pt", "BR"), icu::Locale("pt", "PT"));
    return b.build(st);
  };
  auto best = [&](const icu::LocaleMatcher& m, int* desiredIndex) {
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> range(want.begin(),
                                                                               want.end());
    icu::LocaleMatcher::Result r = m.getBestMatchResult(range, st);
    if (U_FAILURE(st)) return -1;
    *desiredIndex = r.getDesiredIndex();
    return r.getSupportedIndex();
  };
  icu::LocaleMatcher strict = build(true);
  int di = -1;
  int si = best(strict, &di);
  if (si >= 0) {
    // Exact needs equal canonical tags: "de" for "de" is Exact, "de" for "de-AT" is High.
    bool exact = di >= 0 && toTag(want[di]) == toTag(have[si]);
    return {si, exact ? Confidence::Exact : Confidence::High};
  }
  icu::LocaleMatcher loose = build(false);
  si = best(loose, &di);
  if (si >= 0) return {si, Confidence::Low};
  return none;
}

std::string Match(const std::vector<std::string>& desired,
                  const std::vector<std::string>& supported) {
  static std::mutex mu;
  static std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::string> memo;
  // The key holds both lists as passed, so a different order or spelling is a separate entry.
  auto key = std::make_pair(desired, supported);
  {
    std::lock_guard lock(mu);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
  }
  std::vector<std::string> want, have, passed;
  for (const auto& d : desired)
    if (std::string n = Normalize(d); !n.empty()) want.push_back(n);
  for (const auto& s : supported)
    if (std::string n = Normalize(s); !n.empty()) {
      have.push_back(n);
      // Grows in step with have, so the matcher's index finds the caller's own spelling: a
      // supported "pt_BR" is matched as "pt-BR" and returned as "pt_BR".
      passed.push_back(s);
    }
  std::string out;
  MatchResult r = matchTags(want, have);
  // Relies on the order of the Confidence values. A language that is merely understood counts as
  // no match, and that empty answer is remembered too.
  if (r.index >= 0 && r.confidence > Confidence::Low) out = passed[r.index];
  std::lock_guard lock(mu);
  if (memo.size() >= kMatchMemo) memo.clear();
  memo.emplace(std::move(key), out);
  return out;
}

namespace {

LocaleKey computeKey(std::string_view in) {
  LocaleKey k;
  std::string tag = Normalize(in);
  // Pseudo locales and text that is not a tag take English data, and any extensions they carried
  // are dropped with the tag.
  if (IsPseudo(tag) || tag.empty()) tag = "en";
  if (auto loc = icuLocale(tag)) {
    UErrorCode st = U_ZERO_ERROR;
    std::string fw = loc->getUnicodeKeywordValue<std::string>("fw", st);
    if (U_SUCCESS(st)) k.firstDay = dayOf(fw);
    // ICU calls do nothing once the status holds a failure, so it is reset before each keyword;
    // otherwise one failed keyword would hide the next.
    st = U_ZERO_ERROR;
    std::string hc = loc->getUnicodeKeywordValue<std::string>("hc", st);
    if (U_SUCCESS(st)) {
      // An absent or unknown value leaves 0, and HourCycle then goes by the region.
      if (hc == "h11") k.hourCycle = 'K';
      if (hc == "h12") k.hourCycle = 'h';
      if (hc == "h23") k.hourCycle = 'H';
      if (hc == "h24") k.hourCycle = 'k';
    }
    st = U_ZERO_ERROR;
    std::string nu = loc->getUnicodeKeywordValue<std::string>("nu", st);
    k.latn = U_SUCCESS(st) && nu == "latn";
    k.tagRegion = loc->getCountry();
  }
  TagParts p = tagParts(tag);
  k.lang = p.lang;
  k.region = p.region;
  std::vector<std::string> cands;
  std::string base = stripExtensions(tag);
  TagParts own = likelyParts(p.lang, "", "");
  // A region can imply another script than the bare language does. For "zh-TW" the script is Hant
  // while "zh" alone means Hans, so the chain of "zh-Hant-TW" is tried before that of "zh-TW",
  // which could end at the data for "zh".
  if (!p.script.empty() && p.script != own.script) {
    for (auto& c : chain(compose(p.lang, p.script, k.tagRegion))) cands.push_back(c);
  }
  for (auto& c : chain(base)) cands.push_back(c);
  k.data = localeIndex("en");
  for (const auto& c : cands) {
    // Candidates run from the most to the least specific, so the first one with an index above 0
    // wins; if there is none, the English data set before the loop stays.
    if (int i = localeIndex(c); i > 0) {
      k.data = i;
      break;
    }
  }
  return k;
}

}  // namespace

// Returns a copy, because another thread may empty the cache right after the lock is released.
LocaleKey localeKey(std::string_view tag) {
  static std::shared_mutex mu;
  static std::unordered_map<std::string, LocaleKey> cache;
  std::string key(tag);
  {
    std::shared_lock lock(mu);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  LocaleKey k = computeKey(tag);
  std::unique_lock lock(mu);
  if (cache.size() >= kLocaleKeyCacheSize) cache.clear();
  cache.emplace(std::move(key), k);
  return k;
}

// An "fw" keyword in the tag wins, then the week data of the region, then that of the world,
// "001".
int FirstWeekday(std::string_view tag) {
  LocaleKey k = localeKey(tag);
  if (k.firstDay >= 0 && k.firstDay <= 6) return k.firstDay;
  const cldr::WeekEntry* w = k.region.empty() ? nullptr : findWeek(k.region);
  if (!w) w = findWeek("001");
  // The mask drops the upper bits, so 0x41 would give 1, Monday. The entry cannot be null here,
  // since findWeek answers "001" without a search.
  return (w->data & 0x0f) % 7;
}

int HourCycle(std::string_view tag) {
  LocaleKey k = localeKey(tag);
  char letter = k.hourCycle;
  if (letter == 0) {
    std::string region = k.region.empty() ? "001" : k.region;
    // From the narrowest key to the widest: "fr-CA" is looked up as "fr-CA", then "CA", then
    // "001".
    for (const std::string& key : {k.lang + "-" + region, region, std::string("001")}) {
      if (const auto* e = findSorted(cldr::kHours, cldr::kHourCount, key)) {
        letter = e->letter;
        break;
      }
    }
  }
  // K and h are the half-day letters; H, k and the case of no entry at all give 24.
  return letter == 'K' || letter == 'h' ? 12 : 24;
}

// Combines the display language with the user's region: display "en" and Locale "de-DE" give
// "en-DE", and with Monday and 24 hours "en-DE-u-fw-mon-hc-h23". When Locale states no region, the
// display tag keeps its own.
std::string Region::FormatLocale(std::string_view display) const {
  std::string tag = Normalize(display);
  if (tag.empty() || IsPseudo(tag)) tag = "en";
  std::string region = explicitRegion(Normalize(Locale));
  if (!region.empty()) {
    TagParts p = tagParts(tag);
    auto loc = icuLocale(tag);
    std::string script = loc ? loc->getScript() : "";
    // A script that the new region implies anyway is left out: "zh-Hant" with TW becomes "zh-TW",
    // but with CN it stays "zh-Hant-CN", because CN implies Hans.
    if (!script.empty() && likelyParts(p.lang, "", region).script == script) script.clear();
    std::string re = Normalize(compose(p.lang, script, region));
    if (!re.empty()) tag = re;
  }
  // Extensions of the display tag go first, so the result never carries two "-u-" sequences.
  tag = stripExtensions(tag);
  // HourCycle and FirstWeekday are the members here, not the functions above. With an HourCycle
  // other than 12 or 24, no extension is added and the weekday is left out too.
  if (HourCycle == 12 || HourCycle == 24) {
    static const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    // The remainder of a negative number is negative in C++, so 7 is added: -1 becomes 6,
    // Saturday, and the index stays within the table.
    int day = ((FirstWeekday % 7) + 7) % 7;
    tag += std::string("-u-fw-") + days[day] + "-hc-" + (HourCycle == 12 ? "h12" : "h23");
  }
  return tag;
}

}  // namespace kivo::i18n
