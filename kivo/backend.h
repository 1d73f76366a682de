// The backend singleton and how Run obtains it.
//
// The core talks to the platform only through one Backend, created on first
// use, exactly once, by the process-wide backend factory:
//
//   - the platform's backend registers its factory before the product's
//     main runs (on phones the mobile backend does it in kivo_start, which
//     the host always calls; a registrar object alone in a file of a static
//     library would be dropped by the linker);
//   - a test sets its own factory before the application starts;
//   - without a registered factory the unsupported-platform backend serves,
//     whose every operation does nothing or reports that the platform is
//     not supported.
//
// The factory runs once, under the singleton's lock: it must not call
// backend() itself.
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
