#include "kivo/app/backend.h"

#include <mutex>

#include "kivo/internal/unsupported/backend.h"

namespace kivo {

namespace {

struct backendSingleton {
  std::mutex mu;
  BackendFactory factory;
  BackendFactory platform;
  std::shared_ptr<platform::Backend> made;
};

backendSingleton& single() {
  // Constructed on first use: factories register themselves from other
  // files' static initialisation.
  static backendSingleton* s = new backendSingleton;
  return *s;
}

}  // namespace

void SetBackendFactory(BackendFactory factory) {
  auto& s = single();
  std::lock_guard<std::mutex> lock(s.mu);
  s.factory = std::move(factory);
}

void SetPlatformBackend(BackendFactory factory) {
  auto& s = single();
  std::lock_guard<std::mutex> lock(s.mu);
  s.platform = std::move(factory);
}

std::shared_ptr<platform::Backend> backend() {
  auto& s = single();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.made) {
    // The factory runs under the lock: exactly one backend, however many
    // tasks ask first.
    if (s.factory) {
      s.made = s.factory();
    } else if (s.platform) {
      s.made = s.platform();
    } else {
      s.made = std::make_shared<unsupported::Backend>();
    }
  }
  return s.made;
}

std::pair<std::shared_ptr<platform::DeviceBackend>, bool> device() {
  auto dev = std::dynamic_pointer_cast<platform::DeviceBackend>(backend());
  return {dev, dev != nullptr};
}

void resetBackend() {
  std::shared_ptr<platform::Backend> old;
  auto& s = single();
  std::lock_guard<std::mutex> lock(s.mu);
  old = std::move(s.made);
  s.factory = nullptr;
}

}  // namespace kivo
