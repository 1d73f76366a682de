// CLDR plural operands and the cardinal and ordinal plural rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kivo/base/result.h"

namespace kivo::i18n {

struct Operands {
  uint64_t I = 0;  // value of the integer digits
  int64_t V = 0;   // visible fraction digits
  int64_t W = 0;   // visible fraction digits without trailing zeros
  uint64_t F = 0;  // value of the visible fraction digits
  uint64_t T = 0;  // value of the fraction digits without trailing zeros
  int64_t C = 0;   // decimal exponent
  friend bool operator==(const Operands&, const Operands&) = default;
};

// 10^18: what digitsValue adds for a string of more than 18 significant
// digits, above the value of its last 18.
inline constexpr uint64_t kSizeMark = 1000000000000000000ull;

// The value of a digit string: leading zeros ignored; more than 18
// significant digits are worth their last 18 plus kSizeMark.
uint64_t digitsValue(std::string_view digits);

// "i18n: %q is not a decimal number" for anything else.
Result<Operands> parseOperands(std::string_view text);

enum Category { Zero = 0, One, Two, Few, Many, Other };
extern const char* const pluralNames[6];

int PluralCategory(std::string_view locale, const Operands& o);
int OrdinalCategory(std::string_view locale, const Operands& o);

// The category that a rule set of the compiled data gives (tests walk the
// data's own samples with it).
int ruleSetCategory(bool ordinal, int set, const Operands& o);

}  // namespace kivo::i18n
