// The scene side of AppDelegate without starting a core: for host tests and
// fuzzers that play the platform against the host alone.
#pragma once

#include <memory>
#include <vector>

#include "KivoHost/App/Scenes.h"
#include "KivoHost/Platform/Application.h"

namespace KivoHost::testing {

class SceneAppDelegate : public ApplicationDelegate {
 public:
  bool didFinishLaunching() override { return true; }
  SceneConfiguration configurationForConnecting(const std::shared_ptr<SceneSession>& s,
                                                const SceneConnectionOptions&) override {
    return {"", s->role, [] { return std::make_shared<SceneDelegate>(); }};
  }
  void didDiscardSceneSessions(const std::vector<std::shared_ptr<SceneSession>>& s) override {
    Scenes::discarded(s);
  }
};

}  // namespace KivoHost::testing
