// A headless unified log: every entry is kept in one process-wide record
// that tests read back.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KivoHost/Platform/Log.h"

namespace KivoHost {

struct SimLogEntry {
  std::string subsystem;
  std::string category;
  LogLevel level;
  std::string text;
};

class SimLog : public UnifiedLog {
 public:
  using UnifiedLog::UnifiedLog;
  void log(LogLevel level, std::string_view text) override;

  // Every entry written through any SimLog so far, oldest first.
  static std::vector<SimLogEntry> entries();
  static void clear();
};

}  // namespace KivoHost
