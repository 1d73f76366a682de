// Regional formats of a locale from its real data (ICU): the clock's hour
// cycle and the first day of the week.
#pragma once

#include <string>

namespace KivoHost {

// 12 or 24: the hour cycle of the locale's preferred time format ("j").
int LocaleHourCycle(const std::string& localeID);
// 0 for Sunday to 6 for Saturday.
int LocaleFirstWeekday(const std::string& localeID);

}  // namespace KivoHost
