// Programming errors that must stop the process.
#pragma once

#include <string_view>

namespace kivo {

// Writes `text` and a newline to standard error and aborts.
[[noreturn]] void Fatal(std::string_view text);

}  // namespace kivo
