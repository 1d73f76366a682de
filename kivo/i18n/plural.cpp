/*
 * Turns decimal text into plural operands and finds the category that a locale's rules give for
 * them. A locale is first resolved to the index of a rule set, then the rules of that set are
 * tried in category order, with Other as the fallback. The rule texts are parsed once into static
 * tables that later calls only read. Cardinal and ordinal lookups share this path and differ only
 * in the tables they use.
 */
#include "kivo/i18n/plural.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "kivo/base/quote.h"
#include "kivo/i18n/cldr_data.h"
#include "kivo/i18n/locale.h"

namespace kivo::i18n {

// Indexed by Category, so the order must match the enum.
const char* const pluralNames[6] = {"zero", "one", "two", "few", "many", "other"};

// Expects digits only; an empty string gives 0.
uint64_t digitsValue(std::string_view d) {
  while (!d.empty() && d.front() == '0') d.remove_prefix(1);
  // Eighteen digits stay below 10^18, so even with kSizeMark added the sum fits 64 bits. The mark
  // is a multiple of every power of ten up to 10^18, so a remainder such as v % 100 stays exact,
  // and a huge round number like 10^20 does not look like zero.
  bool big = d.size() > 18;
  if (big) d = d.substr(d.size() - 18);
  uint64_t v = 0;
  for (char c : d) v = v * 10 + static_cast<uint64_t>(c - '0');
  return big ? v + kSizeMark : v;
}

namespace {

// True for an empty string as well; callers that need a digit must check for that themselves.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

Result<Operands> parseOperands(std::string_view text) {
  auto fail = [&] { return Error::New("i18n: " + Quote(text) + " is not a decimal number"); };
  std::string_view s = text;
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  // Operands ignore the sign. One "-" and then one "+" are dropped, in that order, so "-+007" is
  // accepted while "+-7" fails the digit check below.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t exp = 0;
  if (size_t e = s.find_first_of("ceCE"); e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    // At most three digits are read, so exp cannot overflow, and the limit of 100 bounds the zeros
    // appended further down. A negative exponent fails because "-" is not a digit.
    if (x.empty() || x.size() > 3 || !allDigits(x)) return fail();
    for (char c : x) exp = exp * 10 + (c - '0');
    if (exp > 100) return fail();
    s = s.substr(0, e);
  }
  std::string_view ip = s, fp;
  size_t dot = s.find('.');
  if (dot != std::string_view::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
    // A point needs a digit after it but not before it: ".5" is valid, "1." is not.
    if (fp.empty()) return fail();
  } else if (ip.empty()) {
    return fail();
  }
  // The split was at the first point, so a second one is left in fp and is refused here.
  if (!allDigits(ip) || !allDigits(fp)) return fail();
  std::string in(ip), frac(fp);
  if (exp > 0) {
    // Shifts the point right by exp places, with zeros once the fraction runs out: "1.2345c2"
    // becomes 123 and "45", "1.2e3" becomes 1200 with no fraction.
    size_t move = std::min<size_t>(static_cast<size_t>(exp), frac.size());
    in += frac.substr(0, move);
    frac.erase(0, move);
    in.append(static_cast<size_t>(exp) - move, '0');
  }
  Operands o;
  o.I = digitsValue(in);
  o.V = static_cast<int64_t>(frac.size());
  o.F = digitsValue(frac);
  std::string_view t = frac;
  while (!t.empty() && t.back() == '0') t.remove_suffix(1);
  o.W = static_cast<int64_t>(t.size());
  o.T = digitsValue(t);
  o.C = exp;
  return o;
}

namespace {

// One relation of a rule: operand [% mod] (= | !=) ranges.
struct Relation {
  char operand = 'n';
  // 0 means that the operand is compared without a modulus.
  uint64_t mod = 0;
  bool negate = false;
  // Both ends are inclusive; a single value is stored as a range from itself to itself.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
};
using AndCondition = std::vector<Relation>;
using Condition = std::vector<AndCondition>;  // or of ands; empty holds always

// Recursive descent over one rule text, where "and" binds tighter than "or". Errors do not stop it
// at once: they set bad, which is never cleared, so the result counts only if bad is still false
// at the end.
struct RuleParser {
  std::string_view s;
  size_t pos = 0;
  bool bad = false;
  void space() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // Moves pos only on a match, so alternatives can be tried one after another.
  bool word(std::string_view w) {
    space();
    if (s.substr(pos, w.size()) != w) return false;
    pos += w.size();
    return true;
  }
  uint64_t number() {
    space();
    size_t start = pos;
    uint64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') v = v * 10 + (s[pos++] - '0');
    if (pos == start) bad = true;
    return v;
  }
  Relation relation() {
    Relation r;
    space();
    if (pos >= s.size() || std::string_view("nivwftce").find(s[pos]) == std::string_view::npos) {
      bad = true;
      return r;
    }
    r.operand = s[pos++];
    if (word("%")) r.mod = number();
    if (word("!=")) {
      r.negate = true;
    } else if (!word("=")) {
      bad = true;
      return r;
    }
    // "2..4, 7" gives the ranges (2, 4) and (7, 7).
    do {
      uint64_t a = number();
      uint64_t b = a;
      if (word("..")) b = number();
      r.ranges.emplace_back(a, b);
    } while (!bad && word(","));
    return r;
  }
  Condition condition() {
    Condition c;
    space();
    if (pos >= s.size()) return c;
    do {
      AndCondition a;
      do a.push_back(relation());
      while (!bad && word("and"));
      c.push_back(std::move(a));
    } while (!bad && word("or"));
    space();
    // Text left over after the last relation makes the whole rule bad.
    if (pos != s.size()) bad = true;
    return c;
  }
};

bool holds(const Relation& r, const Operands& o) {
  uint64_t v = 0;
  bool integral = true;
  switch (r.operand) {
    case 'n':
      v = o.I;
      // A nonzero fraction lies in no integer range, so for 1.5 "n = 1" fails and "n != 1" holds.
      // 1.0 has F = 0 and still counts as 1.
      integral = o.F == 0;
      break;
    case 'i':
      v = o.I;
      break;
    case 'v':
      v = static_cast<uint64_t>(o.V);
      break;
    case 'w':
      v = static_cast<uint64_t>(o.W);
      break;
    case 'f':
      v = o.F;
      break;
    case 't':
      v = o.T;
      break;
    case 'c':
    case 'e':
      v = static_cast<uint64_t>(o.C);
      break;
  }
  if (r.mod) v %= r.mod;
  bool in = false;
  if (integral)
    for (auto [a, b] : r.ranges)
      if (v >= a && v <= b) in = true;
  return in != r.negate;
}

bool holds(const Condition& c, const Operands& o) {
  if (c.empty()) return true;
  for (const auto& a : c) {
    bool all = true;
    for (const auto& r : a)
      if (!holds(r, o)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

struct CompiledSet {
  // Tells a category without a usable rule from one whose condition is empty, since an empty
  // condition always holds.
  bool used[6] = {};
  Condition rules[6];
};

const std::vector<CompiledSet>& compiled(bool ordinal) {
  auto make = [](const cldr::RuleSet* sets, size_t n) {
    std::vector<CompiledSet> out(n);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 6; ++c) {
        if (!sets[i].rules[c]) continue;
        RuleParser p{sets[i].rules[c]};
        Condition cond = p.condition();
        // A rule that does not parse never holds; the data's own tests
        // (every sample of every set) catch that case.
        if (p.bad) continue;
        out[i].used[c] = true;
        out[i].rules[c] = std::move(cond);
      }
    return out;
  };
  // The first call builds both tables, whichever is asked for. Initialization of function statics
  // is thread-safe, and the references returned stay valid.
  static const std::vector<CompiledSet> card = make(cldr::kCardinalSets, cldr::kCardinalSetCount);
  static const std::vector<CompiledSet> ord = make(cldr::kOrdinalSets, cldr::kOrdinalSetCount);
  return ordinal ? ord : card;
}

int setOf(bool ordinal, std::string_view locale) {
  const cldr::RuleLocale* begin = ordinal ? cldr::kOrdinalLocales : cldr::kCardinalLocales;
  const cldr::RuleLocale* end =
      begin + (ordinal ? cldr::kOrdinalLocaleCount : cldr::kCardinalLocaleCount);
  std::string tag = stripExtensions(Normalize(locale));
  while (!tag.empty()) {
    // The binary search needs the locale table sorted by tag in byte order.
    const cldr::RuleLocale* it =
        std::lower_bound(begin, end, tag, [](const cldr::RuleLocale& e, const std::string& k) {
          return std::string_view(e.tag) < k;
        });
    if (it != end && it->tag == tag) return it->set;
    // Drops the last subtag and tries again, so a regional entry wins over its language: "pt-PT"
    // is looked up before "pt".
    size_t dash = tag.rfind('-');
    if (dash == std::string::npos) break;
    tag.resize(dash);
  }
  return -1;
}

}  // namespace

int ruleSetCategory(bool ordinal, int set, const Operands& o) {
  const auto& sets = compiled(ordinal);
  // Also takes the -1 that setOf returns for an unknown locale.
  if (set < 0 || static_cast<size_t>(set) >= sets.size()) return Other;
  const CompiledSet& cs = sets[set];
  // The first rule that holds wins. Other is not tested, as it is the answer when nothing else
  // matches.
  for (int c = Zero; c < Other; ++c)
    if (cs.used[c] && holds(cs.rules[c], o)) return c;
  return Other;
}

int PluralCategory(std::string_view locale, const Operands& o) {
  return ruleSetCategory(false, setOf(false, locale), o);
}

int OrdinalCategory(std::string_view locale, const Operands& o) {
  return ruleSetCategory(true, setOf(true, locale), o);
}

}  // namespace kivo::i18n
