// The process-level steps of the application: exit, signals, relaunch and
// the clean-up of earlier self-updates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// Flushes standard output and error and ends the process at once. Static
// destructors do not run: tasks of the core may still be using what they
// would destroy.
[[noreturn]] void exitProcess(int status);

// The first interrupt or terminate signal (of those not ignored) posts the
// quit; the second ends the process with 128 + the signal number. Installed
// once per process.
void quitOnSignals();

// Starts the program again with args (without the program name), or hands
// the arguments to the development tool and exits when it launched us.
void relaunchProgram(const std::vector<std::string>& args, bool argsGiven);

// Whether a directory entry is a leftover of an earlier self-update
// (".*.old-*").
bool isUpdateLeftover(std::string_view name);
// Removes every leftover in dir; errors are ignored.
void removeUpdateLeftovers(const std::string& dir);

}  // namespace kivo
