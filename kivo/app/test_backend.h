// A backend for the core's tests: the unsupported backend's defaults plus a
// real event loop on the thread that calls Init and Run.
//
// The test plays the platform: it hands "platform events" to the loop with
// post (they run on the main thread, between dispatches), watches what the
// core asked for through the counters, and can make Quit ineffective to
// model a loop that does not stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/base/slot.h"
#include "kivo/internal/unsupported/backend.h"
#include "kivo/app/windowlist.h"

namespace kivo::apptest {

class TestBackend : public unsupported::Backend {
 public:
  using Event = std::function<void(platform::AppHandler&)>;

  Error Init(std::shared_ptr<platform::AppHandler> handler,
             const platform::AppOptions& options) override {
    std::lock_guard<std::mutex> lock(mu_);
    initCalls_++;
    if (initError) return initError;
    handler_ = std::move(handler);
    options_ = options;
    main_ = std::this_thread::get_id();
    initialized_ = true;
    return Error();
  }

  bool IsMainThread() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (initialized_) return std::this_thread::get_id() == main_;
    return !mainBeforeInit_ || mainBeforeInit_(std::this_thread::get_id());
  }
  // Before Init, which threads are to be the main thread (unset: all), as
  // the phone's backend knows the product's main task from its start.
  void setMainBeforeInit(std::function<bool(std::thread::id)> isMain) {
    std::lock_guard<std::mutex> lock(mu_);
    mainBeforeInit_ = std::move(isMain);
  }

  // Ready first, then every event and dispatch until Quit.
  Error Run() override {
    handler()->Ready();
    for (;;) {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return quit_ || signalled_ || !events_.empty(); });
      if (quit_) break;
      handleOne(lock);
    }
    std::lock_guard<std::mutex> lock(mu_);
    ran_ = true;
    return runError;
  }

  void Signal() override {
    std::lock_guard<std::mutex> lock(mu_);
    signals_++;
    signalled_ = true;
    cv_.notify_all();
  }

  // Handles what is pending, or waits for the next event, signal or wake-up.
  void Step() override {
    std::unique_lock<std::mutex> lock(mu_);
    steps_++;
    stepping_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return quit_ || woken_ || signalled_ || !events_.empty(); });
    stepping_ = false;
    woken_ = false;
    handleOne(lock);
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }

  void Quit() override {
    std::lock_guard<std::mutex> lock(mu_);
    quitCalls_++;
    if (!ignoreQuit_) quit_ = true;
    cv_.notify_all();
  }

  // --- the test's side ---

  // Runs ev on the main thread as a platform event.
  void post(Event ev) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(ev));
    cv_.notify_all();
  }

  // Runs fn as a platform event and waits for its result.
  template <class T>
  T ask(std::function<T(platform::AppHandler&)> fn) {
    auto out = std::make_shared<Slot<T>>();
    post([fn, out](platform::AppHandler& h) { out->put(fn(h)); });
    return out->take();
  }

  // Blocks until the main thread waits inside Step.
  void waitUntilStepping() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return stepping_; });
  }

  void setIgnoreQuit(bool ignore) {
    std::lock_guard<std::mutex> lock(mu_);
    ignoreQuit_ = ignore;
    if (!ignore && quitCalls_ > 0) quit_ = true;
    cv_.notify_all();
  }

  int initCalls() { return locked(initCalls_); }
  int quitCalls() { return locked(quitCalls_); }
  int steps() { return locked(steps_); }
  bool ran() { return locked(ran_); }
  platform::AppOptions options() { return locked(options_); }

  // Set before Run.
  Error initError;
  Error runError;

 private:
  template <class T>
  T locked(const T& v) {
    std::lock_guard<std::mutex> lock(mu_);
    return v;
  }

  std::shared_ptr<platform::AppHandler> handler() {
    std::lock_guard<std::mutex> lock(mu_);
    return handler_;
  }

  // One turn: the queued events, then the dispatch if one was asked for.
  // Called with the lock held; runs the callbacks without it.
  void handleOne(std::unique_lock<std::mutex>& lock) {
    std::deque<Event> events;
    events.swap(events_);
    bool dispatch = signalled_;
    signalled_ = false;
    auto h = handler_;
    lock.unlock();
    for (auto& ev : events) ev(*h);
    if (dispatch) h->Dispatch();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<platform::AppHandler> handler_;
  platform::AppOptions options_;
  std::thread::id main_;
  bool initialized_ = false;
  std::function<bool(std::thread::id)> mainBeforeInit_;
  std::deque<Event> events_;
  bool signalled_ = false;
  bool woken_ = false;
  bool quit_ = false;
  bool ignoreQuit_ = false;
  bool stepping_ = false;
  bool ran_ = false;
  int initCalls_ = 0;
  int quitCalls_ = 0;
  int signals_ = 0;
  int steps_ = 0;
};

// A fresh application over a fresh test backend, for one test.
inline std::shared_ptr<TestBackend> FreshApp() {
  ResetAppForTesting();
  // No grace timer unless the test arms one.
  setStopGrace(std::chrono::nanoseconds::zero());
  auto b = std::make_shared<TestBackend>();
  SetBackendFactory([b] { return b; });
  return b;
}

// Runs App.Run on its own thread, which becomes the main thread.
class AppThread {
 public:
  AppThread() : thread_([this] { result_.put(App.Run()); }) {}
  ~AppThread() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for Run to return.
  Error wait() {
    if (!done_) {
      err_ = result_.take();
      done_ = true;
      thread_.join();
    }
    return err_;
  }

 private:
  Slot<Error> result_;
  Error err_;
  bool done_ = false;
  std::thread thread_;
};

// A window of the registry with a close listener list.
class FakeWindow : public appWindow {
 public:
  explicit FakeWindow(int id) : id_(id) {}

  int windowID() const override { return id_; }
  bool hasNative() const override { return native_; }
  bool close() override {
    if (!native_) return true;
    CloseEvent ev;
    fire1(onClose, ev);
    if (ev.DefaultPrevented()) return false;
    destroy();
    return true;
  }
  void fireClose() override {
    CloseEvent ev;
    fire1(onClose, ev);
  }
  void destroy() override {
    if (!native_) return;
    native_ = false;
    destroyed++;
    windows.remove(id_);
    if (windows.empty()) appState().lastWindowClosed();
  }

  listeners<void(CloseEvent&)> onClose;
  int destroyed = 0;

 private:
  int id_;
  bool native_ = true;
};

}  // namespace kivo::apptest
