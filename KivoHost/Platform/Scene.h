// Scenes of the host's platform layer: sessions, activation, the user
// activities that request them, and the delegate protocol a scene reports to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KivoHost/Platform/Geometry.h"
#include "KivoHost/Platform/Traits.h"

namespace KivoHost {

class Window;
class WindowScene;

// Property-list style user information: integers and texts by key.
using UserInfoValue = std::variant<int64_t, std::string>;
using UserInfo = std::map<std::string, UserInfoValue>;

// The integer under key, or none when absent or not an integer.
std::optional<int64_t> UserInfoInt(const UserInfo& info, const std::string& key);

struct UserActivity {
  std::string activityType;
  UserInfo userInfo;
  std::string webpageURL;  // empty: none
};

inline constexpr char kSceneRoleApplication[] = "windowApplication";

class SceneSession {
 public:
  explicit SceneSession(std::string id, std::string role = kSceneRoleApplication)
      : persistentIdentifier(std::move(id)), role(std::move(role)) {}
  const std::string persistentIdentifier;
  const std::string role;
  UserInfo userInfo;
  std::shared_ptr<WindowScene> scene() const { return scene_.lock(); }
  void setScene(const std::shared_ptr<WindowScene>& s) { scene_ = s; }

 private:
  std::weak_ptr<WindowScene> scene_;
};

struct SceneConnectionOptions {
  std::vector<std::string> urlContexts;  // URLs handed over with the connection
  std::vector<UserActivity> userActivities;
};

class WindowSceneDelegate {
 public:
  virtual ~WindowSceneDelegate() = default;
  virtual void sceneWillConnect(const std::shared_ptr<WindowScene>& scene,
                                const std::shared_ptr<SceneSession>& session,
                                const SceneConnectionOptions& options) = 0;
  virtual void sceneDidDisconnect(const std::shared_ptr<WindowScene>&) {}
  virtual void sceneDidBecomeActive(const std::shared_ptr<WindowScene>&) {}
  virtual void sceneWillResignActive(const std::shared_ptr<WindowScene>&) {}
  virtual void sceneDidEnterBackground(const std::shared_ptr<WindowScene>&) {}
  virtual void sceneWillEnterForeground(const std::shared_ptr<WindowScene>&) {}
  virtual void sceneOpenURLContexts(const std::shared_ptr<WindowScene>&,
                                    const std::vector<std::string>& /*urls*/) {}
  virtual void sceneContinueUserActivity(const std::shared_ptr<WindowScene>&, const UserActivity&) {
  }
};

struct SceneConfiguration {
  std::string name;  // empty: none
  std::string role;
  // Stands for the delegate class: the system makes one delegate per scene.
  std::function<std::shared_ptr<WindowSceneDelegate>()> makeDelegate;
};

enum class ActivationState { Unattached, ForegroundActive, ForegroundInactive, Background };

class WindowScene : public std::enable_shared_from_this<WindowScene> {
 public:
  WindowScene(std::shared_ptr<SceneSession> session, Rect screenBounds, double screenScale,
              EdgeInsets safeArea, TraitCollection traits);

  std::shared_ptr<SceneSession> session() const { return session_; }
  ActivationState activationState() const { return state_; }
  bool foreground() const {
    return state_ == ActivationState::ForegroundActive ||
           state_ == ActivationState::ForegroundInactive;
  }
  std::shared_ptr<WindowSceneDelegate> delegate() const { return delegate_; }
  std::string title;

  // The screen in the interface's orientation, as the phone reports it:
  // the long side is the width while the scene is landscape.
  Rect screenBounds() const;
  double screenScale() const { return screenScale_; }
  EdgeInsets windowInsets() const { return safeArea_; }
  const TraitCollection& traits() const { return traits_; }

  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const { return key_.lock(); }

  // Asks the system to turn the scene now to one of these orientations
  // (an interface orientation mask). The system refuses, through the error
  // handler when one is given, a mask with none of the app's declared
  // orientations, or any request while refusals are switched on.
  void requestGeometryUpdate(unsigned orientations,
                             std::function<void(const std::string&)> errorHandler = nullptr);
  // Every request so far, in order, while `recordGeometryRequests` is on
  // (the headless model's tests read them; a real platform switches it off).
  const std::vector<unsigned>& geometryRequests() const { return geometryRequests_; }
  static inline bool recordGeometryRequests = true;
  // The orientation the scene is in (one bit of the mask).
  unsigned interfaceOrientation() const { return orientation_; }
  // The system's side: refuse every request with this description (empty:
  // grant again).
  std::string refuseGeometryUpdates;

  // Set by the system that runs the scene.
  void setActivationState(ActivationState s) { state_ = s; }
  void setDelegate(std::shared_ptr<WindowSceneDelegate> d) { delegate_ = std::move(d); }
  void setTraits(const TraitCollection& t);
  void setWindowInsets(EdgeInsets e) { safeArea_ = e; }

 private:
  friend class Window;
  std::shared_ptr<SceneSession> session_;
  ActivationState state_ = ActivationState::Unattached;
  std::shared_ptr<WindowSceneDelegate> delegate_;
  Rect screenBounds_;
  double screenScale_;
  EdgeInsets safeArea_;
  TraitCollection traits_;
  std::vector<std::weak_ptr<Window>> windows_;
  std::weak_ptr<Window> key_;
  std::vector<unsigned> geometryRequests_;
  unsigned orientation_ = 1u << 1;  // portrait
};

}  // namespace KivoHost
