#include "KivoHost/Platform/Audio.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KivoHost {

namespace {
// Completion handlers may run on engine threads until the process ends.
std::mutex& installMu = *new std::mutex();
std::shared_ptr<AudioSystem>& installed = *new std::shared_ptr<AudioSystem>();
}  // namespace

std::shared_ptr<AudioSystem> AudioSystem::shared() {
  std::lock_guard<std::mutex> lock(installMu);
  if (!installed) {
    std::fputs("kivo: no audio system is installed\n", stderr);
    std::abort();
  }
  return installed;
}

void AudioSystem::install(std::shared_ptr<AudioSystem> system) {
  std::lock_guard<std::mutex> lock(installMu);
  installed = std::move(system);
}

}  // namespace KivoHost
