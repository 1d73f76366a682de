/*
 * Reads and writes JSON on top of the nlohmann library, with stricter rules than its parser.
 * Reading first mends broken text, unless the strict entry point is used, then feeds parser events
 * to a handler that builds the tree and refuses duplicate keys and deep nesting. Writing walks a
 * tree recursively and appends to the caller's string, so a failure part way leaves the text
 * written so far. The json_detail functions move numbers into native types and report a value that
 * does not fit as an error. All UTF-8 decisions rest on one sequence check.
 */
#include "kivo/base/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "kivo/base/quote.h"

namespace kivo {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF are
// invalid).
size_t validSequence(std::string_view s, size_t i) {
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
  // miss every range test below.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
  // fit in one byte.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The length is tested first, so the continuation checks never read past the end of the text.
    if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    // For example, E0 9F BF would be U+07FF, which already fits in two bytes.
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    // ED A0 80 would be U+D800, the first surrogate.
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    // F4 90 80 80 would be U+110000.
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  // Reached by stray continuation bytes and by lead bytes that valid UTF-8 does not use.
  return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at s[i] (the backslash), or -1.
int escapeUnit(std::string_view s, size_t i) {
  // The length test comes first, so a caller may pass a position at or past the end, as mendInput
  // does when it looks for a second escape.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; k++) {
    int h = hexValue(s[k]);
    if (h < 0) return -1;
    // Four hex digits give at most 0xFFFF, so this cannot overflow; "00e9" gives 233.
    v = v * 16 + h;
  }
  return v;
}

// The input with invalid UTF-8 bytes and escaped lone surrogates replaced
// by U+FFFD. The parser below rejects both, and a page's JSON.stringify
// writes lone surrogates as escapes, so they must be mended first. Returns
// `in` itself when nothing needed mending.
std::string_view mendInput(std::string_view in, std::string& buf) {
  bool copying = false;
  size_t done = 0;  // bytes of `in` already accounted for in buf
  // Once copying has begun, `buf` holds the mended form of the first `done` bytes. Each call
  // copies the untouched stretch before `at`, adds the replacement and moves `done` past the bad
  // bytes. Calls must therefore come in rising order of position.
  auto replace = [&](size_t at, size_t len, std::string_view with) {
    if (!copying) {
      buf.reserve(in.size() + 16);
      copying = true;
    }
    buf.append(in.substr(done, at - done));
    buf.append(with);
    done = at + len;
  };
  bool inString = false;
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= 0x80) {
      size_t n = validSequence(in, i);
      if (n == 0) {
        replace(i, 1, kReplacement);
        // Only one byte is skipped, so a cut-off sequence such as E2 82 before a quote yields two
        // replacement characters.
        i++;
      } else {
        i += n;
      }
      continue;
    }
    if (c == '"') {
      // Escaped quotes are stepped over below together with their backslash, so a quote seen here
      // really opens or closes a string.
      inString = !inString;
      i++;
      continue;
    }
    if (inString && c == '\\' && i + 1 < in.size()) {
      if (in[i + 1] != 'u') {
        i += 2;
        continue;
      }
      int u = escapeUnit(in, i);
      if (u < 0) {
        i += 2;  // not an escape the parser accepts: let it report that
        continue;
      }
      if (u >= 0xD800 && u <= 0xDBFF) {
        // A missing or malformed second escape gives -1, which fails the range test and marks the
        // first one as lone.
        int low = escapeUnit(in, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 12;
          continue;
        }
        replace(i, 6, "\\ufffd");
        i += 6;
        continue;
      }
      // A low surrogate that belongs to a pair was skipped along with its high half, so one that
      // gets here stands alone.
      if (u >= 0xDC00 && u <= 0xDFFF) {
        replace(i, 6, "\\ufffd");
        i += 6;
        continue;
      }
      i += 6;
      continue;
    }
    i++;
  }
  if (!copying) return in;
  // Adds the tail after the last replacement.
  buf.append(in.substr(done));
  return buf;
}

// Builds the value while checking the rules the stock parser does not.
class ruleSax : public nlohmann::json_sax<JSON> {
 public:
  // The tree is built in place, so the root must outlive the handler. A handler method that
  // returns false makes the parser stop.
  explicit ruleSax(JSON& root) : root_(root) {}

  bool null() override { return place(nullptr); }
  bool boolean(bool v) override { return place(v); }
  bool number_integer(number_integer_t v) override { return place(v); }
  bool number_unsigned(number_unsigned_t v) override { return place(v); }
  bool number_float(number_float_t v, const string_t&) override {
    // An infinity or NaN in the tree could not be written back, since WriteJSONNumber refuses
    // both.
    if (!std::isfinite(v)) return fail("json: number out of range");
    return place(v);
  }
  bool string(string_t& v) override { return place(std::move(v)); }
  bool binary(binary_t&) override { return fail("json: unexpected binary value"); }

  bool start_object(std::size_t) override {
    JSON* at = placeContainer(JSON::value_t::object);
    if (!at) return false;
    stack_.push_back(at);
    return true;
  }
  bool key(string_t& k) override {
    JSON& obj = *stack_.back();
    // For a new key this inserts a null value, which the next value event overwrites through
    // `pending_`. For a key already there it changes nothing and reports so, which is how
    // duplicates are found.
    auto [it, inserted] = obj.get_ref<JSON::object_t&>().try_emplace(std::move(k));
    if (!inserted) return fail("json: duplicate key " + Quote(it->first));
    pending_ = &it->second;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    JSON* at = placeContainer(JSON::value_t::array);
    if (!at) return false;
    stack_.push_back(at);
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t pos, const std::string&,
                   const nlohmann::detail::exception&) override {
    return fail("json: syntax error at byte " + std::to_string(pos));
  }

  Error error;

 private:
  bool fail(std::string text) {
    // Keeps the first error, so a later report cannot hide the cause.
    if (!error) error = Error::New(std::move(text));
    return false;
  }

  // Finds where the next value goes: the root when no container is open, a new last element in an
  // array, or the member that key() has just prepared. It changes the tree or `pending_`, so it
  // must be called exactly once per value.
  JSON* slot() {
    if (stack_.empty()) return &root_;
    JSON& top = *stack_.back();
    if (top.is_array()) {
      auto& arr = top.get_ref<JSON::array_t&>();
      // Growing the array may move its earlier elements. That is harmless to `stack_`, because a
      // nested container is popped before its next sibling arrives, so no stored pointer leads to
      // a moved element.
      arr.emplace_back();
      return &arr.back();
    }
    JSON* at = pending_;
    pending_ = nullptr;
    return at;
  }

  template <class V>
  bool place(V&& v) {
    *slot() = JSON(std::forward<V>(v));
    return true;
  }

  JSON* placeContainer(JSON::value_t t) {
    // Tested before slot(), so a refused container leaves no empty element behind. The root
    // container is opened at size 0, which allows kJSONMaxDepth levels, the same number writeValue
    // accepts.
    if (static_cast<int>(stack_.size()) >= kJSONMaxDepth) {
      fail("json: nesting deeper than " + std::to_string(kJSONMaxDepth));
      return nullptr;
    }
    JSON* at = slot();
    *at = JSON(t);
    return at;
  }

  JSON& root_;
  // The open containers, innermost last. The pointers lead into the tree under `root_`.
  std::vector<JSON*> stack_;
  // The member waiting for its value; set by key() and cleared by slot().
  JSON* pending_ = nullptr;
};

// Appends s[from, to) with JSON escapes but without quotes. Plain bytes are not copied one by one:
// `run` marks the start of the stretch not yet written, which is flushed whenever an escape is
// needed and once at the end. UTF-8 is not checked here; WriteJSONString does that beforehand.
void writeEscaped(std::string& out, std::string_view s, size_t from, size_t to) {
  static const char* hex = "0123456789abcdef";
  size_t run = from;
  for (size_t i = from; i < to; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    char u[7];
    if (c == '"') {
      esc = "\\\"";
    } else if (c == '\\') {
      esc = "\\\\";
    } else if (c < 0x20) {
      switch (c) {
        case '\n':
          esc = "\\n";
          break;
        case '\r':
          esc = "\\r";
          break;
        case '\t':
          esc = "\\t";
          break;
        case '\b':
          esc = "\\b";
          break;
        case '\f':
          esc = "\\f";
          break;
        default:
          u[0] = '\\', u[1] = 'u', u[2] = '0', u[3] = '0', u[4] = hex[c >> 4], u[5] = hex[c & 15],
          u[6] = 0;
          esc = u;
      }
    } else if (c == 0xE2 && i + 2 < to && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 are legal in JSON strings, but older JavaScript treats them as line ends
      // inside string literals. Escaped, they cannot break a script that embeds the output.
      out.append(s.substr(run, i - run));
      out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      // Two steps here and one from the loop pass the three bytes of the character.
      i += 2;
      run = i + 1;
      continue;
    }
    if (esc) {
      out.append(s.substr(run, i - run));
      out.append(esc);
      run = i + 1;
    }
  }
  out.append(s.substr(run, to - run));
}

// `depth` is the number of containers around this value, 0 for the root. Scalars are therefore
// still allowed at the depth where another container is refused.
Error writeValue(std::string& out, const JSON& v, int depth) {
  switch (v.type()) {
    case JSON::value_t::null:
    case JSON::value_t::discarded:
      out += "null";
      return {};
    case JSON::value_t::boolean:
      out += v.get_ref<const JSON::boolean_t&>() ? "true" : "false";
      return {};
    case JSON::value_t::number_integer:
      WriteJSONNumber(out, static_cast<int64_t>(v.get_ref<const JSON::number_integer_t&>()));
      return {};
    case JSON::value_t::number_unsigned:
      WriteJSONNumber(out, static_cast<uint64_t>(v.get_ref<const JSON::number_unsigned_t&>()));
      return {};
    case JSON::value_t::number_float:
      return WriteJSONNumber(out, v.get_ref<const JSON::number_float_t&>());
    case JSON::value_t::string:
      return WriteJSONString(out, v.get_ref<const JSON::string_t&>());
    case JSON::value_t::binary:
      return Error::New("json: unsupported value: binary");
    case JSON::value_t::array: {
      if (depth >= kJSONMaxDepth)
        return Error::New("json: nesting deeper than " + std::to_string(kJSONMaxDepth));
      out += '[';
      bool first = true;
      for (const JSON& e : v.get_ref<const JSON::array_t&>()) {
        if (!first) out += ',';
        first = false;
        if (Error err = writeValue(out, e, depth + 1)) return err;
      }
      out += ']';
      return {};
    }
    case JSON::value_t::object: {
      if (depth >= kJSONMaxDepth)
        return Error::New("json: nesting deeper than " + std::to_string(kJSONMaxDepth));
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const JSON::object_t&>()) {
        if (!first) out += ',';
        first = false;
        // Keys go through the same writer as string values, so a key with invalid UTF-8 fails the
        // whole call.
        if (Error err = WriteJSONString(out, k)) return err;
        out += ':';
        if (Error err = writeValue(out, e, depth + 1)) return err;
      }
      out += '}';
      return {};
    }
  }
  return {};
}

template <class I>
Error storeChecked(I v, const JSON& src, void* out, int bits, bool is_signed,
                   std::string_view type) {
  // Range of the target as 128-bit integers, so every comparison is exact.
  __int128 lo = 0, hi = 0;
  if (is_signed) {
    // For 8 signed bits this gives -128 to 127.
    lo = -(static_cast<__int128>(1) << (bits - 1));
    hi = (static_cast<__int128>(1) << (bits - 1)) - 1;
  } else {
    // For 64 bits this is 2^64 - 1, which would not fit a signed 64-bit type. `lo` stays 0, so
    // negative values are refused.
    hi = (static_cast<__int128>(1) << bits) - 1;
  }
  __int128 x = static_cast<__int128>(v);
  // Returns before anything is stored, so the target keeps its old value on failure.
  if (x < lo || x > hi) return JSONTypeError(src, type);
  // `out` must point to an integer of exactly this width and signedness, as the pointer carries no
  // type of its own. The range check above makes the narrowing casts exact.
  switch (bits) {
    case 8:
      if (is_signed)
        *static_cast<int8_t*>(out) = static_cast<int8_t>(x);
      else
        *static_cast<uint8_t*>(out) = static_cast<uint8_t>(x);
      break;
    case 16:
      if (is_signed)
        *static_cast<int16_t*>(out) = static_cast<int16_t>(x);
      else
        *static_cast<uint16_t*>(out) = static_cast<uint16_t>(x);
      break;
    case 32:
      if (is_signed)
        *static_cast<int32_t*>(out) = static_cast<int32_t>(x);
      else
        *static_cast<uint32_t*>(out) = static_cast<uint32_t>(x);
      break;
    default:
      if (is_signed)
        *static_cast<int64_t*>(out) = static_cast<int64_t>(x);
      else
        *static_cast<uint64_t*>(out) = static_cast<uint64_t>(x);
  }
  return {};
}

// The stock parser's strict mode refuses invalid UTF-8 and lone surrogates
// by itself; ParseJSON mends them first.
Result<JSON> parseRules(std::string_view in) {
  JSON root;
  ruleSax sax(root);
  bool ok = JSON::sax_parse(in.begin(), in.end(), &sax, nlohmann::detail::input_format_t::json,
                            /*strict=*/true);
  // The handler's own message is preferred; the general one covers a parse that failed without
  // setting any.
  if (!ok || sax.error) {
    return sax.error ? sax.error : Error::New("json: syntax error");
  }
  return root;
}

}  // namespace

// `buf` is declared here because the mended view may point into it and has to stay valid until
// parsing is done.
Result<JSON> ParseJSON(std::string_view text) {
  std::string buf;
  return parseRules(mendInput(text, buf));
}

Result<JSON> ParseJSONStrictText(std::string_view text) { return parseRules(text); }

Error WriteJSON(std::string& out, const JSON& v) { return writeValue(out, v, 0); }

Result<std::string> DumpJSON(const JSON& v) {
  std::string out;
  // On failure the partial text is dropped with `out`; callers of WriteJSON have to deal with it
  // themselves.
  if (Error e = WriteJSON(out, v)) return e;
  return out;
}

Error WriteJSONString(std::string& out, std::string_view s) {
  // The whole string is checked before the opening quote is written, so a refused string adds
  // nothing to `out`.
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i++;
      continue;
    }
    size_t n = validSequence(s, i);
    if (n == 0) return Error::New("json: invalid UTF-8 in string");
    i += n;
  }
  out += '"';
  writeEscaped(out, s, 0, s.size());
  out += '"';
  return {};
}

Error WriteJSONNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    return Error::New(std::string("json: unsupported value: ") +
                      (std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf")));
  }
  // The shortest form of a double needs at most 24 characters. No terminator is written, so the
  // end is taken from `r.ptr`.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
  return {};
}

void WriteJSONNumber(std::string& out, int64_t v) {
  // The longest value, -2^63, takes 20 characters with its sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void WriteJSONNumber(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool IsValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = validSequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Replaces each invalid byte on its own, as mendInput does: "a", 0xFF, "b" becomes five bytes,
// with U+FFFD taking three. The result can thus be longer than the reserved size.
std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = validSequence(s, i);
    if (n == 0) {
      out.append(kReplacement);
      i++;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string JSONKind(const JSON& v) {
  switch (v.type()) {
    case JSON::value_t::null:
      return "null";
    case JSON::value_t::boolean:
      return "bool";
    case JSON::value_t::string:
      return "string";
    case JSON::value_t::array:
      return "array";
    case JSON::value_t::object:
      return "object";
    case JSON::value_t::number_integer:
    case JSON::value_t::number_unsigned:
    case JSON::value_t::number_float: {
      // Numbers carry their value, as in "number 300", so a range error shows what did not fit. A
      // failed write is ignored, which leaves just the word for NaN or an infinity.
      std::string s = "number ";
      (void)WriteJSON(s, v);
      return s;
    }
    default:
      return "value";
  }
}

Error JSONTypeError(const JSON& v, std::string_view type) {
  return Error::New("json: cannot decode " + JSONKind(v) + " into " + std::string(type));
}

namespace json_detail {

// Callers pass the value in the type it is held in, and `src` serves only for the error text.
// Signed and unsigned entries are separate because neither 64-bit type can hold all values of the
// other.
Error FromInt64(int64_t v, const JSON& src, void* out, int bits, bool is_signed,
                std::string_view type) {
  return storeChecked(v, src, out, bits, is_signed, type);
}

Error FromUint64(uint64_t v, const JSON& src, void* out, int bits, bool is_signed,
                 std::string_view type) {
  return storeChecked(v, src, out, bits, is_signed, type);
}

// Accepts 3.0 for an integer target but refuses 3.5. 1e30 is below 2^100, so it passes this test
// and is then refused by the range check.
Error FromDouble(double v, const JSON& src, void* out, int bits, bool is_signed,
                 std::string_view type) {
  // Only whole numbers well inside the 128-bit range reach the cast; the
  // range check of storeChecked then decides.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 0x1p100)
    return JSONTypeError(src, type);
  return storeChecked(static_cast<__int128>(v), src, out, bits, is_signed, type);
}

// Integers beyond 2^53 may be rounded to the nearest double without an error: 9007199254740993
// becomes 9007199254740992.
Error ToFloat(const JSON& v, double& out, bool single, std::string_view type) {
  double d = 0;
  // Unsigned before integer: nlohmann counts unsigned numbers as integers
  // too, and reading one as number_integer_t would take 2^64-1 for -1.
  if (v.is_number_float())
    d = v.get_ref<const JSON::number_float_t&>();
  else if (v.is_number_unsigned())
    d = static_cast<double>(v.get_ref<const JSON::number_unsigned_t&>());
  else if (v.is_number_integer())
    d = static_cast<double>(v.get_ref<const JSON::number_integer_t&>());
  else
    return JSONTypeError(v, type);
  // With `single` set, a finite value too large for a float, such as 1e39, is refused before `out`
  // is touched. Lost precision is not checked.
  if (single && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    return JSONTypeError(v, type);
  out = d;
  return {};
}

}  // namespace json_detail

}  // namespace kivo
