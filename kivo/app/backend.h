// The backend singleton and how Run obtains it.
//
// The core talks to the platform only through one Backend, created on first
// use, exactly once, by the first of these that is there:
//
//   - a factory set with SetBackendFactory (tests set their own before the
//     application starts);
//   - the platform's backend, registered at static initialisation with
//     SetPlatformBackend by every program linked with it (the mobile
//     library links its registration into the program itself: alone in a
//     file of a static library it would be dropped by the linker), whether
//     or not a host ever starts the core;
//   - the unsupported-platform backend, whose every operation does nothing
//     or reports that the platform is not supported.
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

// Registers the platform's backend, used when no factory is set. Kept
// across resetBackend.
void SetPlatformBackend(BackendFactory factory);

// The backend, created by the factory on the first call.
std::shared_ptr<platform::Backend> backend();

// The backend viewed as the optional DeviceBackend (phones), and whether
// it implements it.
std::pair<std::shared_ptr<platform::DeviceBackend>, bool> device();

// For tests only: forgets the backend and the factory (not the platform's).
void resetBackend();

}  // namespace kivo
