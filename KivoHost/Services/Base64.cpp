/*
 * Turns Base64 text into bytes in one pass, and refuses the whole text at the first bad character.
 */
#include "KivoHost/Services/Base64.h"

namespace KivoHost {

std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  size_t end = text.size();
  size_t pad = 0;
  while (end > 0 && text[end - 1] == '=' && pad < 2) {
    --end;
    ++pad;
  }
  // Padding must fill a group of four: "aA=" has 2 + 1 characters and is refused.
  if (pad > 0 && (end + pad) % 4 != 0) return std::nullopt;
  if (end % 4 == 1) return std::nullopt;  // one character cannot hold a byte
  std::vector<uint8_t> out;
  out.reserve(end / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    int v = value(text[i]);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // "aGk" gives 26, 6, 36: after two characters the top 8 of 12 bits are 104, 'h'.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace KivoHost
