#include "kivo/internal/watchdriver/watch.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "kivo/base/task.h"

namespace kivo::watchdriver {

const Error ErrClosed = Error::New("file watch closed");

namespace {

struct Command {
  platform::FileWatchTarget target;
  uint64_t remove = 0;
  // Set for an add: where the loop leaves the driver's answer.
  std::shared_ptr<std::optional<Error>> reply;
};

}  // namespace

struct Watch::State {
  std::unique_ptr<Driver> driver;
  Notify notify;

  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  std::deque<Command> queue;
  bool closed = false;
  bool done = false;
  std::thread::id loop;
  // Targets removed whose remove the loop has not performed yet: their
  // notices are dropped. A count, since one id may be removed twice.
  std::map<uint64_t, int> removing;

  // Held while a notice is delivered, so that Remove can wait for it.
  std::mutex delivering;

  bool OnLoop() {
    std::lock_guard<std::mutex> lock(mu);
    return loop == std::this_thread::get_id();
  }

  // Takes the queue and reports whether the watch is closed.
  bool Take(std::deque<Command>& out) {
    std::lock_guard<std::mutex> lock(mu);
    out.swap(queue);
    return closed;
  }

  void Perform(std::deque<Command>& cmds) {
    for (auto& c : cmds) {
      if (c.reply) {
        Error err = driver->Add(c.target);
        std::lock_guard<std::mutex> lock(mu);
        *c.reply = std::move(err);
        cv.notify_all();
      } else {
        driver->Remove(c.remove);
        std::lock_guard<std::mutex> lock(mu);
        if (auto it = removing.find(c.remove); it != removing.end() && --it->second == 0)
          removing.erase(it);
      }
    }
    cmds.clear();
  }

  void Deliver(const platform::FileWatchNotice& n) {
    std::lock_guard<std::mutex> d(delivering);
    {
      std::lock_guard<std::mutex> lock(mu);
      if (n.Target != 0 && removing.count(n.Target)) return;
    }
    if (notify) notify(n);
  }

  void Finish() {
    driver->Close();
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    queue.clear();  // adds left unanswered see done and report closed
    cv.notify_all();
  }

  void Run() {
    {
      std::lock_guard<std::mutex> lock(mu);
      loop = std::this_thread::get_id();
    }
    std::deque<Command> cmds;
    for (;;) {
      if (Take(cmds)) return Finish();
      Perform(cmds);
      auto r = driver->Wait();
      if (r.ok()) {
        for (const auto& n : *r) Deliver(n);
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        closed = true;
      }
      Deliver({.Target = 0, .Kind = 0, .Name = "", .Err = r.error()});
      return Finish();
    }
  }
};

std::shared_ptr<Watch> Watch::New(std::unique_ptr<Driver> driver, Notify notify) {
  auto s = std::make_shared<State>();
  s->driver = std::move(driver);
  s->notify = std::move(notify);
  Go([s] { s->Run(); }, "kivo-filewatch");
  return std::shared_ptr<Watch>(new Watch(s));
}

Watch::~Watch() { Close(); }

Error Watch::Add(const platform::FileWatchTarget& target) {
  if (s_->OnLoop()) {
    // The loop is busy delivering this notice: run what is queued, then
    // the add itself, keeping the callers' order.
    std::deque<Command> cmds;
    if (s_->Take(cmds)) return ErrClosed;
    s_->Perform(cmds);
    return s_->driver->Add(target);
  }
  auto reply = std::make_shared<std::optional<Error>>();
  std::unique_lock<std::mutex> lock(s_->mu);
  if (s_->closed) return ErrClosed;
  s_->queue.push_back({.target = target, .remove = 0, .reply = reply});
  // Woken under the lock: the loop closes the driver only after it has seen
  // closed under it, so a wake-up never reaches a closed driver.
  s_->driver->Wake();
  s_->cv.wait(lock, [&] { return reply->has_value() || s_->done; });
  if (reply->has_value()) return **reply;
  return ErrClosed;
}

void Watch::Remove(uint64_t target) {
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    if (s_->closed) return;
    ++s_->removing[target];
    s_->queue.push_back({.target = {}, .remove = target, .reply = nullptr});
    s_->driver->Wake();
    if (s_->loop == std::this_thread::get_id()) return;
  }
  // A notice for the target may be on its way out right now.
  std::lock_guard<std::mutex> d(s_->delivering);
}

void Watch::Close() {
  std::unique_lock<std::mutex> lock(s_->mu);
  if (!s_->closed) {
    s_->closed = true;
    s_->driver->Wake();
  }
  if (s_->loop == std::this_thread::get_id()) return;
  s_->cv.wait(lock, [&] { return s_->done; });
}

}  // namespace kivo::watchdriver
