// The core's JSON rules, over the nlohmann-json value model.
//
// Every JSON text the core reads from a page or writes to one goes through
// here, so that the rules hold everywhere:
//   - an object that repeats a key is an error (checked while parsing, before
//     the second value could overwrite the first);
//   - bytes that are not valid UTF-8, and escaped lone surrogates, are read
//     as U+FFFD, one replacement per invalid byte;
//   - nesting deeper than kJSONMaxDepth is an error, on reading and writing;
//   - numbers that do not fit a double (1e400) are an error on reading;
//   - on writing, U+2028 and U+2029 are always escaped (the text is spliced
//     into script source), "<", ">" and "&" are written as they are, text
//     that is not valid UTF-8 and non-finite numbers are errors;
//   - conversions to integers are exact: 2.7 or 1e300 into an integer is an
//     error, never a truncation.
//
// Error texts begin with "json: " and never contain the text being parsed,
// so they can be logged as they are.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo {

using JSON = nlohmann::json;

// Deep enough for any real message, shallow enough that the recursive
// writer and the value's destructor stay far from the stack's end.
inline constexpr int kJSONMaxDepth = 512;

// Parses one JSON text (surrounding white space allowed, nothing else).
Result<JSON> ParseJSON(std::string_view text);
// ParseJSON, except that bytes that are not valid UTF-8 and escaped lone
// surrogates are errors rather than U+FFFD (for a decoder that refuses
// such text outright).
Result<JSON> ParseJSONStrictText(std::string_view text);

// Appends the JSON text of v.
Error WriteJSON(std::string& out, const JSON& v);
// The JSON text of v.
Result<std::string> DumpJSON(const JSON& v);

// Appends s as a JSON string (quotes included); fails for invalid UTF-8.
Error WriteJSONString(std::string& out, std::string_view s);
// Appends a number in its shortest round-trip form; fails for NaN and
// infinities.
Error WriteJSONNumber(std::string& out, double v);
void WriteJSONNumber(std::string& out, int64_t v);
void WriteJSONNumber(std::string& out, uint64_t v);

// Replaces every byte that is not part of valid UTF-8 with U+FFFD.
std::string ToValidUTF8(std::string_view s);
bool IsValidUTF8(std::string_view s);

// What a value is, for error texts: "null", "bool", "string", "array",
// "object" or "number " followed by the number.
std::string JSONKind(const JSON& v);

// "json: cannot decode <kind> into <type>".
Error JSONTypeError(const JSON& v, std::string_view type);

// Exact numeric conversions. An integer target accepts integers in range
// and doubles that are whole numbers in range; a float target accepts any
// number within its range.
template <class T>
Error JSONToNumber(const JSON& v, T& out, std::string_view type_name);

namespace json_detail {
Error FromInt64(int64_t v, const JSON& src, void* out, int bits, bool is_signed,
                std::string_view type);
Error FromUint64(uint64_t v, const JSON& src, void* out, int bits, bool is_signed,
                 std::string_view type);
Error FromDouble(double v, const JSON& src, void* out, int bits, bool is_signed,
                 std::string_view type);
Error ToFloat(const JSON& v, double& out, bool single, std::string_view type);
}  // namespace json_detail

template <class T>
Error JSONToNumber(const JSON& v, T& out, std::string_view type_name) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  if constexpr (std::is_floating_point_v<T>) {
    double d = 0;
    Error e = json_detail::ToFloat(v, d, sizeof(T) < sizeof(double), type_name);
    if (e) return e;
    out = static_cast<T>(d);
    return {};
  } else {
    constexpr int bits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
    constexpr bool sig = std::is_signed_v<T>;
    if (v.is_number_unsigned())
      return json_detail::FromUint64(v.get_ref<const JSON::number_unsigned_t&>(), v, &out, bits,
                                     sig, type_name);
    if (v.is_number_integer())
      return json_detail::FromInt64(v.get_ref<const JSON::number_integer_t&>(), v, &out, bits, sig,
                                    type_name);
    if (v.is_number_float())
      return json_detail::FromDouble(v.get_ref<const JSON::number_float_t&>(), v, &out, bits, sig,
                                     type_name);
    return JSONTypeError(v, type_name);
  }
}

}  // namespace kivo
