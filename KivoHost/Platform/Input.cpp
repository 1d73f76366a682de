/*
 * Holds the one list that post() appends to, created on first use.
 */
#include "KivoHost/Platform/Input.h"

namespace KivoHost {

std::vector<AccessibilityNotice>& AccessibilityNotices::posted() {
  static std::vector<AccessibilityNotice> all;
  return all;
}

}  // namespace KivoHost
