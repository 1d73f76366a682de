/*
 * Builds a random UUID from sixteen bytes, falling back to random_device when getrandom does not
 * fill them all.
 */
#include "KivoHost/Services/Uuid.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

namespace KivoHost {

std::string NewUUID() {
  std::array<uint8_t, 16> b{};
  if (getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<uint8_t>(rd());
  }
  // The low bits stay random under the fixed mark: 0xAB becomes 0x4B here.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

}  // namespace KivoHost
