// The program's arguments delivered as opened URLs and files at ready.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The arguments whose scheme the application handles, in order.
std::vector<std::string> urlArgs(const std::vector<std::string>& args);

// The arguments that name existing regular files with one of the
// comma-separated extensions (none when the list is empty); "file" URLs
// become their paths and relative paths are joined to dir.
std::vector<std::string> fileArgs(const std::vector<std::string>& args, std::string_view extensions,
                                  const std::string& dir);
// The same with the build's extensions and the start directory.
std::vector<std::string> fileArgs(const std::vector<std::string>& args);

// Case-insensitive: the build's URL schemes, then those registered at run
// time.
bool handlesScheme(std::string_view scheme);
void registerHandledScheme(std::string_view scheme);
void unregisterHandledScheme(std::string_view scheme);
void resetHandledSchemes();

// Fires every URL on onOpenURL, then every file on onOpenFile.
void deliverArgs(const std::vector<std::string>& args);
// deliverArgs over the process's arguments without the program name.
void launchArgs();

}  // namespace kivo
