#include "KivoHost/Platform/MainQueue.h"

#include <mutex>

#include "KivoHost/Platform/Sim/SimMainQueue.h"

namespace KivoHost {

namespace {
// Core threads may post until the very end of the process: never destroyed.
std::mutex& installMu = *new std::mutex();
std::shared_ptr<MainQueue>& installed = *new std::shared_ptr<MainQueue>();
}  // namespace

std::shared_ptr<MainQueue> MainQueue::shared() {
  std::lock_guard<std::mutex> lock(installMu);
  if (!installed) installed = std::make_shared<SimMainQueue>();
  return installed;
}

MainQueue& MainQueue::main() { return *shared(); }

void MainQueue::install(std::shared_ptr<MainQueue> queue) {
  std::lock_guard<std::mutex> lock(installMu);
  installed = std::move(queue);
}

}  // namespace KivoHost
