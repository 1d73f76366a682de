/*
 * Joins an error's code and message, and tests site-data bits against a mask, ignoring extra bits.
 */
#include "kivo/internal/platform/services.h"

namespace kivo::platform {

std::string PluginError::Text() const {
  if (Code.empty()) return Message;
  return Code + ": " + Message;
}

bool SiteData::All() const {
  constexpr uint32_t every = 0x1fu | (1u << 31);
  return (Bits & every) == every;
}

}  // namespace kivo::platform
