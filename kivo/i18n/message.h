// Messages with named arguments, numbers, and plural, ordinal and select
// choices: the parser and the formatter.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/i18n/plural.h"

namespace kivo::i18n {

// A point in time and the offset of its time zone from UTC.
struct TimeValue {
  std::chrono::sys_seconds time;
  int offsetSeconds = 0;
};
// An object that renders itself as text.
struct Stringer {
  std::function<std::string()> text;
};
// Any other value, by its default text form.
struct OtherValue {
  std::string text;
};

class Value {
 public:
  using Rep = std::variant<std::monostate, std::string, bool, int64_t, uint64_t, float, double,
                           Operands, TimeValue, Error, Stringer, OtherValue>;
  Value() = default;
  Value(std::nullptr_t) {}                             // NOLINT: implicit by design
  Value(const char* s) : rep_(std::string(s)) {}       // NOLINT
  Value(std::string s) : rep_(std::move(s)) {}         // NOLINT
  Value(std::string_view s) : rep_(std::string(s)) {}  // NOLINT
  Value(bool b) : rep_(b) {}                           // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                          !std::is_same_v<T, char>,
                                      int> = 0>
  Value(T v) {  // NOLINT
    if constexpr (std::is_signed_v<T>)
      rep_ = static_cast<int64_t>(v);
    else
      rep_ = static_cast<uint64_t>(v);
  }
  Value(float v) : rep_(v) {}                  // NOLINT
  Value(double v) : rep_(v) {}                 // NOLINT
  Value(Operands v) : rep_(v) {}               // NOLINT
  Value(TimeValue v) : rep_(v) {}              // NOLINT
  Value(Error v) : rep_(std::move(v)) {}       // NOLINT
  Value(Stringer v) : rep_(std::move(v)) {}    // NOLINT
  Value(OtherValue v) : rep_(std::move(v)) {}  // NOLINT
  const Rep& rep() const { return rep_; }

 private:
  Rep rep_;
};

using Args = std::map<std::string, Value, std::less<>>;

enum nodeKind : uint8_t {
  kText = 0,
  kArgument = 1,
  kNumberSign = 2,
  kNumber = 3,
  kDate = 4,
  kTime = 5,
  kPlural = 6,
  kSelectOrdinal = 7,
  kSelect = 8,
};

struct msgCase;
struct node {
  nodeKind kind = kText;
  std::string text;
  std::string style;
  int64_t offset = 0;
  std::vector<msgCase> cases;
};
struct msgCase {
  std::string key;
  Operands exact;
  std::string exactText;  // the exact number in its shortest decimal form
  std::vector<node> nodes;
};

struct Arg {
  std::string Name;
  std::string Kind;
  friend bool operator==(const Arg&, const Arg&) = default;
};

struct SyntaxError {
  std::string Message;
  size_t Offset = 0;
  std::string Err;
  // "i18n: %s at offset %d of %q".
  std::string text() const;
};

class Message {
 public:
  // The locale is both display and rules locale ("en" rules for a
  // pseudo-locale).
  std::string Format(std::string_view locale, const i18n::Args& args) const;
  // Values follow display (or rules, for a pseudo-locale); plural cases
  // follow rules, the language the text was written in.
  std::string formatWith(std::string_view display, std::string_view rules,
                         const i18n::Args& args) const;
  const std::string& String() const { return source; }
  std::vector<Arg> Args() const;
  std::vector<std::string> Cases(std::string_view name) const;

  std::string source;
  std::vector<node> nodes;
  // Set when the message is text alone (no argument anywhere): its output,
  // the same for every locale but the pseudo-locales.
  bool constant = false;
  std::string constantText;
};

// Parses a message; on failure the error's text is SyntaxError::text(), and
// detail (when given) receives the parts.
Result<std::shared_ptr<const Message>> parseMessage(std::string_view text,
                                                    SyntaxError* detail = nullptr);

// "i18n: not a number".
extern const Error errNotNumber;

// The decimal text of a number value and whether it is exact; errNotNumber
// for anything else.
Result<std::pair<std::string, bool>> toNumber(const Value& v);

// A number for a locale with a message style ("", "integer", "::.00 group-off").
std::string formatNumber(std::string_view locale, std::string_view text, bool exact,
                         std::string_view style);

// value - offset on decimal text, keeping the fraction digits.
std::string minusOffset(std::string_view text, int64_t offset);

}  // namespace kivo::i18n
