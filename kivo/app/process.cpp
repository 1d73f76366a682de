/*
 * Signals pass from a handler through a pipe to a watcher task, which posts the quit to the main
 * loop for the first and ends the process for the second. Relaunching builds on the start-up
 * facts: under the development tool it leaves the arguments in a file and exits, otherwise it
 * spawns the recorded executable and returns, so ending this process is left to the caller. The
 * update clean-up is independent of both and works on directory entry names alone.
 */
#include "kivo/app/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/base/task.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/startup.h"

extern char** environ;

namespace kivo {

void exitProcess(int status) {
  // _exit does not flush stdio buffers, so text still held there would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int sig) {
  // write may change errno, which the interrupted code may be about to read for its own call.
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  // Nothing else is safe in a handler; the watcher does the rest.
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &b, 1);
  errno = saved;
}

void watchSignals() {
  int seen = 0;
  for (;;) {
    unsigned char b;
    ssize_t n = read(signalPipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    // The count covers both signals together: SIGINT (2) followed by SIGTERM (15) posts the quit,
    // then exits with 128 + 15 = 143.
    if (++seen == 1) {
      loop.post([] { appState().quit(); });
    } else {
      exitProcess(128 + b);
    }
  }
}

}  // namespace

void quitOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The pipe must exist before a handler is installed, since the handler writes to it at once.
    if (pipe2(signalPipe, O_CLOEXEC) != 0) return;
    bool any = false;
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      // An ignored signal stays ignored across exec, so a parent's choice to shield the program
      // from it is kept.
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      if (sigaction(sig, &sa, nullptr) == 0) any = true;
    }
    if (any) Go(watchSignals, "kivo-signals");
  });
}

namespace {

// Hands the arguments to the development tool as NUL-terminated strings.
void passArgsToDevTool(const std::vector<std::string>& args) {
  if (devRelaunchFile.empty()) {
    std::fprintf(stderr,
                 "kivo: this kivo dev cannot pass Relaunch's arguments to the build; update it\n");
    return;
  }
  // The arguments "a" and "bc" become five bytes, a NUL b c NUL; an empty argument is a lone NUL.
  // With no arguments the file is still created or emptied, so none from before remain.
  std::string data;
  for (const auto& a : args) {
    data += a;
    data += '\0';
  }
  std::string err;
  int fd = open(devRelaunchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = std::strerror(errno);
  } else {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = write(fd, data.data() + off, data.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = std::strerror(errno);
        break;
      }
      off += static_cast<size_t>(n);
    }
    // close can report a write error that was delayed; an earlier error is kept.
    if (::close(fd) != 0 && err.empty()) err = std::strerror(errno);
  }
  if (!err.empty()) {
    std::fprintf(stderr, "kivo: cannot pass Relaunch's arguments to kivo dev: %s: %s\n",
                 devRelaunchFile.c_str(), err.c_str());
  }
}

}  // namespace

void relaunchProgram(const std::vector<std::string>& args, bool argsGiven) {
  // Also takes KIVO_DEV out of environ, which the spawned process inherits.
  takeDevMarker();
  if (devLaunched) {
    // The development tool restarts the build itself when we exit with 75.
    if (argsGiven) passArgsToDevTool(args);
    exitProcess(75);
  }
  std::vector<std::string> argv{startExe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // These pointers refer to the strings inside argv, so argv must not change from here until the
  // spawn.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, startDir.c_str());
  // The new process shares standard output and error and nothing else: its
  // input is the null device, and descriptors this process opened without
  // close-on-exec (pipes, sockets of other parts) stay behind.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid;
  // Not waited for: this process is ending.
  int rc = posix_spawn(&pid, startExe.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0)
    std::fprintf(stderr, "kivo: cannot relaunch %s: %s\n", startExe.c_str(), std::strerror(rc));
}

bool isUpdateLeftover(std::string_view name) {
  return name.size() > 1 && name.front() == '.' && name.find(".old-", 1) != std::string_view::npos;
}

void removeUpdateLeftovers(const std::string& dir) {
  std::error_code ec;
  // Matches are collected first because removing entries during the iteration could affect what it
  // visits.
  std::vector<std::filesystem::path> found;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (isUpdateLeftover(it->path().filename().string())) found.push_back(it->path());
  }
  for (const auto& p : found) std::filesystem::remove_all(p, ec);
}

}  // namespace kivo
