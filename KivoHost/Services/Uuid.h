// Fresh random identifiers in the platform's UUID text form.
#pragma once

#include <string>

namespace KivoHost {

// A version-4 UUID: 36 characters, upper-case hexadecimal with hyphens.
std::string NewUUID();

}  // namespace KivoHost
