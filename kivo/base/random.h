// Random texts from the system's cryptographic random source.
#pragma once

#include <string>

namespace kivo {

// 26 characters of the standard base32 alphabet (A-Z, 2-7): 130 random
// bits. Fatal when the system has no random source to give.
std::string RandomText();

}  // namespace kivo
