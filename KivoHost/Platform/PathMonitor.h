// The network path monitor: reports the current path (reachability and
// cost) on the queue it was started on, once at start and on each change.
#pragma once

#include <functional>
#include <memory>

#include "KivoHost/Platform/DispatchQueue.h"

namespace KivoHost {

struct NetworkPath {
  enum class Status { Satisfied, Unsatisfied, RequiresConnection };
  Status status = Status::Unsatisfied;
  bool isExpensive = false;
  bool isConstrained = false;
};

class PathMonitor {
 public:
  virtual ~PathMonitor() = default;
  // Set before start; called on the start queue.
  std::function<void(const NetworkPath&)> pathUpdateHandler;
  virtual void start(std::shared_ptr<DispatchQueue> queue) = 0;
  virtual void cancel() = 0;
};

}  // namespace KivoHost
