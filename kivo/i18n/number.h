// Decimal formatting with the built-in number data: works on decimal text,
// so every digit given is kept exactly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kivo/i18n/locale.h"

namespace kivo::i18n {

struct NumberOptions {
  bool Percent = false;
  bool Integer = false;
  int MinFractionDigits = 0;
  int MaxFractionDigits = 0;
  int MinIntegerDigits = 0;
  bool NoGrouping = false;
  bool HalfEven = false;
  int SignDisplay = 0;
  std::optional<std::string> Notation;
  struct CurrencyCode {
    std::string Code;
    std::optional<std::string> Link;
    friend auto operator<=>(const CurrencyCode&, const CurrencyCode&) = default;
  } Currency;
  std::optional<std::string> CurrencyDisplay;
  bool Accounting = false;
  friend auto operator<=>(const NumberOptions&, const NumberOptions&) = default;
};

struct numberPattern {
  std::string prefix, suffix, negPrefix, negSuffix;
  int primary = 0, secondary = 0;
  int minInt = 0, minFrac = 0, maxFrac = 0;
};

struct numberSystem {
  std::string digits[10];
  bool latin = true;
  std::string decimalSep, group, minus, plus, percentSign, exponential, infinity, nan;
  int minGrouping = 1;
  numberPattern decimal, percent;
};

// Parses a CLDR pattern with the system's symbols.
numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys);

// The default (latin false) or Latin number system of a locale of the data.
const numberSystem& numbersOf(int locale, bool latin);

class NumberFormatter {
 public:
  NumberFormatter(const LocaleKey& key, const NumberOptions& o);
  // text: an optional sign, digits, optionally "." and digits.
  std::string formatDecimal(std::string_view text) const;
  const numberSystem& system() const { return *sys; }

  LocaleKey key;
  const numberSystem* sys;
  const numberPattern* pat;
  NumberOptions o;
  int min = 0, max = 0;
};

// Cached per locale text and options; never null.
std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale,
                                                          const NumberOptions& o);

}  // namespace kivo::i18n
