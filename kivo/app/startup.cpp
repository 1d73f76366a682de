#include "kivo/app/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kivo {

std::vector<std::string> processArgs;
std::string startDir;
std::string startExe;
int appPid = 0;
bool openedAtLogin = false;
bool devLaunched = false;
bool devBackground = false;
std::string devRelaunchFile;
bool backgroundShow = false;

namespace {

const char kLoginMarker[] = "--kivo-opened-at-login";

// Reads and removes an environment variable.
std::pair<std::string, bool> takeEnv(const char* key) {
  const char* v = std::getenv(key);
  if (v == nullptr) return {"", false};
  std::string out = v;
  unsetenv(key);
  return {out, true};
}

}  // namespace

bool devMode() {
  if (production == "1") return false;
  const char* env = std::getenv("KIVO_ENV");
  return env == nullptr || std::string(env) != "production";
}

std::pair<std::vector<std::string>, bool> takeLoginArg(std::vector<std::string> args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kLoginMarker) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return {std::move(args), true};
    }
  }
  return {std::move(args), false};
}

void takeDevMarker() {
  auto [v, set] = takeEnv("KIVO_DEV");
  if (set && v == "1" && production != "1") devLaunched = true;
}

std::string absoluteExe(const std::string& exe, const std::string& dir) {
  if (exe.empty()) return "";
  if (exe.front() == '/') return exe;
  std::string rel = exe;
  if (rel.rfind("./", 0) == 0) rel = rel.substr(2);
  return (std::filesystem::path(dir) / rel).lexically_normal().string();
}

std::vector<std::string> commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

void captureStartup(std::vector<std::string> args) {
  // The development tool passes these once; the child it starts must not
  // inherit them.
  devRelaunchFile = takeEnv("KIVO_DEV_RELAUNCH").first;
  devBackground = takeEnv("KIVO_DEV_BACKGROUND").first == "1" && production != "1";
  backgroundShow = devBackground;

  auto [rest, atLogin] = takeLoginArg(std::move(args));
  processArgs = std::move(rest);
  openedAtLogin = atLogin;

  std::error_code ec;
  startDir = std::filesystem::current_path(ec).string();
  // The kernel's own answer survives a program started through PATH, where
  // joining the bare name to the working directory would be wrong.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && self.is_absolute()) {
    startExe = self.string();
  } else {
    startExe = absoluteExe(processArgs.empty() ? "" : processArgs.front(), startDir);
  }
  appPid = static_cast<int>(getpid());

  takeDevMarker();
}

namespace {
// Before the product's code: static initialisation of this file runs after
// the definitions above and before main.
[[maybe_unused]] const bool captured = (captureStartup(commandLine()), true);
}  // namespace

}  // namespace kivo
