// Network reachability: the path monitor reports on its own queue; the
// first report also answers the main thread, which waits for it at most
// half a second; later reports become change events once the core watches.
#include "KivoHost/Services/Network.h"

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

std::shared_ptr<NetworkMonitorState> NetworkMonitorState::make() {
  auto s = std::make_shared<NetworkMonitorState>();
  s->pathQueue = std::make_shared<DispatchQueue>("kivo.network");
  return s;
}

std::optional<NetworkPath> NetworkMonitorState::path() const {
  std::lock_guard<std::mutex> lock(mu_);
  return path_;
}

void NetworkMonitorState::setPath(const NetworkPath& p) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = p;
}

Host::~Host() {
  if (network && network->pathMonitor) network->pathMonitor->cancel();
}

namespace {

bool online(const NetworkPath& p) { return p.status == NetworkPath::Status::Satisfied; }
bool metered(const NetworkPath& p) { return p.isExpensive || p.isConstrained; }

void ensureMonitor(const std::shared_ptr<NetworkMonitorState>& state) {
  NetworkMonitorState& net = *state;
  if (net.pathMonitor) return;
  auto monitor = System::Shared().makePathMonitor();
  auto first = std::make_shared<DispatchSemaphore>(0);
  // Read and written on the monitor's queue only.
  auto seenFirst = std::make_shared<bool>(false);
  std::weak_ptr<NetworkMonitorState> weak = state;
  monitor->pathUpdateHandler = [weak, first, seenFirst](const NetworkPath& p) {
    MainQueue::main().async([weak, p] {
      if (auto s = weak.lock()) s->setPath(p);
    });
    auto s = weak.lock();
    if (!s) return;
    if (!*seenFirst) {
      *seenFirst = true;
      s->setPath(p);
      first->signal();
      return;
    }
    if (s->watchingNetwork.load()) sendEvent(Event::networkChanged(online(p), metered(p)));
  };
  net.pathMonitor = monitor;
  monitor->start(net.pathQueue);
  first->wait(NetworkMonitorState::kFirstPathSeconds);
}

}  // namespace

NetworkStatusReply Host::networkStatus() {
  ensureMonitor(network);
  auto p = network->path();
  if (!p) return {false, false};
  return {online(*p), metered(*p)};
}

void Host::watchNetwork() {
  network->watchingNetwork = true;
  ensureMonitor(network);
}

}  // namespace KivoHost
