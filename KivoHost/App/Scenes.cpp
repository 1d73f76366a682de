/*
 * Gives windows scenes of their own and connects the platform's scene callbacks to the host. A
 * request passes from pending to sessions when its scene connects, or leaves pending when it
 * fails; a close in between is remembered in unwanted and carried out on connection. The delegate
 * tells an own scene from the main one by the window number found in the activity or the session,
 * and turns lifecycle callbacks into core events.
 */
#include "KivoHost/App/Scenes.h"

#include <cstdio>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace Scenes {

void open(const HostWindow& w) {
  int64_t id = w.id;
  // Showing again withdraws an earlier close. For show, hide, show of window 5 before it connects,
  // one request is made and its scene is kept.
  unwanted.erase(id);
  if (pending.contains(id)) return;  // the request is on its way
  auto& app = Application::Shared();
  // Bringing an existing scene forward can fail as well as making a new one;
  // either way only this line is left. Only a new scene's request is pending.
  auto report = [](const std::string& error) {
    std::fprintf(stderr, "kivo: opening a window: %s\n", error.c_str());
  };
  if (auto it = sessions.find(id); it != sessions.end()) {
    app.requestSceneSessionActivation(it->second, std::nullopt, report);
    return;
  }
  UserActivity activity;
  activity.activityType = kActivityType;
  activity.userInfo[kWindowKey] = id;
  // Entered before the request, so that a failure reported at once still finds the number to
  // remove and a later open can ask again.
  pending.insert(id);
  app.requestSceneSessionActivation(nullptr, activity, [id, report](const std::string& error) {
    pending.erase(id);
    report(error);
  });
}

// Handles a scene that is still on its way as well as a connected one; a number with neither is
// ignored.
void close(int64_t id) {
  if (pending.contains(id)) unwanted.insert(id);
  auto it = sessions.find(id);
  if (it == sessions.end()) return;
  auto session = it->second;
  // Removed before the destruction is requested: when the session is later reported as discarded,
  // it no longer matches an entry, and the core isn't told of a close it asked for.
  sessions.erase(it);
  auto& app = Application::Shared();
  auto host = Host::shared();
  if (host->window) {
    // The main scene is brought forward before the other one goes.
    if (auto scene = host->window->windowScene(); scene && scene->session())
      app.requestSceneSessionActivation(scene->session(), std::nullopt, nullptr);
  }
  app.requestSceneSessionDestruction(session);
}

void discarded(const std::vector<std::shared_ptr<SceneSession>>& list) {
  for (auto& session : list) {
    if (!session) continue;
    auto id = UserInfoInt(session->userInfo, kWindowKey);
    if (!id) continue;
    auto it = sessions.find(*id);
    // Only the session now registered for the window counts; another one that merely carries the
    // same number must not close it.
    if (it == sessions.end() || it->second != session) continue;
    // The entry goes before the event, so a close call from the core in answer finds no session to
    // destroy again.
    sessions.erase(it);
    if (Host::shared()->find(*id)) sendEvent(Event::closedByPage(*id));
  }
}

void reset() {
  sessions.clear();
  pending.clear();
  unwanted.clear();
}

}  // namespace Scenes

namespace {
// Another connected scene than this one that passes the test.
bool otherScene(const std::shared_ptr<WindowScene>& self, bool (*test)(const WindowScene&)) {
  for (auto& s : Application::Shared().connectedScenes()) {
    if (s != self && test(*s)) return true;
  }
  return false;
}
}  // namespace

void SceneDelegate::sceneWillConnect(const std::shared_ptr<WindowScene>& scene,
                                     const std::shared_ptr<SceneSession>& session,
                                     const SceneConnectionOptions& options) {
  auto& app = Application::Shared();
  auto host = Host::shared();

  std::optional<int64_t> id;
  for (auto& a : options.userActivities) {
    if (a.activityType != Scenes::kActivityType) continue;
    // The first activity of this type with an integer number wins; one without a usable number is
    // passed over.
    if ((id = UserInfoInt(a.userInfo, Scenes::kWindowKey))) break;
  }
  // A restored session may come without an activity. Its number was written to the session when it
  // connected earlier.
  if (!id) id = UserInfoInt(session->userInfo, Scenes::kWindowKey);

  if (id) {
    Scenes::pending.erase(*id);
    // Both marks are cleared before the decision, so a refused scene leaves nothing behind that
    // would affect a later one with this number.
    bool wasUnwanted = Scenes::unwanted.erase(*id) > 0;
    auto w = host->find(*id);
    // A closed window is missing from the table, while a hidden one is still there and is caught
    // by its mark.
    if (!w || wasUnwanted) {
      app.requestSceneSessionDestruction(session);
      return;
    }
    auto container = std::make_shared<ViewController>();
    window = Window::Make(scene);
    window->setRootViewController(container);
    auto wc = Navigation::shared()->controller(w);
    container->addChild(wc);
    auto v = wc->view();
    v->setFrame(container->view()->bounds());
    v->autoresizingMask = View::FlexibleSize;
    container->view()->addSubview(v);
    wc->didMoveToParent(container.get());
    window->makeKeyAndVisible();
    ownWindow = *id;
    // Lets the same session find its window again after a disconnect.
    session->userInfo[Scenes::kWindowKey] = *id;
    Scenes::sessions[*id] = session;
    scene->title = wc->title();
    // The view now sits in the scene's window, so its scale and size can be measured there.
    w->reportSize();
    return;
  }

  // The refused delegate keeps a null window, so its disconnect leaves the main window alone.
  if (host->window) {  // there is only one main scene
    app.requestSceneSessionDestruction(session);
    return;
  }
  window = Window::Make(scene);
  window->setRootViewController(host->root);
  window->makeKeyAndVisible();
  host->window = window;
  // Addresses from both sources are joined into one event, URL contexts first.
  std::vector<std::string> urls = options.urlContexts;
  for (auto& a : options.userActivities) {
    if (!a.webpageURL.empty()) urls.push_back(a.webpageURL);
  }
  if (!urls.empty()) sendEvent(Event::openURLs(urls));
}

// The session stays in the table, since a disconnected scene may come back; only close, discarded
// and reset remove it.
void SceneDelegate::sceneDidDisconnect(const std::shared_ptr<WindowScene>&) {
  if (ownWindow != 0 && window) {
    // Detached, not dropped: the window's controller returns when the scene
    // reconnects.
    if (auto container = window->rootViewController();
        container && !container->children().empty()) {
      auto child = container->children().front();
      child->willMoveToParent(nullptr);
      // Asking for the view of a controller that hasn't loaded it would create it just to remove
      // it.
      if (child->isViewLoaded()) child->view()->removeFromSuperview();
      child->removeFromParent();
    }
  }
  auto host = Host::shared();
  if (ownWindow == 0 && window && host->window == window) host->window = nullptr;
  // Frees the host's root controller for the window of the next main scene.
  if (window) window->setRootViewController(nullptr);
  window = nullptr;
}

void SceneDelegate::sceneDidBecomeActive(const std::shared_ptr<WindowScene>&) {
  sendEvent(Event::active(true));
  // The main scene sends 0, the initial value of ownWindow.
  if (Application::Shared().supportsMultipleScenes()) sendEvent(Event::windowFront(ownWindow));
}

void SceneDelegate::sceneWillResignActive(const std::shared_ptr<WindowScene>& scene) {
  // With two active scenes, the first to resign sends nothing and the second sends the event.
  if (otherScene(scene, [](const WindowScene& s) {
        return s.activationState() == ActivationState::ForegroundActive;
      }))
    return;
  sendEvent(Event::active(false));
}

void SceneDelegate::sceneDidEnterBackground(const std::shared_ptr<WindowScene>& scene) {
  // Any other foreground scene counts here, even an inactive one, unlike the test for resigning.
  if (otherScene(scene, [](const WindowScene& s) { return s.foreground(); })) return;
  sendEvent(Event::background(true));  // waits until the core has handled it
}

void SceneDelegate::sceneWillEnterForeground(const std::shared_ptr<WindowScene>&) {
  sendEvent(Event::background(false));
}

void SceneDelegate::sceneOpenURLContexts(const std::shared_ptr<WindowScene>&,
                                         const std::vector<std::string>& urls) {
  sendEvent(Event::openURLs(urls));
}

void SceneDelegate::sceneContinueUserActivity(const std::shared_ptr<WindowScene>&,
                                              const UserActivity& activity) {
  if (activity.webpageURL.empty()) return;
  std::vector<std::string> urls{activity.webpageURL};
  sendEvent(Event::openURLs(urls));
}

}  // namespace KivoHost
