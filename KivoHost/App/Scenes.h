// The scenes of windows that have one of their own, and the app's scene
// delegate. All of this is touched on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost {

namespace Scenes {

// The activity type that requests a window's own scene.
inline constexpr char kActivityType[] = "app.vantoro.kivo.window";
// The key of the window number in activities and session information.
inline constexpr char kWindowKey[] = "window";

// The session that currently shows each own-scene window.
inline std::map<int64_t, std::shared_ptr<SceneSession>> sessions;
// Windows whose scene was requested and has not connected yet.
inline std::set<int64_t> pending;
// Windows closed or hidden while pending: their scene goes as it connects.
inline std::set<int64_t> unwanted;

// Shows a window in its own scene.
void open(const HostWindow& w);
// Removes a window's own scene.
void close(int64_t id);
// Sessions the system discarded: the core closes their windows.
void discarded(const std::vector<std::shared_ptr<SceneSession>>& sessions);

// Empties the three tables (a fresh process state in tests).
void reset();

}  // namespace Scenes

class SceneDelegate : public WindowSceneDelegate {
 public:
  std::shared_ptr<Window> window;
  int64_t ownWindow = 0;  // 0 for the main scene

  void sceneWillConnect(const std::shared_ptr<WindowScene>& scene,
                        const std::shared_ptr<SceneSession>& session,
                        const SceneConnectionOptions& options) override;
  void sceneDidDisconnect(const std::shared_ptr<WindowScene>& scene) override;
  void sceneDidBecomeActive(const std::shared_ptr<WindowScene>& scene) override;
  void sceneWillResignActive(const std::shared_ptr<WindowScene>& scene) override;
  void sceneDidEnterBackground(const std::shared_ptr<WindowScene>& scene) override;
  void sceneWillEnterForeground(const std::shared_ptr<WindowScene>& scene) override;
  void sceneOpenURLContexts(const std::shared_ptr<WindowScene>& scene,
                            const std::vector<std::string>& urls) override;
  void sceneContinueUserActivity(const std::shared_ptr<WindowScene>& scene,
                                 const UserActivity& activity) override;
};

}  // namespace KivoHost
