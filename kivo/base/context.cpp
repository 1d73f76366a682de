/*
 * Contexts form a tree in which cancellation travels down and value lookup travels up. A child
 * owns its parent, while the parent refers to it weakly, so there is no ownership cycle and a
 * chain stays whole while its last descendant lives. The mutex guards the done flag, callbacks and
 * children; callbacks and child cancellations run outside it.
 */
#include "kivo/base/context.h"

#include <algorithm>

namespace kivo {

const Error ErrCanceled = Error::New("context canceled");

Context::Context(ContextPtr parent, const void* key, std::any value)
    : parent_(std::move(parent)), key_(key), value_(std::move(value)) {}

ContextPtr Context::Background() {
  static const ContextPtr root = std::make_shared<Context>(nullptr, nullptr, std::any());
  return root;
}

void Context::Adopt(const ContextPtr& child) {
  bool cancel_now = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Checked under the lock that Cancel takes to collect the children, so a new child is either
    // in that list or cancelled here, never missed.
    if (done_) {
      cancel_now = true;
    } else {
      // Without this, a long-lived parent such as the background root would gather dead entries.
      std::erase_if(children_, [](const std::weak_ptr<Context>& w) { return w.expired(); });
      children_.push_back(child);
    }
  }
  if (cancel_now) child->Cancel();
}

std::pair<ContextPtr, CancelFunc> Context::WithCancel(const ContextPtr& parent) {
  auto child = std::make_shared<Context>(parent, nullptr, std::any());
  if (parent) parent->Adopt(child);
  // The cancel function does not keep the context alive; once the context is gone, calling it does
  // nothing.
  std::weak_ptr<Context> weak = child;
  return {child, [weak] {
            if (auto c = weak.lock()) c->Cancel();
          }};
}

ContextPtr Context::WithValue(const ContextPtr& parent, const void* key, std::any value) {
  auto child = std::make_shared<Context>(parent, key, std::move(value));
  if (parent) parent->Adopt(child);
  return child;
}

void Context::Cancel() {
  std::vector<std::pair<uint64_t, std::function<void()>>> callbacks;
  std::vector<std::weak_ptr<Context>> children;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (done_) return;
    done_ = true;
    // Taking the lists out lets callbacks use this context without a deadlock. Callbacks run on
    // the cancelling thread in order of registration, before the children are cancelled.
    callbacks.swap(callbacks_);
    children.swap(children_);
  }
  cv_.notify_all();
  for (auto& [id, fn] : callbacks) fn();
  for (auto& w : children) {
    if (auto c = w.lock()) c->Cancel();
  }
}

bool Context::Done() const {
  std::lock_guard<std::mutex> lock(mu_);
  return done_;
}

Error Context::Err() const { return Done() ? ErrCanceled : Error(); }

void Context::Wait() const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return done_; });
}

std::function<bool()> Context::OnDone(std::function<void()> fn) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!done_) {
      id = ++next_callback_;
      callbacks_.emplace_back(id, std::move(fn));
      std::weak_ptr<Context> weak = shared_from_this();
      return [weak, id] {
        auto c = weak.lock();
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->mu_);
        auto it = std::find_if(c->callbacks_.begin(), c->callbacks_.end(),
                               [id](const auto& e) { return e.first == id; });
        // False means Cancel has already taken the callback; it may still be running or waiting
        // its turn.
        if (it == c->callbacks_.end()) return false;
        c->callbacks_.erase(it);
        return true;
      };
    }
  }
  // Already cancelled: fn runs on the caller's thread before OnDone returns.
  fn();
  return [] { return false; };
}

std::any Context::Value(const void* key) const {
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    // The nearest context with the key wins. Contexts without a value have a null key, so a null
    // key must not match.
    if (c->key_ == key && key != nullptr) return c->value_;
  }
  return {};
}

}  // namespace kivo
