/*
 * Writes decimal text in the style of a locale, working on digit strings throughout so that long
 * numbers lose nothing to binary arithmetic. numbersOf builds a locale's symbols and parsed
 * patterns on first use and keeps them for the life of the process. A NumberFormatter points into
 * that data and settles its fraction limits once, after which formatDecimal rounds, groups and
 * adds the affixes. NewNumberFormatter hands out shared formatters from a cache guarded by a lock.
 */
#include "kivo/i18n/number.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "kivo/i18n/cldr_data.h"
#include "kivo/i18n/localedata.h"

namespace kivo::i18n {

namespace {

// On reaching this size the cache is emptied whole; formatters already handed out live on through
// their shared pointers.
constexpr size_t kFormatterCacheSize = 512;

bool isPatternChar(char c) { return c == '#' || c == '0' || c == ',' || c == '.' || c == '@'; }

// Resolves the quotes of an affix and puts in the locale's signs. An unquoted % becomes the
// locale's percent sign, a quoted one stays as it is, and a doubled apostrophe gives one.
std::string affix(std::string_view s, const numberSystem& sys) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') {
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (!quoted && c == '%')
      out += sys.percentSign;
    else if (!quoted && c == '-')
      out += sys.minus;
    else if (!quoted && c == '+')
      out += sys.plus;
    else
      out += c;
  }
  return out;
}

// Prefix, number, suffix of one part of a pattern.
void splitAffixes(std::string_view part, std::string_view* pre, std::string_view* num,
                  std::string_view* suf) {
  size_t first = std::string_view::npos, last = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < part.size(); ++i) {
    // A doubled apostrophe flips the flag twice and so leaves it unchanged.
    if (part[i] == '\'')
      quoted = !quoted;
    else if (!quoted && isPatternChar(part[i])) {
      if (first == std::string_view::npos) first = i;
      last = i;
    }
  }
  if (first == std::string_view::npos) {
    *pre = part;
    *num = {};
    *suf = {};
    return;
  }
  *pre = part.substr(0, first);
  *num = part.substr(first, last + 1 - first);
  *suf = part.substr(last + 1);
}

// Splits UTF-8 text into its characters.
std::vector<std::string> characters(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off at the end of the text yields just the bytes that are left.
    n = std::min(n, s.size() - i);
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys) {
  numberPattern p;
  std::string_view pos = pattern, neg;
  bool hasNeg = false;
  if (size_t semi = pattern.find(';'); semi != std::string_view::npos) {
    pos = pattern.substr(0, semi);
    neg = pattern.substr(semi + 1);
    hasNeg = true;
  }
  std::string_view pre, num, suf;
  splitAffixes(pos, &pre, &num, &suf);
  p.prefix = affix(pre, sys);
  p.suffix = affix(suf, sys);
  if (hasNeg) {
    std::string_view npre, nnum, nsuf;
    splitAffixes(neg, &npre, &nnum, &nsuf);
    p.negPrefix = affix(npre, sys);
    p.negSuffix = affix(nsuf, sys);
  } else {
    p.negPrefix = sys.minus + p.prefix;
    p.negSuffix = p.suffix;
  }
  std::string_view ip = num, fp;
  if (size_t dot = num.find('.'); dot != std::string_view::npos) {
    ip = num.substr(0, dot);
    fp = num.substr(dot + 1);
  }
  for (char c : fp)
    if (c == '0') ++p.minFrac;
  p.maxFrac = static_cast<int>(fp.size());
  size_t lastComma = ip.rfind(',');
  if (lastComma != std::string_view::npos) {
    // In #,##,##0 the commas are at 1 and 4 of 8 characters: primary is 8 - 4 - 1 = 3 and
    // secondary 4 - 1 - 1 = 2, which writes 12,34,567. With a single comma both sizes are the
    // same.
    p.primary = static_cast<int>(ip.size() - lastComma - 1);
    // For a comma at 0, lastComma - 1 would wrap round and the search would find that same comma
    // again.
    size_t prev = lastComma == 0 ? std::string_view::npos : ip.rfind(',', lastComma - 1);
    p.secondary =
        prev == std::string_view::npos ? p.primary : static_cast<int>(lastComma - prev - 1);
  }
  // Adjacent commas would give groups of no digits (and a division by zero
  // when the digits are written): the primary size then serves for all.
  if (p.secondary == 0) p.secondary = p.primary;
  for (char c : ip)
    if (c == '0') ++p.minInt;
  return p;
}

namespace {

// Reads one numbering system from the slots starting at base. The symbols must be filled in before
// the patterns are parsed, because affix copies them into the prefixes and suffixes.
numberSystem makeSystem(int locale, int base) {
  numberSystem s;
  auto slot = [&](int k) -> std::string {
    const std::string* v = slotValue(locale, base + k);
    return v ? *v : std::string();
  };
  std::string digits = slot(cldr::kDigits);
  auto chars = characters(digits);
  if (chars.size() != 10) {
    digits = "0123456789";
    chars = characters(digits);
  }
  for (int i = 0; i < 10; ++i) s.digits[i] = chars[i];
  s.latin = digits == "0123456789";
  s.decimalSep = slot(cldr::kDecimal);
  s.group = slot(cldr::kGroup);
  s.minus = slot(cldr::kMinus);
  s.plus = slot(cldr::kPlus);
  s.percentSign = slot(cldr::kPercentSign);
  s.exponential = slot(cldr::kExponential);
  s.infinity = slot(cldr::kInfinity);
  s.nan = slot(cldr::kNaN);
  const std::string* mg = slotValue(locale, cldr::kMinGrouping);
  s.minGrouping = 1;
  // At most two digits get through, so stoi can neither throw nor overflow; a 0 is raised to 1.
  if (mg && !mg->empty() && mg->size() < 3 &&
      std::all_of(mg->begin(), mg->end(), [](char c) { return c >= '0' && c <= '9'; }))
    s.minGrouping = std::max(1, std::stoi(*mg));
  s.decimal = parseNumberPattern(slot(cldr::kDecimalPattern), s);
  s.percent = parseNumberPattern(slot(cldr::kPercentPattern), s);
  return s;
}

struct LocaleNumbers {
  numberSystem def;
  std::optional<numberSystem> latin;
};

}  // namespace

// An index out of range falls back to locale 0. call_once lets one thread build an entry while
// others asking for it wait, and the arrays never change size, so the returned reference stays
// valid. Without a separate Latin system the default one is returned.
const numberSystem& numbersOf(int locale, bool latin) {
  static const size_t n = localeData().tags.size();
  static std::unique_ptr<std::once_flag[]> once(new std::once_flag[n]);
  static std::unique_ptr<LocaleNumbers[]> built(new LocaleNumbers[n]);
  if (locale < 0 || static_cast<size_t>(locale) >= n) locale = 0;
  std::call_once(once[locale], [&] {
    LocaleNumbers& ln = built[locale];
    ln.def = makeSystem(locale, 0);
    if (!ln.def.latin && slotValue(locale, cldr::kSystemSlots + cldr::kDigits))
      ln.latin = makeSystem(locale, cldr::kSystemSlots);
  });
  const LocaleNumbers& ln = built[locale];
  return latin && ln.latin ? *ln.latin : ln.def;
}

NumberFormatter::NumberFormatter(const LocaleKey& k, const NumberOptions& opts)
    : key(k), sys(&numbersOf(k.data, k.latn)), o(opts) {
  pat = o.Percent ? &sys->percent : &sys->decimal;
  min = std::max(0, o.MinFractionDigits);
  max = o.MaxFractionDigits;
  if (o.Integer) {
    min = max = 0;
  } else if (max < 1) {
    // A maximum of 0 or less means the pattern's own limit, so dropping the fraction altogether
    // takes the Integer option.
    max = pat->maxFrac;
  }
  if (max < min) max = min;
}

namespace {

// Adds one to a digit string with carries.
void increment(std::string& d) {
  for (size_t i = d.size(); i-- > 0;) {
    if (d[i] != '9') {
      ++d[i];
      return;
    }
    d[i] = '0';
  }
  d.insert(d.begin(), '1');
}

}  // namespace

// Expects plain decimal digits with an optional sign and point, not an exponent. The sign is set
// aside and returns through the negative affixes, even when the digits round to zero: -0.0004 at
// three decimals gives -0.
std::string NumberFormatter::formatDecimal(std::string_view text) const {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  std::string in, frac;
  if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    in = text.substr(0, dot);
    frac = text.substr(dot + 1);
  } else {
    in = text;
  }
  auto stripLeading = [](std::string& s) {
    size_t z = s.find_first_not_of('0');
    s.erase(0, z == std::string::npos ? s.size() : z);
    if (s.empty()) s = "0";
  };
  stripLeading(in);
  if (o.Percent) {
    // Multiplies by 100 by moving the point: 1.256 becomes 125 and 6, while 0.5 has one digit to
    // move and gets one zero, giving 50.
    size_t move = std::min<size_t>(2, frac.size());
    in += frac.substr(0, move);
    frac.erase(0, move);
    in.append(2 - move, '0');
    stripLeading(in);
  }
  if (frac.size() > static_cast<size_t>(max)) {
    char first = frac[max];
    bool up = first > '5';
    if (first == '5') {
      // A 5 is a tie only if nothing but zeros follows. With HalfEven and no decimals kept, 2.5
      // stays 2 and 3.5 becomes 4.
      bool onlyZeros = frac.find_first_not_of('0', max + 1) == std::string::npos;
      if (o.HalfEven && onlyZeros) {
        char last = max > 0 ? frac[max - 1] : in.back();
        up = (last - '0') % 2 == 1;
      } else {
        up = true;
      }
    }
    frac.resize(max);
    if (up) {
      // Joining both parts lets a carry cross the point: 9.996 at two decimals is 999, then 1000,
      // split from the right into 10 and 00.
      std::string all = in + frac;
      increment(all);
      in = all.substr(0, all.size() - frac.size());
      frac = all.substr(all.size() - frac.size());
    }
  }
  while (frac.size() > static_cast<size_t>(min) && frac.back() == '0') frac.pop_back();
  if (frac.size() < static_cast<size_t>(min)) frac.append(min - frac.size(), '0');

  std::string out = negative ? pat->negPrefix : pat->prefix;
  // writeInteger
  if (in.size() < static_cast<size_t>(pat->minInt)) in.insert(0, pat->minInt - in.size(), '0');
  auto writeDigits = [&](std::string_view d) {
    if (sys->latin) {
      out += d;
    } else {
      for (char c : d) out += sys->digits[c - '0'];
    }
  };
  int primary = pat->primary, secondary = pat->secondary;
  int n = static_cast<int>(in.size());
  // With a minimum grouping of 2 and groups of three, 1234 stays whole and 12345 is grouped.
  if (!o.NoGrouping && primary > 0 && secondary > 0 && n >= primary + sys->minGrouping) {
    // Sizes the leading group so that the rest divides evenly. For 7 digits with sizes 3 and 2 the
    // remainder is 0, so it takes a full 2: 12,34,567.
    int first = (n - primary) % secondary;
    if (first == 0) first = secondary;
    if (n <= primary) first = n;
    int at = 0;
    writeDigits(std::string_view(in).substr(0, first));
    at = first;
    while (at < n) {
      int size = n - at == primary ? primary : secondary;
      out += sys->group;
      writeDigits(std::string_view(in).substr(at, size));
      at += size;
    }
  } else {
    writeDigits(in);
  }
  if (!frac.empty()) {
    out += sys->decimalSep;
    writeDigits(frac);
  }
  out += negative ? pat->negSuffix : pat->suffix;
  return out;
}

std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale,
                                                          const NumberOptions& o) {
  static std::shared_mutex mu;
  static std::map<std::pair<std::string, NumberOptions>, std::shared_ptr<const NumberFormatter>>
      cache;
  auto key = std::make_pair(std::string(locale), o);
  {
    std::shared_lock lock(mu);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // Built without holding the lock, so two threads may make the same formatter at once. emplace
  // then keeps the first, and the later caller returns its own equal copy.
  auto f = std::make_shared<const NumberFormatter>(localeKey(locale), o);
  std::unique_lock lock(mu);
  if (cache.size() >= kFormatterCacheSize) cache.clear();
  cache.emplace(std::move(key), f);
  return f;
}

}  // namespace kivo::i18n
