/*
 * Keeps the windows, the number counter and the focused window behind one mutex. The list shares
 * ownership of its windows, while focus is a weak reference that keeps none alive. Numbers are not
 * checked for duplicates on adding, so lookup and removal take the first match.
 */
#include "kivo/windowlist.h"

#include <algorithm>

namespace kivo {

windowRegistry windows;

int windowRegistry::nextID() {
  std::lock_guard<std::mutex> lock(mu);
  return ++next;
}

void windowRegistry::add(std::shared_ptr<appWindow> w) {
  std::lock_guard<std::mutex> lock(mu);
  windows_.push_back(std::move(w));
}

void windowRegistry::remove(int id) {
  std::shared_ptr<appWindow> gone;  // released outside the lock
  std::lock_guard<std::mutex> lock(mu);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [id](const auto& w) { return w->windowID() == id; });
  if (it == windows_.end()) return;
  gone = std::move(*it);
  windows_.erase(it);
  if (focused_.lock() == gone) focused_.reset();
}

std::shared_ptr<appWindow> windowRegistry::byID(int id) {
  std::lock_guard<std::mutex> lock(mu);
  for (const auto& w : windows_) {
    if (w->windowID() == id) return w;
  }
  return nullptr;
}

std::vector<std::shared_ptr<appWindow>> windowRegistry::list() {
  std::lock_guard<std::mutex> lock(mu);
  // Returns a copy, so callers can iterate while windows come and go.
  return windows_;
}

bool windowRegistry::empty() {
  std::lock_guard<std::mutex> lock(mu);
  return windows_.empty();
}

void windowRegistry::setFocused(const std::shared_ptr<appWindow>& w) {
  std::lock_guard<std::mutex> lock(mu);
  focused_ = w;
}

std::shared_ptr<appWindow> windowRegistry::focused() {
  std::lock_guard<std::mutex> lock(mu);
  return focused_.lock();
}

void windowRegistry::reset() {
  // Declared before the lock and so destroyed after it: a window destructor may call the registry
  // without deadlocking.
  std::vector<std::shared_ptr<appWindow>> gone;
  std::lock_guard<std::mutex> lock(mu);
  // The following nextID returns 1 again.
  next = 0;
  gone.swap(windows_);
  focused_.reset();
}

}  // namespace kivo
