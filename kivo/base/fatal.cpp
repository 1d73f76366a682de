#include "kivo/base/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kivo {

void Fatal(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  // write(2) directly: the process is about to die and stdio may be in any state.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  std::abort();
}

}  // namespace kivo
