// Double-quoted text with backslash escapes, the form used in error texts and
// logs for values that came from outside ("%q").
#pragma once

#include <string>
#include <string_view>

namespace kivo {

// Quotes `s`: \a \b \f \n \r \t \v \\ \" escaped, other control characters
// and bytes that are not valid UTF-8 as \xNN, non-printing runes as \uNNNN;
// printable UTF-8 is kept as it is.
std::string Quote(std::string_view s);

}  // namespace kivo
