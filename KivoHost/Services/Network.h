// The host's network state: the path monitor (made on the first network
// call, dropped when the core stops watching), its serial queue
// "kivo.network", the last path it reported and whether the core watches
// changes. The monitor's queue and the main thread both touch it, so the
// path sits behind a lock and the flags are atomic.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "KivoHost/Platform/PathMonitor.h"

namespace KivoHost {

struct NetworkMonitorState {
  static std::shared_ptr<NetworkMonitorState> make();

  std::shared_ptr<DispatchQueue> pathQueue;
  std::shared_ptr<PathMonitor> pathMonitor;  // main thread only
  // Cleared when pathMonitor is dropped, so that a report of the old monitor
  // already under way sends nothing even once a new one watches.
  std::shared_ptr<std::atomic<bool>> monitorLive;  // main thread only
  std::atomic<bool> watchingNetwork{false};

  // On the monitor's queue only: the last path any monitor reported, and
  // the status the core was last told (none before the first event).
  std::optional<NetworkPath> queuePath;
  std::optional<std::pair<bool, bool>> told;

  std::optional<NetworkPath> path() const;
  void setPath(const NetworkPath& p);

  // How long the first network question waits for the monitor's first path.
  static constexpr double kFirstPathSeconds = 0.5;

 private:
  mutable std::mutex mu_;
  std::optional<NetworkPath> path_;
};

}  // namespace KivoHost
