/*
 * Works out the locale the application shows from an override, the user's preferred languages and
 * the application's own languages. updateLocale builds a record of the result, swaps it in under a
 * mutex, and compares it with the previous one to decide which texts, menus, web languages and
 * listeners to refresh. Readers share the immutable record, so a swap doesn't alter what they
 * already hold. startLocale makes the startup pass without calling listeners,
 * updateLocaleFromSystem handles later system changes, and currentLocale builds the record on
 * demand if asked before either.
 */
#include "kivo/modules/locale.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <nlohmann/json.hpp>

#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/app/hooks.h"
#include "kivo/i18n/catalog.h"
#include "kivo/internal/l10n/l10n.h"
#include "kivo/app/mainloop.h"
#include "kivo/menu/menu_internal.h"

namespace kivo {

namespace {

constexpr size_t kMaxLocaleFile = 4096;

// Where two of these locks are held together, mu is taken before shownMu, as in
// resetLocaleForTesting. Keep that order, since the reverse could deadlock.
struct localeState {
  std::mutex mu;  // guards override, loaded, declared
  std::string override;
  bool loaded = false;
  std::vector<std::string> declared;
  // A plain mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12
  // releases that one's internal lock with relaxed order after a load, so a
  // load racing an exchange is a data race under ThreadSanitizer's model.
  // A leaf lock: nothing is called while it is held.
  std::mutex shownMu;
  std::shared_ptr<const shownLocaleRecord> shown;  // guarded by shownMu
  // Guards texts, which is replaced as a whole, so a reader gets all its strings in one language.
  std::mutex textsMu;
  PlatformTexts texts;
  listeners<void(const PageLocale&)> pages;
  listeners<void(const std::string&)> locales;
  listeners<void(const i18n::Region&)> regions;
};

localeState& state() {
  static localeState* s = new localeState();  // tasks may ask until the end
  return *s;
}

std::string trimmed(std::string_view s) {
  // The range from tab to carriage return also takes in newline, vertical tab and form feed.
  // Comparing characters directly keeps the result independent of the C locale.
  auto sp = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An unset variable and an empty one look the same to callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::shared_ptr<platform::AppController> appController() {
  auto b = backend();
  return b ? b->App() : nullptr;
}

template <class L, class... A>
void fireAll(L& l, const A&... args) {
  // Walks a snapshot, so a listener can change the list while it is being called.
  for (auto& fn : l.snapshot()) fn(args...);
}

void remakePlatformTexts(const std::string& locale) {
  std::string name = App.Name();
  PlatformTexts t{
      l10n::Text(locale, "ok"),           l10n::Text(locale, "cancel"),
      l10n::Text(locale, "open"),         l10n::Text(locale, "save"),
      l10n::Text(locale, "selectFolder"), l10n::Text(locale, "menuAbout", {{"app", name}})};
  // Taken only after the strings are made, so no translation lookup runs under the lock.
  std::lock_guard lock(state().textsMu);
  state().texts = std::move(t);
}

}  // namespace

listeners<void(const PageLocale&)>& pageLocaleListeners() { return state().pages; }
listeners<void(const std::string&)>& localeChangedListeners() { return state().locales; }
listeners<void(const i18n::Region&)>& regionChangedListeners() { return state().regions; }

PlatformTexts platformTexts() {
  std::lock_guard lock(state().textsMu);
  return state().texts;
}

std::shared_ptr<const shownLocaleRecord> shownLocale() {
  std::lock_guard lock(state().shownMu);
  return state().shown;
}

// Keeps the order of preference. Tags that normalize to nothing are dropped, and of tags that
// normalize alike the first stays.
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) {
    std::string n = i18n::Normalize(t);
    if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

void setAppLanguages(std::vector<std::string> langs) {
  std::lock_guard lock(state().mu);
  state().declared = normalizeTags(langs);
}

// Declared languages win, then those of the catalogue, then "en", so the result is never empty.
std::vector<std::string> appLanguages() {
  {
    std::lock_guard lock(state().mu);
    if (!state().declared.empty()) return state().declared;
  }
  auto langs = i18n::Languages();
  if (!langs.empty()) return langs;
  return {"en"};
}

// A pseudo-locale override is returned as it is, since no application language would match it. Any
// other override merely goes first in the wish list, so one that the application can't serve gives
// way to the user's preferences. If Match finds nothing, the application's first language is used:
// {"de", "en"} gives "de".
std::string resolveLocale(const std::string& ov, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& app) {
  if (!ov.empty() && i18n::IsPseudo(ov)) return ov;
  std::vector<std::string> desired;
  if (!ov.empty()) desired.push_back(ov);
  desired.insert(desired.end(), preferred.begin(), preferred.end());
  std::string m = i18n::Match(desired, app);
  if (!m.empty()) return m;
  return app.empty() ? "en" : app.front();
}

// The shown locale leads, and repeats are dropped without regard to case: "de" with {"DE",
// "en-US"} gives {"de", "en-US"}.
std::vector<std::string> webLanguages(const std::string& locale,
                                      const std::vector<std::string>& preferred) {
  std::vector<std::string> out;
  auto add = [&](const std::string& t) {
    if (t.empty()) return;
    for (const auto& o : out)
      if (lower(o) == lower(t)) return;
    out.push_back(t);
  };
  add(locale);
  for (const auto& p : preferred) add(p);
  return out;
}

// Takes the first subtag after the language that is two capitals or three digits. In "zh-Hant-TW"
// the four letters of "Hant" are passed over and "TW" is returned; "es-419" gives "419", and "de"
// gives an empty string. Extensions are stripped first so that their subtags can't be mistaken for
// a region.
std::string regionCode(std::string_view tag) {
  std::string t = i18n::stripExtensions(i18n::Normalize(tag));
  size_t start = t.find('-');
  while (start != std::string::npos) {
    size_t end = t.find('-', start + 1);
    std::string sub =
        t.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    bool alpha2 = sub.size() == 2 && std::isupper(static_cast<unsigned char>(sub[0])) &&
                  std::isupper(static_cast<unsigned char>(sub[1]));
    bool digit3 = sub.size() == 3 && std::all_of(sub.begin(), sub.end(), ::isdigit);
    if (alpha2 || digit3) return sub;
    start = end;
  }
  return "";
}

// Turns a locale identifier with keywords after '@' into a tag, letting an rg keyword replace the
// region. For "en-US@calendar=buddhist;rg=gbzzzz", rg is "gbzzzz", the base "en-US" is cut to
// "en", and the first two letters give "en-GB". Other keywords are ignored, and if rg is repeated
// the last one counts.
std::string regionLocale(std::string_view text) {
  std::string_view before = text;
  std::string rg;
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    before = text.substr(0, at);
    std::string_view rest = text.substr(at + 1);
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view kw = rest.substr(0, semi);
      if (size_t eq = kw.find('=');
          eq != std::string_view::npos && lower(trimmed(kw.substr(0, eq))) == "rg")
        rg = trimmed(kw.substr(eq + 1));
      if (semi == std::string_view::npos) break;
      rest = rest.substr(semi + 1);
    }
  }
  std::string tag = i18n::Normalize(before);
  if (rg.size() >= 2 && !tag.empty()) {
    std::string base = i18n::stripExtensions(tag);
    // Set aside so that the new region goes before the extensions. Taking it by length relies on
    // the stripped tag being a prefix of the full one.
    std::string ext = tag.substr(base.size());
    std::string region = regionCode(base);
    // The region is cut only where it is the last subtag. The size test comes first because the
    // unsigned subtraction after it would otherwise wrap.
    if (!region.empty() && base.size() > region.size() &&
        base.compare(base.size() - region.size() - 1, std::string::npos, "-" + region) == 0)
      base.resize(base.size() - region.size() - 1);
    std::string code = rg.substr(0, 2);
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string re = i18n::Normalize(base + "-" + code + ext);
    // If the rebuilt tag doesn't normalize, the tag with its original region is returned instead.
    if (!re.empty()) return re;
  }
  return tag;
}

// Each field falls back by itself: the platform's value if usable, then one derived from the
// locale, then a fixed default when there is no locale either. A platform that reports only an
// hour cycle of 12 keeps it while the weekday is derived.
i18n::Region regionOf(const platform::Region& r, const std::vector<std::string>& preferred) {
  i18n::Region out;
  out.Locale = regionLocale(r.Locale);
  if (out.Locale.empty() && !preferred.empty()) out.Locale = preferred.front();
  // The platform says -1 for an unknown weekday; only 0..6 name a day.
  out.FirstWeekday = r.FirstWeekday;
  if (out.FirstWeekday < 0 || out.FirstWeekday > 6)
    out.FirstWeekday = out.Locale.empty() ? 1 : i18n::FirstWeekday(out.Locale);
  out.HourCycle = r.HourCycle;
  if (out.HourCycle != 12 && out.HourCycle != 24)
    out.HourCycle = out.Locale.empty() ? 24 : i18n::HourCycle(out.Locale);
  return out;
}

std::string localeFilePath() {
  std::lock_guard lock(appState().mu);
  auto it = appState().paths.find("userData");
  if (it == appState().paths.end() || it->second.empty()) return "";
  return it->second + "/locale";
}

// No path and a failed read both count as no override, so a first launch without the file is
// normal.
std::string readLocaleFile(const std::string& path) {
  if (path.empty()) return "";
  auto text = i18n::readFileLimited(path, kMaxLocaleFile);
  return text.ok() ? trimmed(*text) : "";
}

std::string savedLocale() {
  auto app = appController();
  if (!app) return "";
  auto saved = app->SavedLocale();
  return saved ? *saved : "";
}

// The environment variable beats the platform's saved choice, which beats the file. The first
// non-empty text is taken and only then normalized, and the answer is kept until loaded is
// cleared.
std::string loadLocale() {
  {
    std::lock_guard lock(state().mu);
    if (state().loaded) return state().override;
  }
  std::string ov = trimmed(env("KIVO_LOCALE"));
  if (ov.empty()) ov = trimmed(savedLocale());
  if (ov.empty()) ov = readLocaleFile(localeFilePath());
  ov = i18n::Normalize(ov);
  // Locked again only to store. The reading above runs unlocked because it calls the platform,
  // takes the application state's mutex and touches the disk.
  std::lock_guard lock(state().mu);
  state().override = ov;
  state().loaded = true;
  return ov;
}

std::vector<std::string> missingTranslations(const std::vector<std::string>& app) {
  std::vector<std::string> out;
  auto have = l10n::Catalog()->Languages();
  for (const auto& lang : app) {
    // Matched against the packs that exist, whereas have lists the packs that were added. A
    // warning needs a pack in the first and absent from the second.
    std::string pack = i18n::Match({lang}, l10n::Languages());
    // An app language that no pack serves needs no pack: no warning.
    if (pack.empty() || std::find(have.begin(), have.end(), pack) != have.end()) continue;
    out.push_back("kivo: the app language " + lang + " is served by the translation pack " + pack +
                  ", which is not added: the framework's own strings stay in English unless that "
                  "pack is added or the strings are translated in the app's catalogue under keys "
                  "\"kivo.<key>\"");
  }
  return out;
}

// KIVO_DIRECTION forces the direction whatever the locale, but only as exactly "rtl" or "ltr";
// other values are ignored.
bool appRightToLeft() {
  std::string d = env("KIVO_DIRECTION");
  if (d == "rtl") return true;
  if (d == "ltr") return false;
  auto s = shownLocale();
  return i18n::Direction(s ? s->locale : currentLocale()) == 1;
}

PageLocale pageLocale() { return PageLocale{currentLocale(), appRightToLeft() ? "rtl" : "ltr"}; }

std::string pageLocaleJSON(const PageLocale& p) {
  return nlohmann::json{{"locale", p.locale}, {"dir", p.dir}}.dump();
}

// Rebuilds the record and refreshes what depends on it. With fromSystem false the texts, menus and
// web languages still follow a change, but the listeners are not called. currentLocale makes sure
// its own calls happen on the main thread.
void updateLocale(bool fromSystem) {
  std::string ov = loadLocale();
  auto app = appController();
  std::vector<std::string> preferred =
      normalizeTags(app ? app->PreferredLanguages() : std::vector<std::string>{});
  if (preferred.empty()) preferred = {"en-US"};
  auto rec = std::make_shared<shownLocaleRecord>();
  rec->locale = resolveLocale(ov, preferred, appLanguages());
  rec->preferred = preferred;
  rec->region = regionOf(app ? app->Region() : platform::Region{}, preferred);
  std::shared_ptr<const shownLocaleRecord> now = rec;
  std::shared_ptr<const shownLocaleRecord> old;
  {
    std::lock_guard lock(state().shownMu);
    // Published before the texts and menus are remade. Anything they set off that asks for
    // currentLocale then gets the new record; on the first pass it would otherwise find none and
    // enter updateLocale again.
    old = std::exchange(state().shown, now);
  }
  // Without an earlier record everything counts as changed, so the first pass fills in all the
  // texts.
  bool localeChanged = !old || old->locale != now->locale;
  bool preferredChanged = !old || old->preferred != now->preferred;
  bool regionChanged = !old || !(old->region == now->region);
  if (localeChanged) {
    remakePlatformTexts(now->locale);
    // Role items follow the shown locale.
    relabelMenus();
  }
  // A change in the preferences alone matters here, because webLanguages lists them after the
  // locale. Before initialization nothing is sent, and startLocale sends the list itself.
  if (appState().initialized.load() && (localeChanged || preferredChanged) && app)
    app->SetLanguages(webLanguages(now->locale, now->preferred), false);
  if (!fromSystem) return;
  if (localeChanged) {
    PageLocale p{now->locale, appRightToLeft() ? "rtl" : "ltr"};
    fireAll(state().pages, p);
    fireAll(state().locales, now->locale);
  }
  // Separate from the locale test, since the user can change the region or hour cycle and keep the
  // language.
  if (regionChanged) fireAll(state().regions, now->region);
}

// Returns the published locale, or builds the record if there is none. Only the main thread builds
// it directly; other threads hand the work over and wait for the value.
std::string currentLocale() {
  if (auto s = shownLocale()) return s->locale;
  if (isMainThread()) {
    updateLocale(false);
    return shownLocale()->locale;
  }
  if (appState().running) {
    return onMainValue([] {
      // Checked again because the record may have been published while this task waited its turn.
      if (!shownLocale()) updateLocale(false);
      auto s = shownLocale();
      return s ? s->locale : std::string();
    });
  }
  // With no running loop to hand the work to, this answers from the environment and the
  // application's languages alone and stores nothing. The saved override and the user's
  // preferences play no part, so a later answer can differ.
  return resolveLocale(i18n::Normalize(env("KIVO_LOCALE")), {}, appLanguages());
}

// Forgets the override, declared languages and record, so the next question resolves afresh.
// Listeners and platform texts are left in place.
void resetLocaleForTesting() {
  std::lock_guard lock(state().mu);
  state().override.clear();
  state().loaded = false;
  state().declared.clear();
  std::lock_guard shownLock(state().shownMu);
  state().shown = nullptr;
}

void startLocale() {
  {
    std::lock_guard lock(state().mu);
    // An earlier currentLocale call may have loaded the override before the user data path was
    // known, so it is read again here.
    state().loaded = false;
  }
  i18n::SetLocaleFunc(currentLocale);
  updateLocale(false);
  auto s = shownLocale();
  // Sent whatever updateLocale did, since that skips it before initialization or when an earlier
  // call had already published the same record.
  if (auto app = appController(); app && s)
    app->SetLanguages(webLanguages(s->locale, s->preferred), false);
  for (const auto& line : missingTranslations(appLanguages()))
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The one path on which the page, locale and region listeners are called.
void updateLocaleFromSystem() { updateLocale(true); }

}  // namespace kivo
