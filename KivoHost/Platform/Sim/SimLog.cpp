#include "KivoHost/Platform/Sim/SimLog.h"

namespace KivoHost {

namespace {
std::mutex& entriesMu = *new std::mutex();  // logging threads run until exit
std::vector<SimLogEntry>& store() {
  static auto* s = new std::vector<SimLogEntry>();
  return *s;
}
}  // namespace

void SimLog::log(LogLevel level, std::string_view text) {
  std::lock_guard<std::mutex> lock(entriesMu);
  store().push_back({subsystem(), category(), level, std::string(text)});
}

std::vector<SimLogEntry> SimLog::entries() {
  std::lock_guard<std::mutex> lock(entriesMu);
  return store();
}

void SimLog::clear() {
  std::lock_guard<std::mutex> lock(entriesMu);
  store().clear();
}

}  // namespace KivoHost
