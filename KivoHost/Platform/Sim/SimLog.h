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

  // A headless host runs as long as a device would, so only the newest
  // entries are kept.
  static constexpr size_t kKept = 10000;

  // The entries written through any SimLog (the newest kKept), oldest first.
  static std::vector<SimLogEntry> entries();
  static void clear();

  // Makes SimLog the process's log system (SimApplication does this).
  static void install();
};

}  // namespace KivoHost
