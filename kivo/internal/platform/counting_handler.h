// An application handler for tests, fuzzers and benchmarks that does nothing
// but count how often the backend called it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "kivo/internal/platform/interfaces.h"

namespace kivo::platform::testing {

class CountingAppHandler : public AppHandler {
 public:
  std::atomic<int> calls{0};  // every operation the backend called

  void Activated(bool) override { ++calls; }
  void DidBecomeActive() override { ++calls; }
  void DidResignActive() override { ++calls; }
  void Dispatch() override { ++calls; }
  void DisplaysChanged() override { ++calls; }
  void HotkeyBound(int, const std::string&) override { ++calls; }
  void HotkeyPressed(int) override { ++calls; }
  void LocaleChanged() override { ++calls; }
  void MediaCommand(platform::MediaCommand, Duration) override { ++calls; }
  void MemoryWarning() override { ++calls; }
  void MenuItemClicked(int) override { ++calls; }
  void NetworkChanged(const NetworkStatus&) override { ++calls; }
  void NotificationClicked(const std::string&) override { ++calls; }
  void OpenFiles(const std::vector<std::string>&) override { ++calls; }
  void OpenURLs(const std::vector<std::string>&) override { ++calls; }
  void PowerEvent(const std::string&) override { ++calls; }
  bool QuitRequested() override {
    ++calls;
    return true;
  }
  void Ready() override { ++calls; }
  void Terminating() override { ++calls; }
  void ThemeChanged() override { ++calls; }
};

}  // namespace kivo::platform::testing
