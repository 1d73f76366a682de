// Listener lists: how every owner (the application, a window, a module)
// notifies product code.
//
// A list keeps its listeners in registration order under its own mutex. The
// mutex is held only while the list is read or changed, never while a
// listener runs, so a listener may add or remove listeners or fire other
// lists. A firing works on a snapshot: listeners added meanwhile are not
// called by it, listeners removed meanwhile still are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo {

// Removes the listener it was returned for; calling it again does nothing.
using RemoveFunc = std::function<void()>;

template <class F>
class listeners;

// F is the listener's function type: void(), void(Event&), void(A, B).
template <class... Args>
class listeners<void(Args...)> {
 public:
  using Fn = std::function<void(Args...)>;

  listeners() : state_(std::make_shared<State>()) {}
  listeners(const listeners&) = delete;
  listeners& operator=(const listeners&) = delete;

  // Appends fn. A once listener leaves the list with the first snapshot that
  // includes it, so exactly one firing calls it.
  RemoveFunc add(Fn fn, bool once = false) {
    uint64_t id;
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      id = ++state_->next;
      state_->list.push_back(listener{id, std::move(fn), once});
    }
    // The owner may be gone when the product calls the removal function
    // late, so it holds the list weakly.
    std::weak_ptr<State> weak = state_;
    return [weak, id] {
      if (auto s = weak.lock()) Remove(*s, id);
    };
  }

  // Removes the first listener with this id; unknown ids are ignored.
  void remove(uint64_t id) { Remove(*state_, id); }

  int len() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return static_cast<int>(state_->list.size());
  }

  // Copies every function in order and drops the once listeners in the same
  // step.
  std::vector<Fn> snapshot() {
    std::lock_guard<std::mutex> lock(state_->mu);
    std::vector<Fn> out;
    out.reserve(state_->list.size());
    for (const auto& l : state_->list) out.push_back(l.fn);
    std::erase_if(state_->list, [](const listener& l) { return l.once; });
    return out;
  }

  // Drops every listener and restarts the identifiers; removal functions
  // handed out before no longer reach the list. For resetting an owner.
  void clear() { state_ = std::make_shared<State>(); }

 private:
  struct listener {
    uint64_t id;
    Fn fn;
    bool once;
  };
  struct State {
    std::mutex mu;
    uint64_t next = 0;
    std::vector<listener> list;
  };

  static void Remove(State& s, uint64_t id) {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto it = s.list.begin(); it != s.list.end(); ++it) {
      if (it->id == id) {
        s.list.erase(it);
        return;
      }
    }
  }

  std::shared_ptr<State> state_;
};

// Calls every listener of a list of no argument, in order, on this thread.
inline void fire(listeners<void()>& list) {
  for (auto& fn : list.snapshot()) fn();
}

// Calls every listener with the same value; event records are passed by
// reference so that listeners can write to them (prevent, set a path).
template <class A, class V>
void fire1(listeners<void(A)>& list, V&& value) {
  for (auto& fn : list.snapshot()) fn(value);
}

template <class A, class B, class V, class W>
void fire2(listeners<void(A, B)>& list, V&& a, W&& b) {
  for (auto& fn : list.snapshot()) fn(a, b);
}

}  // namespace kivo
