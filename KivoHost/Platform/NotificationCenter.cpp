#include "KivoHost/Platform/NotificationCenter.h"

#include <algorithm>

namespace KivoHost {

NotificationCenter::Token NotificationCenter::addObserver(
    const std::string& name, std::function<void(const Notification&)> fn) {
  Token t = next_++;
  entries_.push_back({t, name, std::move(fn)});
  return t;
}

void NotificationCenter::removeObserver(Token t) {
  std::erase_if(entries_, [&](const Entry& e) { return e.token == t; });
}

void NotificationCenter::post(const Notification& n) {
  // Observers may add or remove observers while being told; work on a copy.
  auto entries = entries_;
  for (const auto& e : entries) {
    if (e.name == n.name) e.fn(n);
  }
}

}  // namespace KivoHost
