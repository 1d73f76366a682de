#include "KivoHost/Platform/MainQueue.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KivoHost {

namespace {
// Core threads may post until the very end of the process: never destroyed.
std::mutex& installMu = *new std::mutex();
std::shared_ptr<MainQueue>& installed = *new std::shared_ptr<MainQueue>();
}  // namespace

std::shared_ptr<MainQueue> MainQueue::shared() {
  std::lock_guard<std::mutex> lock(installMu);
  // A build that forgot its platform must not run on some other one
  // without anybody noticing.
  if (!installed) {
    std::fputs("kivo: no main queue is installed\n", stderr);
    std::abort();
  }
  return installed;
}

MainQueue& MainQueue::main() { return *shared(); }

void MainQueue::install(std::shared_ptr<MainQueue> queue) {
  std::lock_guard<std::mutex> lock(installMu);
  installed = std::move(queue);
}

}  // namespace KivoHost
