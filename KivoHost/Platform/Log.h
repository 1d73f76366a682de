// The platform's unified log: lines tagged with a subsystem and a category,
// at a level. The host relays the core's output here (one line per entry).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace KivoHost {

enum class LogLevel { Default, Info, Debug, Error, Fault };

class UnifiedLog {
 public:
  UnifiedLog(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}
  virtual ~UnifiedLog() = default;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  // Writes one entry; `text` is public (never redacted) UTF-8.
  virtual void log(LogLevel level, std::string_view text) = 0;

  // A handle for subsystem/category from the installed log system. Asking
  // before one is installed is a fatal error ("kivo: no unified log is
  // installed"); the headless model's SimApplication installs SimLog.
  static std::shared_ptr<UnifiedLog> make(std::string subsystem, std::string category);

  using Factory = std::function<std::shared_ptr<UnifiedLog>(std::string, std::string)>;
  static void installFactory(Factory factory);

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace KivoHost
