/*
 * Appends what any SimLog writes to one process-wide deque under one mutex, so entries and clear
 * act on all loggers together; install makes the UnifiedLog factory hand out SimLog objects.
 */
#include "KivoHost/Platform/Sim/SimLog.h"

#include <deque>

namespace KivoHost {

namespace {
std::mutex& entriesMu = *new std::mutex();  // logging threads run until exit
std::deque<SimLogEntry>& store() {
  static auto* s = new std::deque<SimLogEntry>();
  return *s;
}
}  // namespace

void SimLog::log(LogLevel level, std::string_view text) {
  std::lock_guard<std::mutex> lock(entriesMu);
  auto& s = store();
  // Dropping before pushing holds the size at kKept: entry 10001 pushes out entry 1.
  if (s.size() == kKept) s.pop_front();
  s.push_back({subsystem(), category(), level, std::string(text)});
}

std::vector<SimLogEntry> SimLog::entries() {
  std::lock_guard<std::mutex> lock(entriesMu);
  return {store().begin(), store().end()};
}

void SimLog::clear() {
  std::lock_guard<std::mutex> lock(entriesMu);
  store().clear();
}

}  // namespace KivoHost

namespace KivoHost {

void SimLog::install() {
  UnifiedLog::installFactory([](std::string subsystem, std::string category) {
    return std::make_shared<SimLog>(std::move(subsystem), std::move(category));
  });
}

}  // namespace KivoHost
