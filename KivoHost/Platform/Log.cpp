#include "KivoHost/Platform/Log.h"

#include <mutex>

#include "KivoHost/Platform/Sim/SimLog.h"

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
  if (f) return f(std::move(subsystem), std::move(category));
  return std::make_shared<SimLog>(std::move(subsystem), std::move(category));
}

void UnifiedLog::installFactory(Factory f) {
  std::lock_guard<std::mutex> lock(factoryMu);
  factory = std::move(f);
}

}  // namespace KivoHost
