// The build identity and the facts the core records when the process starts.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The build identity: production, packageName, packageVersion,
// packageIdentifier, packageURLSchemes, packageFileExtensions (generated
// from kivo/app/build_identity.h.in).
#include "kivo/app/build_identity.h"

namespace kivo {

// The process's arguments, program name first, with the login marker
// removed (the core's view of the command line).
extern std::vector<std::string> processArgs;

// Start-up facts captured before the product's code runs.
extern std::string startDir;
extern std::string startExe;
extern int appPid;
extern bool openedAtLogin;
extern bool devLaunched;
extern bool devBackground;
extern std::string devRelaunchFile;
// Starts as devBackground; the first activation or focus clears it.
extern bool backgroundShow;

// Development mode: production is not "1" and KIVO_ENV is not "production".
bool devMode();

// Removes the first argument after the program name that is exactly
// "--kivo-opened-at-login"; reports whether there was one.
std::pair<std::vector<std::string>, bool> takeLoginArg(std::vector<std::string> args);

// Removes KIVO_DEV from the environment; "1" (outside production) sets
// devLaunched. Safe to call again.
void takeDevMarker();

// The absolute path of the executable given how it was named: a relative
// path is joined to dir after a leading "./" is dropped.
std::string absoluteExe(const std::string& exe, const std::string& dir);

// Reads the command line and environment into the facts above. Runs once
// at static initialisation; tests call it again after changing what it
// reads.
void captureStartup(std::vector<std::string> args);

// The arguments this process was started with, as the kernel has them.
std::vector<std::string> commandLine();

}  // namespace kivo
