/*
 * Keeps the pasteboard, keychain, notifications and network path in memory, each model behind its
 * own mutex. Notification completions run on a private queue, while the delegate is called from
 * blocks on the main queue, so nothing is presented or tapped until that queue runs. A network
 * path travels from setPath, from a monitor's start or from the release of a hold through deliver
 * onto the monitor's own queue. Completions and handlers are called with the mutexes released, so
 * they may call back into the models.
 */
#include "KivoHost/Platform/Sim/SimSystem.h"

#include <algorithm>

#include "KivoHost/Platform/FileManager.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

// Pasteboard.

std::vector<Pasteboard::Item> SimPasteboard::items() const {
  std::lock_guard<std::mutex> lock(mu_);
  return items_;
}

void SimPasteboard::setItems(std::vector<Item> items) {
  std::lock_guard<std::mutex> lock(mu_);
  items_ = std::move(items);
}

// Keychain: items are attribute dictionaries; a query matches an item when
// every attribute it names (the keys that are not search or return
// options) has the same value in the item.

namespace {
// Search options, return options and the stored data take no part in matching, so a query cannot
// find an item by its secret.
bool isAttribute(const std::string& key) {
  return key != kSecReturnData && key != kSecMatchLimit && key != kSecValueData;
}
}  // namespace

// An attribute the item lacks counts as a mismatch, while extra attributes of the item are
// ignored: a query with only a class matches every item of that class.
bool SimKeychain::matches(const KeychainDictionary& item, const KeychainDictionary& query) {
  for (const auto& [k, v] : query) {
    if (!isAttribute(k)) continue;
    auto it = item.find(k);
    if (it == item.end() || it->second != v) return false;
  }
  return true;
}

void SimKeychain::failWith(OSStatus status) {
  std::lock_guard<std::mutex> lock(mu_);
  failure_ = status;
}

std::vector<KeychainDictionary> SimKeychain::items() const {
  std::lock_guard<std::mutex> lock(mu_);
  return items_;
}

std::vector<KeychainDictionary> SimKeychain::queries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queries_;
}

OSStatus SimKeychain::copyMatching(const KeychainDictionary& query,
                                   std::optional<KeychainValue>* result) {
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded before the checks, so tests also see the calls that fail.
  queries_.push_back(query);
  if (result) result->reset();
  if (failure_ != errSecSuccess) return failure_;
  if (!query.count(kSecClass)) return errSecParam;
  for (const auto& item : items_) {
    if (!matches(item, query)) continue;
    auto r = query.find(kSecReturnData);
    // The first match in order of adding wins. Without a true kSecReturnData, or when the item has
    // no data, the call still succeeds and leaves the result empty.
    if (result && r != query.end() && r->second == KeychainValue(true)) {
      auto d = item.find(kSecValueData);
      if (d != item.end()) *result = d->second;
    }
    return errSecSuccess;
  }
  return errSecItemNotFound;
}

OSStatus SimKeychain::update(const KeychainDictionary& query,
                             const KeychainDictionary& attributes) {
  std::lock_guard<std::mutex> lock(mu_);
  queries_.push_back(query);
  if (failure_ != errSecSuccess) return failure_;
  // The query must name a class, and an update may not change an item's class.
  if (!query.count(kSecClass) || attributes.count(kSecClass)) return errSecParam;
  bool found = false;
  for (auto& item : items_) {
    if (!matches(item, query)) continue;
    // Merges into every matching item: named attributes are replaced or added, the others stay.
    for (const auto& [k, v] : attributes) item[k] = v;
    found = true;
  }
  return found ? errSecSuccess : errSecItemNotFound;
}

OSStatus SimKeychain::add(const KeychainDictionary& attributes) {
  std::lock_guard<std::mutex> lock(mu_);
  queries_.push_back(attributes);
  if (failure_ != errSecSuccess) return failure_;
  if (!attributes.count(kSecClass)) return errSecParam;
  // The primary key of a generic password is its service and account.
  KeychainDictionary key;
  for (const char* k : {kSecClass, kSecAttrService, kSecAttrAccount}) {
    auto it = attributes.find(k);
    key[k] = it == attributes.end() ? KeychainValue(std::string()) : it->second;
  }
  for (const auto& item : items_) {
    // With the same class, service and account given, a second add is refused even if its data
    // differs, and the stored item keeps its old value; new data has to go through update.
    if (matches(item, key)) return errSecDuplicateItem;
  }
  items_.push_back(attributes);
  return errSecSuccess;
}

OSStatus SimKeychain::remove(const KeychainDictionary& query) {
  std::lock_guard<std::mutex> lock(mu_);
  queries_.push_back(query);
  if (failure_ != errSecSuccess) return failure_;
  if (!query.count(kSecClass)) return errSecParam;
  size_t before = items_.size();
  // Removes every match, not just the first; an unchanged size then means that nothing matched.
  std::erase_if(items_, [&](const KeychainDictionary& i) { return matches(i, query); });
  return items_.size() == before ? errSecItemNotFound : errSecSuccess;
}

// Notifications.

SimNotificationCenter::SimNotificationCenter()
    : queue_(std::make_shared<DispatchQueue>("sim.usernotifications")) {}

void SimNotificationCenter::requestAuthorization(unsigned options,
                                                 std::function<void(bool, ErrorText)> done) {
  bool granted;
  ErrorText error;
  {
    // The answer is copied here, so a later answerAuthorization does not alter a completion
    // already queued.
    std::lock_guard<std::mutex> lock(mu_);
    options_ = options;
    ++asked_;
    granted = granted_;
    error = authError_;
  }
  onQueue([done = std::move(done), granted, error] {
    if (done) done(granted, error);
  });
}

void SimNotificationCenter::add(const NotificationRequest& request,
                                std::function<void(ErrorText)> done) {
  ErrorText error;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A set error leaves the delivered list untouched and presents nothing; the completion still
    // runs and carries the error.
    error = addError_;
    if (!error) {
      // A request without a trigger is delivered at once; one with the
      // same identifier replaces the earlier one.
      std::erase_if(delivered_, [&](auto& r) { return r.identifier == request.identifier; });
      delivered_.push_back(request);
    }
  }
  if (!error) present(request);
  onQueue([done = std::move(done), error] {
    if (done) done(error);
  });
}

void SimNotificationCenter::present(const NotificationRequest& r) {
  // The system asks the delegate on the main thread how to show it in front.
  MainQueue::main().async([this, r] {
    // Looked up when the block runs, not when it was queued; if the delegate has gone by then, no
    // presentation is recorded.
    auto d = delegate.lock();
    if (!d) return;
    d->willPresentNotification(UserNotification{r}, [this](unsigned options) {
      // Locked inside the callback because the delegate decides when to answer. Inserting at the
      // front puts the newest first: answers 1, then 4, read back as 4, 1.
      std::lock_guard<std::mutex> lock(mu_);
      presentations_.insert(presentations_.begin(), options);
    });
  });
}

void SimNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(delivered_, [&](auto& r) {
    return std::find(ids.begin(), ids.end(), r.identifier) != ids.end();
  });
}

void SimNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(pending_, [&](auto& r) {
    return std::find(ids.begin(), ids.end(), r.identifier) != ids.end();
  });
}

void SimNotificationCenter::removeAllDeliveredNotifications() {
  std::lock_guard<std::mutex> lock(mu_);
  delivered_.clear();
}

void SimNotificationCenter::removeAllPendingNotificationRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  pending_.clear();
}

void SimNotificationCenter::answerAuthorization(bool granted, ErrorText error) {
  std::lock_guard<std::mutex> lock(mu_);
  granted_ = granted;
  authError_ = std::move(error);
}

void SimNotificationCenter::failAdding(ErrorText error) {
  std::lock_guard<std::mutex> lock(mu_);
  addError_ = std::move(error);
}

void SimNotificationCenter::onQueue(std::function<void()> block) {
  // Raised before queuing and lowered only after the block returns. A completion that queues
  // another takes the count from 1 to 2 and then back to 1, so drain never sees zero between them.
  ++outstanding_;
  queue_->async([this, block = std::move(block)] {
    block();
    --outstanding_;
  });
}

void SimNotificationCenter::drain() {
  // A completion may queue another (adding after authorisation): wait
  // until none is left rather than behind what is queued now.
  while (outstanding_.load() > 0) queue_->sync([] {});
}

bool SimNotificationCenter::tap(const std::string& identifier) {
  std::optional<NotificationRequest> r;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& d : delivered_) {
      // The search goes on after a match, so the newest of several with one identifier is tapped.
      // The copy lets the tap reach the delegate even if the notification is removed before the
      // main queue runs.
      if (d.identifier == identifier) r = d;
    }
  }
  if (!r) return false;
  MainQueue::main().async([this, req = *r] {
    if (auto d = delegate.lock()) d->didReceiveNotificationResponse(UserNotification{req}, [] {});
  });
  return true;
}

void SimNotificationCenter::receivePush(const UserInfo& userInfo, const std::string& identifier) {
  NotificationRequest r;
  r.identifier = identifier;
  r.content.userInfo = userInfo;
  r.pushTrigger = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Appended without replacing, unlike add, so two pushes with the same identifier are both
    // listed.
    delivered_.push_back(r);
  }
  present(r);
}

std::vector<NotificationRequest> SimNotificationCenter::delivered() const {
  std::lock_guard<std::mutex> lock(mu_);
  return delivered_;
}

std::vector<NotificationRequest> SimNotificationCenter::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_;
}

unsigned SimNotificationCenter::requestedOptions() const {
  std::lock_guard<std::mutex> lock(mu_);
  return options_;
}

int SimNotificationCenter::timesAsked() const {
  std::lock_guard<std::mutex> lock(mu_);
  return asked_;
}

std::vector<unsigned> SimNotificationCenter::presentations() const {
  std::lock_guard<std::mutex> lock(mu_);
  return presentations_;
}

// Network.

class SimNetwork::Monitor : public PathMonitor, public std::enable_shared_from_this<Monitor> {
 public:
  explicit Monitor(SimNetwork* net) : net_(net) {}
  void start(std::shared_ptr<DispatchQueue> queue) override;
  void cancel() override;

  // Guards queue and cancelled. It is not held together with the network's mu_, so the two locks
  // need no order.
  std::mutex mu;
  std::shared_ptr<DispatchQueue> queue;
  bool cancelled = false;

 private:
  // A plain pointer, so the network must still exist when the monitor starts.
  SimNetwork* net_;
};

void SimNetwork::Monitor::start(std::shared_ptr<DispatchQueue> q) {
  NetworkPath first;
  bool hold;
  {
    std::lock_guard<std::mutex> lock(mu);
    // Only the first start with a queue counts; a start after cancel does nothing.
    if (queue || cancelled || !q) return;
    queue = std::move(q);
  }
  {
    // Registering and reading the path under one lock means a setPath on another thread is either
    // already in first or finds this monitor in the list.
    std::lock_guard<std::mutex> lock(net_->mu_);
    net_->monitors_.push_back(weak_from_this());
    hold = net_->hold_;
    if (hold) net_->held_.push_back(weak_from_this());
    first = net_->path_;
  }
  if (!hold) net_->deliver(shared_from_this(), first);
}

void SimNetwork::Monitor::cancel() {
  std::lock_guard<std::mutex> lock(mu);
  cancelled = true;
}

void SimNetwork::deliver(const std::shared_ptr<Monitor>& m, const NetworkPath& p) {
  std::shared_ptr<DispatchQueue> q;
  {
    std::lock_guard<std::mutex> lock(m->mu);
    if (m->cancelled) return;
    q = m->queue;
  }
  if (!q) return;
  // A queued update does not keep the monitor alive; if its owner lets go first, the update is
  // dropped.
  std::weak_ptr<Monitor> weak = m;
  q->async([weak, p] {
    auto mon = weak.lock();
    if (!mon) return;
    {
      std::lock_guard<std::mutex> lock(mon->mu);
      // Checked again because cancel may have come while the update waited. The lock ends before
      // the handler runs, so the handler may call cancel itself.
      if (mon->cancelled) return;
    }
    if (mon->pathUpdateHandler) mon->pathUpdateHandler(p);
  });
}

void SimNetwork::setPath(const NetworkPath& path) {
  std::vector<std::shared_ptr<Monitor>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    path_ = path;
    // Otherwise releasing the hold would report to them a second time.
    held_.clear();  // a change reaches the held monitors too
    for (auto& w : monitors_) {
      if (auto m = w.lock()) all.push_back(m);
    }
  }
  // Delivered after unlocking; the shared pointers in all keep the monitors alive meanwhile.
  for (auto& m : all) deliver(m, path);
}

NetworkPath SimNetwork::path() const {
  std::lock_guard<std::mutex> lock(mu_);
  return path_;
}

void SimNetwork::holdFirstUpdate(bool hold) {
  std::vector<std::shared_ptr<Monitor>> released;
  NetworkPath p;
  {
    std::lock_guard<std::mutex> lock(mu_);
    hold_ = hold;
    // Turning the hold on affects only monitors that start later. Turning it off reports the path
    // as it is at that moment, not as it was when each monitor started.
    if (hold) return;
    for (auto& w : held_) {
      if (auto m = w.lock()) released.push_back(m);
    }
    held_.clear();
    p = path_;
  }
  for (auto& m : released) deliver(m, p);
}

std::shared_ptr<PathMonitor> SimNetwork::makeMonitor() { return std::make_shared<Monitor>(this); }

// The system.

SimSystem::SimSystem(UserInterfaceIdiom idiom, Rect screen, double scale)
    : device(idiom == UserInterfaceIdiom::Pad ? "iPad" : "iPhone"), screen_(screen), scale_(scale) {
  bundle.bundleIdentifier = "app.vantoro";
  bundle.resourcePath = FileManager::resourcePath();
  bundle.infoDictionary = {{"CFBundleName", std::string("Vantoro")},
                           {"CFBundleShortVersionString", std::string("1.0")}};
  // The app declares every orientation; controllers narrow them.
  bundle.declaredOrientations = OrientationAll;
}

// Only the scheme counts: a mailto link passes by default, while a link to another app passes once
// a test adds its scheme.
bool SimSystem::canOpenURL(const URL& url) const { return handledSchemes.count(url.scheme()) > 0; }

}  // namespace KivoHost
