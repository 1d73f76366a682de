/*
 * Checks the simulated system from the app's side: the order of lifecycle callbacks, deferred
 * session destruction, the time zone cache and the run loop. One recorder acts as both the app
 * delegate and the scene delegate, so both kinds of event land in a single log whose order can be
 * compared. Each test that uses it must set its self pointer before a scene connects.
 */
#include "KivoHost/Platform/Sim/SimApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KivoHost {
namespace {

// Records what the system tells the app, in order.
class Recorder : public ApplicationDelegate, public WindowSceneDelegate {
 public:
  explicit Recorder(SimApplication& app) : app(app) {}
  bool didFinishLaunching() override {
    log.push_back("launch");
    return true;
  }
  SceneConfiguration configurationForConnecting(const std::shared_ptr<SceneSession>&,
                                                const SceneConnectionOptions&) override {
    // Hands every scene the recorder itself. The pointer is weak so that the recorder does not own
    // itself; if self was never set, lock() gives null and the scene has no delegate.
    return {"", kSceneRoleApplication, [this] { return self.lock(); }};
  }
  void willTerminate() override { log.push_back("terminate"); }
  void didDiscardSceneSessions(const std::vector<std::shared_ptr<SceneSession>>& s) override {
    // Reading only the first entry is enough, as SimApplication reports one session per call.
    log.push_back("discard " + s[0]->persistentIdentifier);
  }
  void sceneWillConnect(const std::shared_ptr<WindowScene>& scene,
                        const std::shared_ptr<SceneSession>&,
                        const SceneConnectionOptions&) override {
    log.push_back("connect");
    Window::Make(scene)->makeKeyAndVisible();
  }
  void sceneDidDisconnect(const std::shared_ptr<WindowScene>&) override {
    log.push_back("disconnect");
  }
  void sceneDidBecomeActive(const std::shared_ptr<WindowScene>& s) override {
    // The letter records the state seen inside the callback: "A" shows that the scene was already
    // active when told, and "?" would show a wrong order.
    log.push_back(std::string("active ") +
                  (s->activationState() == ActivationState::ForegroundActive ? "A" : "?"));
  }
  void sceneWillResignActive(const std::shared_ptr<WindowScene>& s) override {
    // As on the phone, still active while told.
    log.push_back(std::string("resign ") +
                  (s->activationState() == ActivationState::ForegroundActive ? "A" : "?"));
  }
  void sceneDidEnterBackground(const std::shared_ptr<WindowScene>& s) override {
    log.push_back(std::string("background ") +
                  (s->activationState() == ActivationState::Background ? "B" : "?"));
  }
  void sceneWillEnterForeground(const std::shared_ptr<WindowScene>&) override {
    log.push_back("foreground");
  }
  SimApplication& app;
  std::weak_ptr<Recorder> self;
  std::vector<std::string> log;
};

// activate() on a freshly connected scene yields both "foreground" and "active A"; the single
// disconnect() call yields the last three entries by way of background() and resign().
TEST(SimApplicationTest, SceneTransitionsComeInThePlatformsOrder) {
  SimApplication app;
  auto r = std::make_shared<Recorder>(app);
  r->self = r;
  app.launch(r);
  auto scene = app.connectScene();
  app.activate(scene);
  app.disconnect(scene);  // backgrounds first
  EXPECT_EQ(r->log, (std::vector<std::string>{"launch", "connect", "foreground", "active A",
                                              "resign A", "background B", "disconnect"}));
  EXPECT_TRUE(app.connectedScenes().empty());
  // The local variable still keeps the scene alive, so a weak link alone would not be null here;
  // this checks that disconnect() clears it.
  EXPECT_EQ(scene->session()->scene(), nullptr);
}

TEST(SimApplicationTest, DestructionWaitsForTheCurrentCallbackToReturn) {
  SimApplication app;
  auto r = std::make_shared<Recorder>(app);
  r->self = r;
  app.launch(r);
  auto scene = app.connectScene();
  app.requestSceneSessionDestruction(scene->session());
  // Still connected, because the request has only queued a block; settle() runs it.
  EXPECT_EQ(app.connectedScenes().size(), 1u);
  app.settle();
  EXPECT_TRUE(app.connectedScenes().empty());
  // The discard comes last, after the scene's own "disconnect".
  EXPECT_EQ(r->log.back(), "discard " + scene->session()->persistentIdentifier);
  EXPECT_EQ(app.destroyedSessions().size(), 1u);
}

TEST(SimApplicationTest, TheSystemTimeZoneStaysCachedUntilReset) {
  SimApplication app(SimDevice{.timeZone = "Europe/Paris"});
  EXPECT_EQ(app.systemTimeZoneIdentifier(), "Europe/Paris");
  app.setTimeZone("America/Lima");
  // The first read filled the cache, so the change to Lima stays unseen until the reset below.
  EXPECT_EQ(app.systemTimeZoneIdentifier(), "Europe/Paris");
  app.resetSystemTimeZone();
  EXPECT_EQ(app.systemTimeZoneIdentifier(), "America/Lima");
}

TEST(SimApplicationTest, RunServesTheQueueWithDelaysUntilStopped) {
  SimApplication app;
  auto r = std::make_shared<Recorder>(app);
  r->self = r;
  // Queued before run() and due at 0.02 s of virtual time. It can fire only because the loop in
  // run() advances the clock by real elapsed time; without that the test would never end.
  app.queue().asyncAfter(0.02, [&] { app.stop(); });
  EXPECT_EQ(app.run(r), 0);
  EXPECT_EQ(r->log.front(), "launch");
  EXPECT_EQ(r->log.back(), "terminate");
}

}  // namespace
}  // namespace KivoHost
