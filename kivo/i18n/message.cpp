/*
 * Parses message patterns in the ICU style into a tree of nodes and formats that tree with named
 * arguments. In the Parser, message() and argument() call each other, because each case of a
 * plural or select holds a message of its own. For output a Formatter walks the tree, looks up
 * each argument, picks cases and appends to one string. Numbers travel as decimal text, so offsets
 * and rounding work digit by digit and written trailing zeros can still steer the plural choice.
 * One locale picks plural categories and another formats values; they differ when the caller asks
 * for it.
 */
#include "kivo/i18n/message.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/base/quote.h"
#include "kivo/i18n/locale.h"
#include "kivo/i18n/number.h"

namespace kivo::i18n {

const Error errNotNumber = Error::New("i18n: not a number");

// The offset counts bytes of the UTF-8 text, not characters.
std::string SyntaxError::text() const {
  return "i18n: " + Err + " at offset " + std::to_string(Offset) + " of " + Quote(Message);
}

namespace {

// Bounds the recursion of the parser, and with it that of the later walks over the tree. The
// outermost message is depth 0, so a case at depth 33 is refused.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxFractionDigits = 100;

// The code point at i (U+FFFD for a bad byte) and its length.
UChar32 codePoint(std::string_view s, size_t i, size_t* len) {
  int32_t at = static_cast<int32_t>(i);
  UChar32 c;
  // U8_NEXT moves on by at least one byte even on malformed input, so loops that add the length
  // make progress. It needs i to be below the size.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
  *len = static_cast<size_t>(at) - i;
  return c < 0 ? 0xFFFD : c;
}

bool isPatternSpace(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

// Braces, commas, quotes, "=", "#" and ":" have this property, so word() stops at them. Letters,
// digits and "_" do not.
bool isPatternSyntax(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_PATTERN_SYNTAX); }

std::string_view trimPatternSpace(std::string_view s) {
  while (!s.empty()) {
    size_t len;
    if (!isPatternSpace(codePoint(s, 0, &len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Step back over one UTF-8 character.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    size_t len;
    // The length check stops the trim when the last bytes are not one whole character: for a space
    // followed by a stray 0x80, the step back lands on the space, but its length of 1 does not
    // reach the end.
    if (!isPatternSpace(codePoint(s, i, &len)) || i + len != s.size()) break;
    s.remove_suffix(s.size() - i);
  }
  return s;
}

bool isCategory(std::string_view w) {
  for (const char* n : pluralNames)
    if (w == n) return true;
  return false;
}

// The shortest decimal form of a decimal text: no leading integer zeros, no
// trailing fraction zeros.
std::string canonicalDecimal(std::string_view t) {
  // Knows no sign, so callers pass unsigned text. "007.50" becomes "7.5", and "0.0" becomes "0".
  std::string_view ip = t, fp;
  if (size_t dot = t.find('.'); dot != std::string_view::npos) {
    ip = t.substr(0, dot);
    fp = t.substr(dot + 1);
  }
  while (!ip.empty() && ip.front() == '0') ip.remove_prefix(1);
  while (!fp.empty() && fp.back() == '0') fp.remove_suffix(1);
  std::string out = ip.empty() ? "0" : std::string(ip);
  if (!fp.empty()) out.append(".").append(fp);
  return out;
}

// Recursive-descent parser over one shared position. A method that returns false has recorded the
// error, and its callers return at once.
struct Parser {
  std::string_view s;
  size_t pos = 0;
  SyntaxError err;
  bool failed = false;

  // Only the first failure is kept. The result is false in each case, so callers can report and
  // return in one statement.
  bool fail(size_t at, std::string text) {
    if (!failed) {
      failed = true;
      err.Offset = at;
      err.Err = std::move(text);
    }
    return false;
  }

  void skipSpace() {
    while (pos < s.size()) {
      size_t len;
      if (!isPatternSpace(codePoint(s, pos, &len))) break;
      pos += len;
    }
  }

  // May return an empty view, which the callers turn into their own error.
  std::string_view word() {
    size_t start = pos;
    while (pos < s.size()) {
      size_t len;
      UChar32 c = codePoint(s, pos, &len);
      if (isPatternSpace(c) || isPatternSyntax(c)) break;
      pos += len;
    }
    return s.substr(start, pos - start);
  }

  // Reads a message up to an unconsumed "}" or the end of the text.
  bool message(int depth, bool hashSpecial, std::vector<node>& out) {
    if (depth > kMaxDepth) return fail(pos, "arguments nest too deep");
    std::string text;
    // Joins plain characters into one node and adds none for empty text. The clear() is needed
    // because a moved-from string has no specified content.
    auto flush = [&] {
      if (!text.empty()) out.push_back(node{kText, std::move(text), {}, 0, {}});
      text.clear();
    };
    while (pos < s.size()) {
      // Looking at single bytes is enough, as no byte of a multi-byte UTF-8 character equals an
      // ASCII sign.
      char c = s[pos];
      if (c == '{') {
        flush();
        ++pos;
        node n;
        if (!argument(depth, n)) return false;
        out.push_back(std::move(n));
      } else if (c == '}') {
        // The brace stays unread: argument() takes it as the end of a case, and parseMessage()
        // reports it as unmatched at the top level.
        break;
      } else if (c == '#' && hashSpecial) {
        // hashSpecial is set just for the direct text of a plural or selectordinal case. In a
        // select nested inside one, "#" is ordinary text.
        flush();
        ++pos;
        out.push_back(node{kNumberSign, {}, {}, 0, {}});
      } else if (c == '\'') {
        // An apostrophe quotes only before a special character: "it''s" gives "it's", "'{'" gives
        // "{", and "don't" stays as written.
        char next = pos + 1 < s.size() ? s[pos + 1] : 0;
        if (next == '\'') {
          text += '\'';
          pos += 2;
        } else if (next == '{' || next == '}' || (next == '#' && hashSpecial)) {
          ++pos;
          // Within quotes a doubled apostrophe stands for one. A quote left open runs to the end
          // of the text and is not an error.
          while (pos < s.size()) {
            if (s[pos] == '\'') {
              if (pos + 1 < s.size() && s[pos + 1] == '\'') {
                text += '\'';
                pos += 2;
                continue;
              }
              ++pos;
              break;
            }
            text += s[pos++];
          }
        } else {
          text += '\'';
          ++pos;
        }
      } else {
        text += c;
        ++pos;
      }
    }
    flush();
    return true;
  }

  // Takes the raw text up to the brace that closes the argument and leaves that brace unread.
  // Inner braces are balanced by level.
  bool style(std::string& out) {
    size_t start = pos;
    int level = 0;
    for (;;) {
      if (pos >= s.size()) return fail(pos, "unclosed style");
      char c = s[pos];
      if (c == '{') {
        ++level;
      } else if (c == '}') {
        if (level == 0) break;
        --level;
      } else if (c == '\'') {
        // Braces inside quotes do not count towards the level. The quotes themselves stay in the
        // style text.
        size_t close = s.find('\'', pos + 1);
        if (close == std::string_view::npos) return fail(pos, "unclosed quote in a style");
        pos = close;
      }
      ++pos;
    }
    out = std::string(trimPatternSpace(s.substr(start, pos - start)));
    return true;
  }

  bool argument(int depth, node& n) {
    skipSpace();
    size_t nameAt = pos;
    std::string name(word());
    if (name.empty()) return fail(pos, "an argument has no name");
    bool digits =
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    size_t len;
    UChar32 first = codePoint(name, 0, &len);
    // A name made of digits may not have a leading zero: "0" and "12" pass, "012" does not. Other
    // names start with a letter or "_".
    bool valid = digits ? (name.size() == 1 || name[0] != '0') : (first == '_' || u_isalpha(first));
    if (!valid) return fail(nameAt, Quote(name) + " is not an argument name");
    n.text = name;
    skipSpace();
    if (pos >= s.size()) return fail(pos, "unclosed argument {" + name);
    if (s[pos] == '}') {
      ++pos;
      n.kind = kArgument;
      return true;
    }
    if (s[pos] != ',') return fail(pos, "expected , or } after the argument name " + Quote(name));
    ++pos;
    skipSpace();
    size_t typeAt = pos;
    std::string type(word());
    skipSpace();
    if (type.empty()) return fail(typeAt, "the argument " + Quote(name) + " has no type");
    if (type == "number" || type == "date" || type == "time") {
      n.kind = type == "number" ? kNumber : type == "date" ? kDate : kTime;
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        size_t styleAt = pos;
        if (!style(n.style)) return false;
        // A comma promises a style, so "{n, number, }" fails while "{n, number}" is fine.
        if (n.style.empty())
          return fail(styleAt, "the " + type + " argument " + Quote(name) + " has an empty style");
      }
      if (pos >= s.size() || s[pos] != '}')
        return fail(pos, "unclosed argument {" + name + ", " + type);
      ++pos;
      return true;
    }
    // These two types share the =N keys, the offset, the plural category names and the special
    // "#". A select has none of them.
    bool choice = type == "plural" || type == "selectordinal";
    if (!choice && type != "select")
      return fail(typeAt, "unknown argument type " + Quote(type) +
                              " (want number, date, time, plural, selectordinal or select)");
    n.kind = type == "plural" ? kPlural : type == "selectordinal" ? kSelectOrdinal : kSelect;
    if (pos >= s.size() || s[pos] != ',') return fail(pos, "expected , after " + type);
    ++pos;
    skipSpace();
    // Compared as raw characters because word() would stop at the colon. No space is allowed
    // before it.
    if (choice && s.size() - pos >= 7 && s.substr(pos, 7) == "offset:") {
      pos += 7;
      skipSpace();
      size_t start = pos;
      int64_t v = 0;
      // Reads up to 16 digits so that one too many can be noticed below. The 15 that are allowed
      // fit easily in int64_t.
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 16)
        v = v * 10 + (s[pos++] - '0');
      if (pos == start || pos - start > 15) return fail(start, "offset: needs a number");
      n.offset = v;
    }
    for (;;) {
      skipSpace();
      if (pos >= s.size()) return fail(pos, "unclosed " + type + " argument " + Quote(name));
      if (s[pos] == '}') {
        ++pos;
        // Formatting falls back to "other" when no case fits, so a message without it is refused
        // here.
        bool other = std::any_of(n.cases.begin(), n.cases.end(),
                                 [](const msgCase& c) { return c.key == "other"; });
        if (!other)
          return fail(pos - 1, "the " + type + " argument " + Quote(name) + " has no other case");
        return true;
      }
      msgCase c;
      size_t keyAt = pos;
      if (choice && s[pos] == '=') {
        ++pos;
        size_t start = pos;
        while (pos < s.size() && ((s[pos] >= '0' && s[pos] <= '9') || s[pos] == '.')) ++pos;
        std::string num(s.substr(start, pos - start));
        auto ops = parseOperands(num);
        // The scan above takes digits and dots in any mix, so "5." and ".5" have to be turned away
        // here.
        if (num.empty() || !ops.ok() || num.front() == '.' || num.back() == '.')
          return fail(keyAt, "=" + num + " is not a number");
        // The key keeps the written spelling for the duplicate check and for Cases(), while
        // exactText is what choose() compares: "=1.0" is stored with "1".
        c.key = "=" + num;
        c.exact = *ops;
        c.exactText = canonicalDecimal(num);
      } else {
        std::string key(word());
        if (key.empty())
          return fail(keyAt, "expected a case of the " + type + " argument " + Quote(name));
        if (choice && !isCategory(key))
          return fail(keyAt,
                      Quote(key) + " is not a plural category (zero, one, two, few, many, other)");
        c.key = key;
      }
      for (const msgCase& o : n.cases)
        if (o.key == c.key)
          return fail(keyAt, "the " + type + " argument " + Quote(name) + " has the case " + c.key +
                                 " twice");
      skipSpace();
      if (pos >= s.size() || s[pos] != '{') return fail(pos, "expected { after the case " + c.key);
      ++pos;
      if (!message(depth + 1, choice, c.nodes)) return false;
      // message() succeeds either at a "}" or at the end of the text. Once the end is ruled out,
      // the next byte is the closing brace.
      if (pos >= s.size()) return fail(pos, "unclosed case " + c.key);
      ++pos;
      n.cases.push_back(std::move(c));
    }
  }
};

}  // namespace

// On failure the error goes to detail, if given, and its text into the result. On success detail
// is left untouched.
Result<std::shared_ptr<const Message>> parseMessage(std::string_view text, SyntaxError* detail) {
  Parser p;
  p.s = text;
  p.err.Message = std::string(text);
  auto m = std::make_shared<Message>();
  m->source = std::string(text);
  bool ok = p.message(0, false, m->nodes);
  // At the top level message() stops early only at a "}", so unread text means a brace that
  // nothing opened.
  if (ok && p.pos < text.size()) ok = p.fail(p.pos, "unmatched }");
  if (!ok) {
    if (detail) *detail = p.err;
    return Error::New(p.err.text());
  }
  // True for an empty message as well, whose constant text is then empty. Such messages can be
  // returned without walking the tree.
  m->constant =
      std::all_of(m->nodes.begin(), m->nodes.end(), [](const node& n) { return n.kind == kText; });
  if (m->constant)
    for (const node& n : m->nodes) m->constantText += n.text;
  return std::shared_ptr<const Message>(std::move(m));
}

// ---------------------------------------------------------------------------
// Values.

namespace {

template <class F>
std::string shortestFixed(F v) {
  // The shortest digits that read back as v (in v's own type: a float's
  // own digits, not its double's), then written out without an exponent.
  // Fixed notation would give the exact binary value of a large number
  // (1e23 as 99999999999999991611392) rather than its shortest digits.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (r.ec != std::errc()) return "0";
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out = "-";  // also for negative zero, which keeps its sign
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars does not accept a leading "+", so it is stepped over.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  // digits[0] is the units digit when exp is 0.
  const int n = static_cast<int>(digits.size());
  // The number is whole: 1500 arrives as "1.5e+03", so the digits "15" with exponent 3 get two
  // zeros.
  if (exp >= n - 1) {
    out += digits;
    out.append(static_cast<size_t>(exp - (n - 1)), '0');
  } else if (exp >= 0) {
    // The point falls among the digits: "125" with exponent 1 gives "12.5".
    out += digits.substr(0, static_cast<size_t>(exp + 1));
    out += '.';
    out += digits.substr(static_cast<size_t>(exp + 1));
  } else {
    // Below one: "25" with exponent -4 gets three zeros after the point, giving "0.00025".
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

// Takes an optional minus, digits, and a point only with digits on both sides. "+5", ".5", "5."
// and "1e3" are refused.
bool isDecimalText(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  size_t start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  if (i == start) return false;
  if (i == t.size()) return true;
  if (t[i] != '.') return false;
  size_t frac = ++i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return i > frac && i == t.size();
}

std::string_view trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// A value at or above kSizeMark carries the mark on top of its digits, so it is taken off before
// printing.
std::string unmark(uint64_t v) { return std::to_string(v >= kSizeMark ? v - kSizeMark : v); }

std::string formatTime(const TimeValue& t) {
  using namespace std::chrono;
  // The offset is added before splitting into date and time, so the fields show local time.
  sys_seconds local = t.time + seconds(t.offsetSeconds);
  // Rounding down rather than towards zero gives times before 1970 the right day and a time of day
  // that is not negative.
  auto days = floor<std::chrono::days>(local);
  year_month_day ymd{days};
  hh_mm_ss<seconds> hms{local - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  std::string out = buf;
  if (t.offsetSeconds == 0) return out + "Z";
  // The sign is taken off first, as division and remainder would carry it into both fields. -12600
  // seconds gives "-03:30".
  int off = t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offsetSeconds < 0 ? '-' : '+', off / 3600,
                off / 60 % 60);
  return out + buf;
}

// Callers try toNumber() first, so integers and finite floats do not get here. That is why the
// float branch knows just NaN and the infinities.
std::string defaultText(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "";
        else if constexpr (std::is_same_v<T, std::string>)
          return x;
        else if constexpr (std::is_same_v<T, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, Error>)
          return x.text();
        else if constexpr (std::is_same_v<T, Stringer>)
          return x.text ? x.text() : "";
        else if constexpr (std::is_same_v<T, OtherValue>)
          return x.text;
        else if constexpr (std::is_same_v<T, TimeValue>)
          return formatTime(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          if (std::isnan(x)) return "NaN";
          return x < 0 ? "-Inf" : "+Inf";
        } else
          return "";
      },
      v.rep());
}

}  // namespace

Result<std::pair<std::string, bool>> toNumber(const Value& v) {
  using R = Result<std::pair<std::string, bool>>;
  return std::visit(
      [](const auto& x) -> R {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
          return std::make_pair(std::to_string(x), false);
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          if (!std::isfinite(x)) return errNotNumber;
          return std::make_pair(shortestFixed(x), false);
        } else if constexpr (std::is_same_v<T, Operands>) {
          std::string s = unmark(x.I);
          if (x.V > 0) {
            std::string f = unmark(x.F);
            // F is an integer and has lost its leading zeros, which V restores: I 1, V 3 and F 5
            // give "1.005".
            if (f.size() < static_cast<size_t>(x.V))
              f.insert(0, static_cast<size_t>(x.V) - f.size(), '0');
            s += "." + f;
          }
          return std::make_pair(s, true);
        } else if constexpr (std::is_same_v<T, std::string>) {
          std::string_view t = trimSpace(x);
          if (!isDecimalText(t)) return errNotNumber;
          return std::make_pair(std::string(t), true);
        } else {
          return errNotNumber;
        }
      },
      v.rep());
}

namespace {

std::string valueString(const Value& v, std::string_view locale) {
  if (const auto* t = std::get_if<TimeValue>(&v.rep())) return formatTime(*t);
  // Strings leave before the number attempt, so the text "1.50" appears as given and not in the
  // locale's format.
  if (std::holds_alternative<std::string>(v.rep())) return std::get<std::string>(v.rep());
  if (auto n = toNumber(v); n.ok()) return formatNumber(locale, n->first, n->second, "");
  return defaultText(v);
}

// Uses the plain number text, not the locale's format, so a case key such as 1000 matches in each
// language.
std::string selectKey(const Value& v) {
  if (std::holds_alternative<std::string>(v.rep())) return std::get<std::string>(v.rep());
  if (auto n = toNumber(v); n.ok()) return n->first;
  return defaultText(v);
}

// a - b for digit strings with a >= b.
std::string subtractDigits(std::string a, const std::string& b) {
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    size_t ai = a.size() - 1 - i;
    // d lies between -10 and 9, so adding 10 before the remainder gives the right digit. The
    // result keeps the length of a: "100" less "1" is "099", and the caller strips the zero.
    int d = (a[ai] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    a[ai] = static_cast<char>('0' + (d + 10) % 10);
  }
  return a;
}

std::string addDigits(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  // The loop goes on while there is a carry, so "99" plus "1" grows to "100".
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
            (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    carry = d / 10;
    out.insert(out.begin(), static_cast<char>('0' + d % 10));
  }
  return out;
}

// Length decides first, which is right only for digits without leading zeros.
bool lessDigits(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string stripZeros(std::string s) {
  size_t z = s.find_first_not_of('0');
  s.erase(0, z == std::string::npos ? s.size() : z);
  return s.empty() ? "0" : s;
}

// Rounds half up to at most `places` fraction digits and drops trailing
// fraction zeros.
std::string roundText(std::string_view t, size_t places) {
  bool neg = !t.empty() && t.front() == '-';
  if (neg) t.remove_prefix(1);
  std::string in(t), frac;
  if (size_t dot = t.find('.'); dot != std::string_view::npos) {
    in = std::string(t.substr(0, dot));
    frac = std::string(t.substr(dot + 1));
  }
  if (frac.size() > places) {
    // The first dropped digit alone decides, so halves go away from zero for negative numbers too.
    bool up = frac[places] >= '5';
    frac.resize(places);
    if (up) {
      // Adding to both parts as one integer lets the carry cross the point: "1.9996" at 3 places
      // goes from "1999" to "2000" and ends as "2".
      std::string all = addDigits(in + frac, "1");
      if (all.size() < in.size() + frac.size())
        all.insert(0, in.size() + frac.size() - all.size(), '0');
      in = all.substr(0, all.size() - frac.size());
      frac = all.substr(all.size() - frac.size());
    }
  }
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string out = (neg ? "-" : "") + stripZeros(in);
  if (!frac.empty()) out += "." + frac;
  return out;
}

}  // namespace

// Subtracts on the digits, so no precision is lost, and keeps the number of fraction digits:
// "5.50" with offset 1 gives "4.50". Text that is not a decimal comes back unchanged.
std::string minusOffset(std::string_view text, int64_t offset) {
  if (offset == 0 || !isDecimalText(text)) return std::string(text);
  bool neg = text.front() == '-';
  if (neg) text.remove_prefix(1);
  std::string in(text), frac;
  if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    in = std::string(text.substr(0, dot));
    frac = std::string(text.substr(dot + 1));
  }
  std::string a = stripZeros(in + frac);
  // Both numbers are scaled to integers by the fraction length: "5.50" with offset 1 compares
  // "550" with "100".
  std::string b = std::to_string(offset < 0 ? -offset : offset) + std::string(frac.size(), '0');
  bool subtract = (offset > 0) != neg;  // |a| and b meet with opposite signs
  std::string mag;
  bool resultNeg = neg;
  if (!subtract) {
    // -3 with offset 1 adds the sizes and keeps the minus, giving -4.
    mag = addDigits(a, b);
  } else if (lessDigits(a, b)) {
    // The larger number has to come first in subtractDigits(), and the sign flips: 1 with offset 3
    // gives -2.
    mag = subtractDigits(b, a);
    resultNeg = !neg;
  } else {
    mag = subtractDigits(a, b);
  }
  mag = stripZeros(mag);
  // Restores zeros so that a digit stands before the point: "1.05" with offset 1 leaves "5",
  // padded to "005" and written "0.05".
  if (mag.size() <= frac.size()) mag.insert(0, frac.size() + 1 - mag.size(), '0');
  std::string out = mag.substr(0, mag.size() - frac.size());
  if (!frac.empty()) out += "." + mag.substr(mag.size() - frac.size());
  // A zero result loses its minus, so "-0" does not appear.
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  return (resultNeg && !zero ? "-" : "") + out;
}

// A style is either a "::" skeleton of tokens split at spaces, or one bare token. Unknown tokens
// have no effect.
std::string formatNumber(std::string_view locale, std::string_view text, bool exact,
                         std::string_view style) {
  NumberOptions o;
  bool fraction = false, shaped = false;
  auto token = [&](std::string_view t) {
    if (t == "integer" || t == "precision-integer") {
      o.Integer = o.HalfEven = shaped = true;
    } else if (t == "percent") {
      o.Percent = o.HalfEven = shaped = true;
    } else if (t == "group-off") {
      o.NoGrouping = true;
    } else if (t.substr(0, 9) == "currency/") {
      // No currency data in this system: the token has no effect.
    } else if (t.size() > 1 && t[0] == '.' &&
               t.find_first_not_of("0#", 1) == std::string_view::npos) {
      // The zeros are the digits that must be shown, and the whole length is the most allowed:
      // ".00##" gives 2 and 4.
      size_t zeros = static_cast<size_t>(std::count(t.begin() + 1, t.end(), '0'));
      o.MinFractionDigits = static_cast<int>(std::min(zeros, kMaxFractionDigits));
      o.MaxFractionDigits = static_cast<int>(std::min(t.size() - 1, kMaxFractionDigits));
      fraction = true;
    }
  };
  if (style.substr(0, 2) == "::") {
    std::string_view rest = style.substr(2);
    size_t i = 0;
    while (i < rest.size()) {
      size_t len;
      while (i < rest.size() && isPatternSpace(codePoint(rest, i, &len))) i += len;
      size_t start = i;
      while (i < rest.size() && !isPatternSpace(codePoint(rest, i, &len))) i += len;
      if (i > start) token(rest.substr(start, i - start));
    }
  } else if (!style.empty()) {
    token(style);
  }
  // Without a style that sets the digits, exact text shows as many fraction digits as it was
  // written with, so "1.50" keeps two. Turning off grouping does not change this.
  if (exact && !fraction && !shaped) {
    size_t dot = text.find('.');
    size_t digits = dot == std::string_view::npos ? 0 : text.size() - dot - 1;
    o.MinFractionDigits = o.MaxFractionDigits =
        static_cast<int>(std::min(digits, kMaxFractionDigits));
  }
  return NewNumberFormatter(locale, o)->formatDecimal(text);
}

// ---------------------------------------------------------------------------
// Formatting.

namespace {

// Order matters: a to z come first, then A to Z from index 26.
const char* const kAccented[52] = {"å", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "î", "ĵ", "ķ", "ļ", "ɱ",
                                   "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž",
                                   "Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Î", "Ĵ", "Ķ", "Ļ", "Ṁ",
                                   "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
const char* const kPadWords[20] = {"one",     "two",       "three",    "four",     "five",
                                   "six",     "seven",     "eight",    "nine",     "ten",
                                   "eleven",  "twelve",    "thirteen", "fourteen", "fifteen",
                                   "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};

enum class Pseudo { None, Accents, Bidi };

Pseudo pseudoFor(std::string_view locale) {
  // The pseudo-locales' region (XA, XB) has an x in any spelling of the
  // tag: without one, the tag needs no normalising to be told apart.
  if (locale.find_first_of("xX") == std::string_view::npos) return Pseudo::None;
  // Extensions are stripped so that a pseudo-locale tag carrying some is still recognised.
  std::string t = stripExtensions(Normalize(locale));
  if (t == "en-XA") return Pseudo::Accents;
  if (t == "ar-XB") return Pseudo::Bidi;
  return Pseudo::None;
}

// What "#" stands for inside a plural case: the number after the offset, or the raw value when it
// is not a number. A nested plural sets up its own, and a select passes it on.
struct Context {
  bool set = false;
  bool isNumber = false;
  std::string text;
  bool exact = false;
  const Value* value = nullptr;
};

// State for one formatting run. The arguments are held by reference and the locales as views, so
// they must outlive it, and wrap() may move the output away.
struct Formatter {
  std::string_view rules;
  std::string_view values;
  const Args& args;
  Pseudo pseudo;
  std::string out;
  size_t counted = 0;

  void text(std::string_view t) {
    if (pseudo == Pseudo::None) {
      out += t;
    } else if (pseudo == Pseudo::Accents) {
      size_t i = 0;
      while (i < t.size()) {
        size_t len;
        codePoint(t, i, &len);
        char c = t[i];
        if (len == 1 && c >= 'a' && c <= 'z')
          out += kAccented[c - 'a'];
        else if (len == 1 && c >= 'A' && c <= 'Z')
          out += kAccented[26 + c - 'A'];
        else
          out += t.substr(i, len);
        // Counts characters of literal text, letters or not, but no argument values. wrap() sizes
        // the padding from it.
        ++counted;
        i += len;
      }
    } else {
      size_t i = 0;
      while (i < t.size()) {
        size_t len;
        bool space = u_isUWhiteSpace(codePoint(t, i, &len));
        // The first character decides the kind of run, so the loop below takes at least that one
        // and moves forward.
        size_t start = i;
        while (i < t.size() && u_isUWhiteSpace(codePoint(t, i, &len)) == space) i += len;
        if (space) {
          out += t.substr(start, i - start);
        } else {
          // A right-to-left override reverses each word on its own, with marks at both ends.
          // Spaces stay outside the override.
          out += "\u200F\u202E";
          out += t.substr(start, i - start);
          out += "\u202C\u200F";
        }
      }
    }
  }

  // Values are not accented or reversed, so they stand out from literal text in pseudo output.
  void placeholder(std::string_view v) {
    if (pseudo == Pseudo::Bidi) {
      out += "\u200F";
      out += v;
      out += "\u200F";
    } else {
      out += v;
    }
  }

  std::string wrap() {
    if (pseudo != Pseudo::Accents) return std::move(out);
    std::string r = "[" + out;
    // Two fifths of the literal length, rounded up: 11 characters give 26 / 5 = 5. "one" and "two"
    // with their spaces make 4 and then 8, which ends the loop. No literal text means no padding.
    size_t pad = 0, target = (2 * counted + 4) / 5;
    for (size_t i = 0; pad < target; ++i) {
      const char* w = kPadWords[i % 20];
      r += " ";
      r += w;
      pad += std::strlen(w) + 1;
    }
    return r + "]";
  }

  const msgCase* find(const node& n, std::string_view key) {
    for (const msgCase& c : n.cases)
      if (c.key == key) return &c;
    return nullptr;
  }

  void walk(const std::vector<node>& nodes, const Context& ctx) {
    for (const node& n : nodes) {
      if (n.kind == kText) {
        text(n.text);
        continue;
      }
      if (n.kind == kNumberSign) {
        if (ctx.isNumber)
          placeholder(formatNumber(values, ctx.text, ctx.exact, ""));
        else if (ctx.value)
          placeholder(valueString(*ctx.value, values));
        continue;
      }
      auto it = args.find(n.text);
      if (it == args.end()) {
        // A missing argument shows as its name in braces, even where it would have picked a plural
        // or select case.
        out += "{" + n.text + "}";
        continue;
      }
      const Value& v = it->second;
      switch (n.kind) {
        case kArgument:
          placeholder(valueString(v, values));
          break;
        case kNumber:
          // A value that is not a number, such as a time, falls back to its default text and the
          // style is not used.
          if (auto num = toNumber(v); num.ok())
            placeholder(formatNumber(values, num->first, num->second, n.style));
          else
            placeholder(valueString(v, values));
          break;
        case kDate:
        case kTime:
          placeholder(valueString(v, values));
          break;
        case kPlural:
        case kSelectOrdinal:
          choose(n, v);
          break;
        case kSelect: {
          const msgCase* c = find(n, selectKey(v));
          if (!c) c = find(n, "other");
          if (c) walk(c->nodes, ctx);
          break;
        }
        default:
          break;
      }
    }
  }

  // Picks the case in two steps. An =N key is compared with the value before the offset, and if
  // none fits the category comes from the value after it. With offset 1 and value 3, "=3" wins if
  // present; otherwise 2 decides, and "#" shows 2 either way.
  void choose(const node& n, const Value& v) {
    Context ctx;
    ctx.set = true;
    auto num = toNumber(v);
    // No plural rule applies to such a value, so "other" is used and "#" shows the value itself.
    if (!num.ok()) {
      ctx.value = &v;
      if (const msgCase* c = find(n, "other")) walk(c->nodes, ctx);
      return;
    }
    const std::string& t = num->first;
    const msgCase* chosen = nullptr;
    // An =N key cannot have a sign, so a negative number goes straight to the categories.
    if (t.front() != '-') {
      std::string canon = canonicalDecimal(t);
      for (const msgCase& c : n.cases)
        if (c.key[0] == '=' && c.exactText == canon) {
          chosen = &c;
          break;
        }
    }
    ctx.isNumber = true;
    ctx.exact = num->second;
    ctx.text = minusOffset(t, n.offset);
    if (!chosen) {
      // Exact text keeps its trailing zeros because plural rules can see them: in English "1" is
      // one but "1.0" is other.
      auto ops = parseOperands(ctx.exact ? ctx.text : roundText(ctx.text, 3));
      int cat = Other;
      if (ops.ok())
        cat = n.kind == kPlural ? PluralCategory(rules, *ops) : OrdinalCategory(rules, *ops);
      // The category may have no case in this message, which is when "other" steps in.
      chosen = find(n, pluralNames[cat]);
      if (!chosen) chosen = find(n, "other");
    }
    if (chosen) walk(chosen->nodes, ctx);
  }
};

}  // namespace

namespace {

std::string formatAs(const Message& m, std::string_view display, Pseudo pseudo,
                     std::string_view rules, const i18n::Args& args) {
  // Pseudo-locales cannot take this short cut, since they change the literal text as well.
  if (m.constant && pseudo == Pseudo::None) return m.constantText;
  // A pseudo-locale formats its values by the rules locale, not by its own tag.
  Formatter f{rules, pseudo != Pseudo::None ? rules : display, args, pseudo, {}, 0};
  f.walk(m.nodes, Context{});
  return f.wrap();
}

}  // namespace

std::string Message::formatWith(std::string_view display, std::string_view rules,
                                const i18n::Args& args) const {
  return formatAs(*this, display, pseudoFor(display), rules, args);
}

std::string Message::Format(std::string_view locale, const i18n::Args& args) const {
  // Both pseudo-locales use English plural rules here, and so English number formats, even the
  // right-to-left one.
  Pseudo pseudo = pseudoFor(locale);
  return formatAs(*this, locale, pseudo, pseudo != Pseudo::None ? "en" : locale, args);
}

namespace {

// Lists each argument name once, in order of first appearance. The table is indexed by node kind,
// so its order has to follow that enumeration.
void collectArgs(const std::vector<node>& nodes, std::vector<Arg>& out) {
  static const char* kinds[] = {
      "", "", "", "number", "date", "time", "plural", "selectordinal", "select"};
  for (const node& n : nodes) {
    if (n.kind == kText || n.kind == kNumberSign) continue;
    // A plain "{n}" leaves the kind empty and a later typed use fills it in. After that the first
    // kind found stays.
    auto it = std::find_if(out.begin(), out.end(), [&](const Arg& a) { return a.Name == n.text; });
    if (it == out.end())
      out.push_back(Arg{n.text, kinds[n.kind]});
    else if (it->Kind.empty())
      it->Kind = kinds[n.kind];
    for (const msgCase& c : n.cases) collectArgs(c.nodes, out);
  }
}

void collectCases(const std::vector<node>& nodes, std::string_view name,
                  std::vector<std::string>& out) {
  for (const node& n : nodes) {
    // The kind test also keeps out literal text that happens to equal the name. It relies on the
    // plural and select kinds being numbered last.
    if (n.text == name && n.kind >= kPlural)
      for (const msgCase& c : n.cases)
        if (std::find(out.begin(), out.end(), c.key) == out.end()) out.push_back(c.key);
    for (const msgCase& c : n.cases) collectCases(c.nodes, name, out);
  }
}

}  // namespace

std::vector<Arg> Message::Args() const {
  std::vector<Arg> out;
  collectArgs(nodes, out);
  return out;
}

// Merges the keys of all plural and select arguments with this name, at any depth, without
// repeats. An unknown name gives an empty list.
std::vector<std::string> Message::Cases(std::string_view name) const {
  std::vector<std::string> out;
  collectCases(nodes, name, out);
  return out;
}

}  // namespace kivo::i18n
