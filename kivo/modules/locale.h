// The application's locale: the override, the languages it has messages
// for, the user's preferences and the shown locale that pages, menus and
// dialogs follow.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/i18n/locale.h"
#include "kivo/include/kivo/listeners.h"
#include "kivo/internal/platform/system.h"

namespace kivo {

// The shown locale, replaced as a whole.
struct shownLocaleRecord {
  std::string locale;
  std::vector<std::string> preferred;
  i18n::Region region;
};

// The locale and direction pages are told about: the payload of the page
// event "kivo:locale", sent to every page window when the locale changes
// and once to a window when it starts.
struct PageLocale {
  std::string locale;
  std::string dir;  // "ltr" or "rtl"
};
PageLocale pageLocale();
// {"locale":…,"dir":…}
std::string pageLocaleJSON(const PageLocale& p);
// Fired on the main thread with the new page locale when a system change
// changed the locale; the window side rebuilds the page scripts of every
// page window and sends the event.
listeners<void(const PageLocale&)>& pageLocaleListeners();
// The locale-changed and region-changed listeners.
listeners<void(const std::string&)>& localeChangedListeners();
listeners<void(const i18n::Region&)>& regionChangedListeners();

// The platform's dialog texts in the shown locale.
struct PlatformTexts {
  std::string ok, cancel, open, save, selectFolder, about;
};
PlatformTexts platformTexts();

std::shared_ptr<const shownLocaleRecord> shownLocale();
std::string currentLocale();
void updateLocale(bool fromSystem);
std::string resolveLocale(const std::string& override, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& app);
// The application's declared languages (none: the catalogues' or ["en"]).
void setAppLanguages(std::vector<std::string> langs);
std::vector<std::string> appLanguages();
std::vector<std::string> webLanguages(const std::string& locale,
                                      const std::vector<std::string>& preferred);
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags);
i18n::Region regionOf(const platform::Region& r, const std::vector<std::string>& preferred);
std::string regionLocale(std::string_view text);
// The region subtag that a tag states, or empty.
std::string regionCode(std::string_view tag);
bool appRightToLeft();
std::string loadLocale();
std::string savedLocale();
std::string readLocaleFile(const std::string& path);
// "locale" in the user-data directory; empty when the app has none.
std::string localeFilePath();
// One warning line per app language whose translation pack is not added.
std::vector<std::string> missingTranslations(const std::vector<std::string>& app);

// For tests: forgets the override, the shown locale and the app languages.
void resetLocaleForTesting();

}  // namespace kivo
