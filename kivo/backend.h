// The backend singleton and how Run obtains it.
//
// The core talks to the platform only through one Backend, created on first
// use, exactly once, by the process-wide backend factory. The platform's
// backend registers its factory at static initialisation (on phones the
// mobile backend does); a test sets its own before the application starts.
// Without a registered factory the unsupported-platform backend serves,
// whose every operation does nothing or reports that the platform is not
// supported.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "kivo/internal/platform/platform.h"

namespace kivo {

using BackendFactory = std::function<std::shared_ptr<platform::Backend>()>;

// Replaces the factory. Only a backend not created yet is affected.
void SetBackendFactory(BackendFactory factory);

// The backend, created by the factory on the first call.
std::shared_ptr<platform::Backend> backend();

// The backend viewed as the optional DeviceBackend (phones), and whether
// it implements it.
std::pair<std::shared_ptr<platform::DeviceBackend>, bool> device();

// For tests only: forgets the backend and the factory.
void resetBackend();

}  // namespace kivo
