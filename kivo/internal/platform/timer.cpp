#include "kivo/internal/platform/timer.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "kivo/base/task.h"

namespace kivo::platform {

namespace {

using Nanos = std::chrono::nanoseconds;

// Pending firings by time, then by arming order, so that two timers due at
// the same moment fire in the order they were armed.
struct table {
  using Key = std::pair<int64_t, uint64_t>;
  struct entry {
    std::function<void()> fire;
    std::optional<Key> key;  // set while armed
  };

  std::mutex mu;
  std::map<Key, std::shared_ptr<entry>> due;
  uint64_t seq = 0;

  virtual ~table() = default;
  // The clock's reading, under mu.
  virtual int64_t now() = 0;
  // Something was armed, under mu.
  virtual void armed() {}

  void disarm(entry& e) {
    if (e.key) due.erase(*e.key);
    e.key.reset();
  }

  // Takes the first firing due at or before t, under mu; null when none.
  std::function<void()> takeDue(int64_t t) {
    if (due.empty() || due.begin()->first.first > t) return nullptr;
    auto e = due.begin()->second;
    due.erase(due.begin());
    e->key.reset();
    return e->fire;
  }
};

class tableTimer final : public Timer {
 public:
  tableTimer(std::shared_ptr<table> t, std::function<void()> fire)
      : t_(std::move(t)), e_(std::make_shared<table::entry>()) {
    e_->fire = std::move(fire);
  }
  ~tableTimer() override { Stop(); }

  void Reset(Millis d) override {
    std::lock_guard lock(t_->mu);
    t_->disarm(*e_);
    int64_t delay = std::max<int64_t>(0, Nanos(d).count());
    table::Key key{t_->now() + delay, ++t_->seq};
    e_->key = key;
    t_->due.emplace(key, e_);
    t_->armed();
  }

  void Stop() override {
    std::lock_guard lock(t_->mu);
    t_->disarm(*e_);
  }

 private:
  std::shared_ptr<table> t_;
  std::shared_ptr<table::entry> e_;
};

// Real time. A task runs only while something is armed.
struct systemTable final : table, std::enable_shared_from_this<systemTable> {
  std::condition_variable cv;
  bool running = false;

  int64_t now() override {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void armed() override {
    if (running) {
      cv.notify_one();
      return;
    }
    running = true;
    Go([self = shared_from_this()] { self->run(); }, "kivo-timers");
  }

  void run() {
    std::unique_lock lock(mu);
    while (!due.empty()) {
      int64_t first = due.begin()->first.first;
      if (now() < first) {
        cv.wait_until(lock, std::chrono::steady_clock::time_point(Nanos(first)));
        continue;  // a Reset or Stop may have changed what comes first
      }
      auto fire = takeDue(first);
      lock.unlock();
      if (fire) fire();
      lock.lock();
    }
    running = false;
  }
};

}  // namespace

std::shared_ptr<Timers> SystemTimers() {
  class systemTimers final : public Timers {
   public:
    std::unique_ptr<Timer> NewTimer(std::function<void()> fire) override {
      return std::make_unique<tableTimer>(t_, std::move(fire));
    }

   private:
    std::shared_ptr<systemTable> t_ = std::make_shared<systemTable>();
  };
  // Never destroyed: a timer may outlive every static of the program.
  static auto* timers = new std::shared_ptr<Timers>(std::make_shared<systemTimers>());
  return *timers;
}

struct VirtualTimers::State final : table {
  int64_t clock = 0;
  int64_t now() override { return clock; }
};

VirtualTimers::VirtualTimers() : s_(std::make_shared<State>()) {}
VirtualTimers::~VirtualTimers() = default;

std::unique_ptr<Timer> VirtualTimers::NewTimer(std::function<void()> fire) {
  return std::make_unique<tableTimer>(s_, std::move(fire));
}

void VirtualTimers::Advance(Millis d) {
  std::unique_lock lock(s_->mu);
  int64_t end = s_->clock + Nanos(d).count();
  // Each timer fires at most once per instant: one that re-arms itself
  // (or another) with no delay would otherwise keep the clock where it is
  // for ever. Such a firing waits for the next Advance.
  std::map<std::shared_ptr<table::entry>, int64_t> firedAt;
  for (;;) {
    auto next = s_->due.begin();
    while (next != s_->due.end() && next->first.first <= end) {
      auto f = firedAt.find(next->second);
      if (f == firedAt.end() || next->first.first > f->second) break;
      ++next;
    }
    if (next == s_->due.end() || next->first.first > end) break;
    // The clock stands at each firing's time while it runs, so a timer it
    // arms counts from there.
    s_->clock = std::max(s_->clock, next->first.first);
    std::shared_ptr<table::entry> e = next->second;
    s_->due.erase(next);
    e->key.reset();
    firedAt[e] = s_->clock;
    auto fire = e->fire;
    lock.unlock();
    if (fire) fire();
    lock.lock();
  }
  s_->clock = std::max(s_->clock, end);
}

Millis VirtualTimers::Now() const {
  std::lock_guard lock(s_->mu);
  return std::chrono::duration_cast<Millis>(Nanos(s_->clock));
}

size_t VirtualTimers::Pending() const {
  std::lock_guard lock(s_->mu);
  return s_->due.size();
}

}  // namespace kivo::platform
