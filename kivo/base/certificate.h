// A certificate offered for client authentication: the record a page's
// handler sees (kivo/events.h) and the one the platform seam extends with its
// own handle, so that the two cannot drift apart. It lives below both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

struct ClientCertificate {
  std::vector<uint8_t> Certificate;  // DER
  std::string Subject;
  std::string Issuer;
  int64_t ValidFrom = 0;  // Unix seconds
  int64_t ValidTo = 0;
};

}  // namespace kivo
