// Network reachability: the path monitor reports on its own queue; the
// first report also answers the main thread, which waits for it at most
// half a second; later reports become change events while the core watches.
// When it stops watching the monitor stops too; watching again starts a new
// one and tells the core of a change that came in between.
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

// On the monitor's queue. Every later report of a monitor is sent while the
// core watches; a first one only when the core was told otherwise before
// (the network changed while nobody watched).
void report(NetworkMonitorState& s, const NetworkPath& p, bool first) {
  s.queuePath = p;
  if (!s.watchingNetwork.load()) return;
  std::pair<bool, bool> now{online(p), metered(p)};
  if (first && (!s.told || *s.told == now)) return;
  s.told = now;
  sendEvent(Event::networkChanged(now.first, now.second));
}

void ensureMonitor(const std::shared_ptr<NetworkMonitorState>& state) {
  NetworkMonitorState& net = *state;
  if (net.pathMonitor) return;
  auto monitor = System::Shared().makePathMonitor();
  auto first = std::make_shared<DispatchSemaphore>(0);
  auto live = std::make_shared<std::atomic<bool>>(true);
  // Read and written on the monitor's queue only.
  auto seenFirst = std::make_shared<bool>(false);
  std::weak_ptr<NetworkMonitorState> weak = state;
  monitor->pathUpdateHandler = [weak, first, seenFirst, live](const NetworkPath& p) {
    if (!live->load()) return;
    MainQueue::main().async([weak, p] {
      if (auto s = weak.lock()) s->setPath(p);
    });
    auto s = weak.lock();
    if (!s) return;
    bool isFirst = !*seenFirst;
    if (isFirst) {
      *seenFirst = true;
      s->setPath(p);
      first->signal();
    }
    report(*s, p, isFirst);
  };
  net.pathMonitor = monitor;
  net.monitorLive = live;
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
  // A monitor a status question started while nobody watched took its
  // reports quietly: compare the last of them with what the core was told,
  // on the queue so that it keeps its place among the reports.
  std::weak_ptr<NetworkMonitorState> weak = network;
  network->pathQueue->async([weak] {
    auto s = weak.lock();
    if (s && s->queuePath) report(*s, *s->queuePath, true);
  });
}

// Stops the monitor; the last path stays for status questions, the next of
// which starts a monitor again (a later WatchNetwork too).
void Host::unwatchNetwork() {
  network->watchingNetwork = false;
  if (!network->pathMonitor) return;
  network->monitorLive->store(false);
  network->pathMonitor->cancel();
  network->pathMonitor.reset();
  network->monitorLive.reset();
}

}  // namespace KivoHost
