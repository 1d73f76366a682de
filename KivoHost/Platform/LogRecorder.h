// For tests of a real platform: the unified log as a record of what was
// written, so a test reads back the lines its services wrote. Installing it
// replaces the process's log system.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KivoHost/Platform/Log.h"

namespace KivoHost {

class LogRecorder {
 public:
  struct Line {
    std::string category;
    std::string text;
  };

  static void install() {
    UnifiedLog::installFactory([](std::string subsystem, std::string category) {
      return std::make_shared<Recording>(std::move(subsystem), std::move(category));
    });
  }
  static std::vector<Line> lines() {
    std::lock_guard<std::mutex> lock(mu());
    return record();
  }
  static std::vector<std::string> lines(const std::string& category) {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.category == category) out.push_back(l.text);
    return out;
  }
  static void clear() {
    std::lock_guard<std::mutex> lock(mu());
    record().clear();
  }

 private:
  class Recording : public UnifiedLog {
   public:
    using UnifiedLog::UnifiedLog;
    void log(LogLevel, std::string_view text) override {
      std::lock_guard<std::mutex> lock(mu());
      record().push_back({category(), std::string(text)});
    }
  };
  static std::mutex& mu() {
    static auto* m = new std::mutex();
    return *m;
  }
  static std::vector<Line>& record() {
    static auto* r = new std::vector<Line>();
    return *r;
  }
};

}  // namespace KivoHost
