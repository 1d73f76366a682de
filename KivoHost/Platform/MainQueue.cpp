#include "KivoHost/Platform/MainQueue.h"

#include <mutex>

#include "KivoHost/Platform/Sim/SimMainQueue.h"

namespace KivoHost {

namespace {
std::mutex installMu;
std::shared_ptr<MainQueue> installed;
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
