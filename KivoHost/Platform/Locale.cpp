#include "KivoHost/Platform/Locale.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <memory>

namespace KivoHost {

namespace {
icu::Locale icuLocale(const std::string& id) {
  // The platform's identifiers ("en_US", "de_DE@calendar=gregorian") are
  // ICU's own form.
  return icu::Locale::createCanonical(id.c_str());
}
}  // namespace

int LocaleHourCycle(const std::string& localeID) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(
      icu::DateTimePatternGenerator::createInstance(icuLocale(localeID), status));
  if (U_FAILURE(status) || !gen) return 24;
  // The locale's own default cycle, which also covers formats marked with
  // "B" (flexible day periods) or "b" rather than "a".
  UDateFormatHourCycle c = gen->getDefaultHourCycle(status);
  if (U_FAILURE(status)) return 24;
  return (c == UDAT_HOUR_CYCLE_11 || c == UDAT_HOUR_CYCLE_12) ? 12 : 24;
}

int LocaleFirstWeekday(const std::string& localeID) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icuLocale(localeID), status));
  if (U_FAILURE(status) || !cal) return 0;
  UCalendarDaysOfWeek d = cal->getFirstDayOfWeek(status);
  if (U_FAILURE(status)) return 0;
  return static_cast<int>(d) - 1;  // UCAL_SUNDAY is 1
}

}  // namespace KivoHost
