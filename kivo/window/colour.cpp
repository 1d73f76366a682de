// Colour texts of window options, SetBackgroundColor and page theme colours.
#include <cmath>
#include <cstdlib>
#include <string>

#include "kivo/base/quote.h"
#include "kivo/window/page_internal.h"

namespace kivo {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Only ASCII letters are lowered, without regard to the locale; other bytes pass unchanged. The
// parsers below compare with lower-case text only, so they rely on this having run.
std::string trimLower(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) b++;
  while (e > b && isBlank(s[e - 1])) e--;
  std::string out(s.substr(b, e - b));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Error invalid(std::string_view quoted) {
  return Error::New("kivo: invalid color " + Quote(quoted));
}

// Takes lower-case digits only, as its input has been through trimLower.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A plain decimal number: strtod alone would also take "inf", "nan" and
// hexadecimal floats.
std::optional<double> decimal(std::string_view s) {
  if (s.empty() || s.size() > 64) return std::nullopt;
  bool digit = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '+' && c != '-' && c != '.' && c != 'e') {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  // strtod needs a terminating NUL, which a view into a longer text does not have.
  std::string buf(s);
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1-2" ends early and is refused. "1e999"
  // overflows to infinity and is refused too.
  if (end != buf.c_str() + buf.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

uint8_t channel(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return static_cast<uint8_t>(std::round(v));  // half away from zero
}

// Builds the colour as one number, red in the top byte. Short forms push each digit twice, and
// forms without alpha get ff at the end: "f80" becomes 0xff8800 and then 0xff8800ff. Other lengths
// are refused.
std::optional<Color> parseHex(std::string_view digits) {
  size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : digits) {
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
    if (n <= 4) v = v << 4 | static_cast<uint32_t>(d);
  }
  if (n == 3 || n == 6) v = v << 8 | 0xff;
  return Color{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::optional<Color> parseRGB(std::string_view s) {
  size_t open = s.find('(');
  size_t close = s.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  std::string_view name = s.substr(0, open);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  if (name != "rgb" && name != "rgba") return std::nullopt;
  for (char c : s.substr(close + 1)) {
    if (!isBlank(c)) return std::nullopt;
  }
  std::vector<std::string_view> fields;
  std::string_view inner = s.substr(open + 1, close - open - 1);
  size_t start = 0;
  // Runs one step past the end so that the last field is closed as well. Commas, slashes and
  // blanks separate alike and a run of them makes no empty field: "1, 2 3/0.5" gives four fields.
  for (size_t i = 0; i <= inner.size(); i++) {
    if (i == inner.size() || inner[i] == ',' || inner[i] == '/' || isBlank(inner[i])) {
      if (i > start) fields.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
  uint8_t out[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < fields.size(); i++) {
    std::string_view f = fields[i];
    bool percent = !f.empty() && f.back() == '%';
    if (percent) f.remove_suffix(1);
    auto v = decimal(f);
    if (!v) return std::nullopt;
    double x = *v;
    // A percentage means a share of 255 in any field; a bare number is taken as it is for a colour
    // but as 0 to 1 for alpha. Both "50%" and an alpha of "0.5" give 127.5, which channel rounds
    // to 128.
    if (percent) {
      x = x / 100 * 255;
    } else if (i == 3) {
      x *= 255;
    }
    out[i] = channel(x);
  }
  return Color{out[0], out[1], out[2], out[3]};
}

}  // namespace

Result<Color> parseColor(std::string_view text) {
  std::string s = trimLower(text);
  if (s == "transparent") return Color{0, 0, 0, 0};
  std::optional<Color> c;
  if (!s.empty() && s[0] == '#') {
    c = parseHex(std::string_view(s).substr(1));
  } else if (s.starts_with("rgb")) {
    c = parseRGB(s);
  }
  if (!c) return invalid(s);
  return *c;
}

// A single colour serves for both light and dark. For light-dark the text is split at a comma
// outside inner parentheses: in "light-dark(rgb(1,2,3), #fff)" the commas of rgb are at depth 1
// and are passed over. A split counts only when both halves parse; otherwise the next such comma
// is tried.
Result<colorPair> parseBackground(std::string_view text) {
  std::string s = trimLower(text);
  constexpr std::string_view prefix = "light-dark(";
  if (!s.starts_with(prefix)) {
    Result<Color> c = parseColor(text);
    if (!c.ok()) return c.error();
    return colorPair{*c, *c};
  }
  if (s.size() > prefix.size() && s.back() == ')') {
    std::string_view inner =
        std::string_view(s).substr(prefix.size(), s.size() - prefix.size() - 1);
    int depth = 0;
    for (size_t i = 0; i < inner.size(); i++) {
      char ch = inner[i];
      if (ch == '(') depth++;
      if (ch == ')') depth--;
      if (ch != ',' || depth != 0) continue;
      Result<Color> a = parseColor(inner.substr(0, i));
      Result<Color> b = parseColor(inner.substr(i + 1));
      if (a.ok() && b.ok()) return colorPair{*a, *b};
    }
  }
  // Quotes the caller's whole text, not the half that failed to parse.
  return invalid(text);
}

// Alpha is written only when it is not 255, so the result has six or eight digits, and parseHex
// reads either back to the same colour.
std::string colorHex(const Color& c) {
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  auto put = [&](uint8_t v) {
    out += digits[v >> 4];
    out += digits[v & 15];
  };
  put(c.R);
  put(c.G);
  put(c.B);
  if (c.A != 255) put(c.A);
  return out;
}

}  // namespace kivo
