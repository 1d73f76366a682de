// The application delegate: the launch starts the core; app-wide lifecycle
// happenings become events.
#pragma once

#include "KivoHost/Platform/Application.h"

namespace KivoHost {

class AppDelegate : public ApplicationDelegate {
 public:
  bool didFinishLaunching() override;
  SceneConfiguration configurationForConnecting(const std::shared_ptr<SceneSession>& session,
                                                const SceneConnectionOptions& options) override;
  void didDiscardSceneSessions(const std::vector<std::shared_ptr<SceneSession>>& sessions) override;
  void didReceiveMemoryWarning() override;
  void willTerminate() override;
  void didRegisterForRemoteNotifications(const std::vector<uint8_t>& token) override;
  void didFailToRegisterForRemoteNotifications(const std::string& error) override;
};

}  // namespace KivoHost
