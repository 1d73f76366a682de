// The compiled locale data (written by tools/cldr/gen.py into cldr_data.cpp).
#pragma once

#include <cstddef>

namespace kivo::i18n::cldr {

extern const char kVersion[];

// The number data, raw DEFLATE. Inflated it is, little-endian:
//   u16 n; n NUL-terminated tags (the root "" first, then ascending);
//   n × u16 parent index (the root's is 0);
//   u16 m; m NUL-terminated distinct values;
//   n × (u16 count; count × (u16 slot, u16 value)).
extern const size_t kLocaleCount;
extern const size_t kNumberDataSize;
extern const size_t kNumberDataDeflatedSize;
extern const unsigned char kNumberDataDeflated[];

// Slots of one locale. Every locale has kSlotCount of them; only the number
// slots below are filled.
enum Slot : int {
  kDigits = 0,
  kDecimal,
  kGroup,
  kMinus,
  kPlus,
  kPercentSign,
  kExponential,
  kInfinity,
  kNaN,
  kDecimalPattern,
  kPercentPattern,
  kSystemSlots,  // the Latin system's slots follow at this offset
  kMinGrouping = 2 * kSystemSlots,
  kSlotCount = 276,
};

struct StringPair {
  const char* key;
  const char* value;
};
struct HourEntry {
  const char* key;
  char letter;
};
struct WeekEntry {
  const char* region;
  unsigned char data;  // low four bits: first day of the week, 0 = Sunday
};
// Conditions (nullptr: the category is not used; "" always holds) and the
// data's own samples, indexed zero, one, two, few, many, other.
struct RuleSet {
  const char* rules[6];
  const char* samples[6];
};
struct RuleLocale {
  const char* tag;
  int set;
};

// Sorted by key.
extern const StringPair kParents[];
extern const size_t kParentCount;
extern const HourEntry kHours[];
extern const size_t kHourCount;
// "001" first, then sorted.
extern const WeekEntry kWeeks[];
extern const size_t kWeekCount;
extern const RuleSet kCardinalSets[];
extern const size_t kCardinalSetCount;
extern const RuleLocale kCardinalLocales[];  // sorted by tag
extern const size_t kCardinalLocaleCount;
extern const RuleSet kOrdinalSets[];
extern const size_t kOrdinalSetCount;
extern const RuleLocale kOrdinalLocales[];
extern const size_t kOrdinalLocaleCount;

}  // namespace kivo::i18n::cldr
