/*
 * Keeps the windows in a vector in creation order under one mutex. The list owns its windows,
 * while the focus is a weak reference that does not keep one alive. Lookups hand out shared
 * pointers, so callers can use a window after the lock is released.
 */
#include "kivo/app/windowlist.h"

#include <algorithm>

namespace kivo {

windowRegistry windows;

int windowRegistry::nextID() {
  std::lock_guard<std::mutex> lock(mu);
  return ++next;
}

void windowRegistry::add(std::shared_ptr<appWindow> w) {
  // Read before locking, because windowID is a call into the window.
  int id = w->windowID();
  std::lock_guard<std::mutex> lock(mu);
  windows_.push_back(entry{id, std::move(w)});
}

void windowRegistry::remove(int id) {
  std::shared_ptr<appWindow> gone;  // released outside the lock
  std::lock_guard<std::mutex> lock(mu);
  auto it =
      std::find_if(windows_.begin(), windows_.end(), [id](const entry& e) { return e.id == id; });
  if (it == windows_.end()) return;
  gone = std::move(it->window);
  windows_.erase(it);
  // An equal pointer means the focused window is the one removed; the focus on another window
  // stays.
  if (focused_.lock() == gone) focused_.reset();
}

std::shared_ptr<appWindow> windowRegistry::byID(int id) {
  std::lock_guard<std::mutex> lock(mu);
  for (const auto& e : windows_) {
    if (e.id == id) return e.window;
  }
  return nullptr;
}

std::vector<std::shared_ptr<appWindow>> windowRegistry::list() {
  std::vector<std::shared_ptr<appWindow>> out;
  std::lock_guard<std::mutex> lock(mu);
  out.reserve(windows_.size());
  for (const auto& e : windows_) out.push_back(e.window);
  return out;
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
  // Declared before the lock and so destroyed after it: window destructors run with the mutex free
  // and may call the registry. Numbering restarts at 1.
  std::vector<entry> gone;
  std::lock_guard<std::mutex> lock(mu);
  next = 0;
  gone.swap(windows_);
  focused_.reset();
}

}  // namespace kivo
