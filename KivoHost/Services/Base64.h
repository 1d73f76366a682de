// Standard Base64 (RFC 4648 alphabet, padding optional) for the icons the
// core sends as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace KivoHost {

// None when the text holds anything but the alphabet and final padding, or
// ends in a stray character.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);

}  // namespace KivoHost
