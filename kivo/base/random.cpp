/*
 * Draws 26 bytes from the kernel and maps each to one letter or digit.
 */
#include "kivo/base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kivo/base/fatal.h"

namespace kivo {

std::string RandomText() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  uint8_t raw[26];
  size_t got = 0;
  while (got < sizeof raw) {
    // May return fewer bytes than asked, so the loop continues after those already received.
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fatal(std::string("kivo: no random source: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  std::string out(26, 'A');
  // 256 is a multiple of 32, so keeping five bits favours no character.
  for (size_t i = 0; i < out.size(); i++) out[i] = alphabet[raw[i] & 31];
  return out;
}

}  // namespace kivo
