#include "KivoHost/Platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KivoHost {

namespace {
// Used by logging threads until the end of the process: never destroyed.
std::mutex& factoryMu = *new std::mutex();
UnifiedLog::Factory& factory = *new UnifiedLog::Factory();
}  // namespace

std::shared_ptr<UnifiedLog> UnifiedLog::make(std::string subsystem, std::string category) {
  Factory f;
  {
    std::lock_guard<std::mutex> lock(factoryMu);
    f = factory;
  }
  if (!f) {
    // Lines must not vanish into a log nobody installed.
    std::fputs("kivo: no unified log is installed\n", stderr);
    std::abort();
  }
  return f(std::move(subsystem), std::move(category));
}

void UnifiedLog::installFactory(Factory f) {
  std::lock_guard<std::mutex> lock(factoryMu);
  factory = std::move(f);
}

}  // namespace KivoHost
