// Starting a task.
//
// A task is an OS thread that runs one function and ends with it. Every
// thread of the core is started here so that the policy (detached, named,
// exceptions fatal) lives in one place.
#pragma once

#include <functional>
#include <string>

namespace kivo {

// Starts `fn` on a new detached thread. `name` (at most 15 bytes are kept)
// shows in debuggers. An exception escaping `fn` is fatal.
void Go(std::function<void()> fn, std::string name = "kivo-task");

}  // namespace kivo
