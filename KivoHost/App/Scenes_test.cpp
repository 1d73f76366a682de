/*
 * Plays scene connections, activations and discards against the host and checks its scene tables,
 * the requests it makes and the events it sends. An own-scene test usually shows window 5, which
 * queues a request, then lets the simulator grant or fail it; settle runs before the results are
 * examined. The main-scene tests connect within the test itself, so that they can choose the
 * launch options.
 */
#include "KivoHost/App/Scenes.h"

#include <gtest/gtest.h>

#include "KivoHost/App/HostTestFixture.h"

namespace KivoHost {
namespace {

using testing::HostFixture;

class MainSceneTest : public HostFixture {};

TEST_F(MainSceneTest, URLsAtLaunchArriveAsOneEventAndLaterOnesThroughURLContexts) {
  SceneConnectionOptions o;
  o.urlContexts = {"vantoro://open/1", "file:///tmp/a.txt"};
  UserActivity a;
  a.webpageURL = "https://vantoro.app/x";
  o.userActivities = {a};
  auto scene = mainScene(o);
  // URL contexts come before the activity's page, whatever order the options were filled in.
  std::vector<std::string> urls{"vantoro://open/1", "file:///tmp/a.txt", "https://vantoro.app/x"};
  ASSERT_EQ(events(EventOp::OpenURLs), std::vector<Bytes>{Event::openURLs(urls)});

  app->openURLs(scene, {"vantoro://later"});
  std::vector<std::string> later{"vantoro://later"};
  EXPECT_EQ(events(EventOp::OpenURLs).back(), Event::openURLs(later));

  UserActivity plain;  // no web page: nothing to open
  app->continueActivity(scene, plain);
  UserActivity web;
  web.webpageURL = "https://vantoro.app/y";
  app->continueActivity(scene, web);
  std::vector<std::string> y{"https://vantoro.app/y"};
  // One event from launch, one from the later URL and one from the web activity; the plain
  // activity added none.
  EXPECT_EQ(events(EventOp::OpenURLs).size(), 3u);
  EXPECT_EQ(events(EventOp::OpenURLs).back(), Event::openURLs(y));
}

TEST_F(MainSceneTest, ConnectingShowsTheRootAndASecondMainSceneIsDestroyed) {
  auto first = mainScene();
  ASSERT_NE(host()->window, nullptr);
  EXPECT_EQ(host()->window->rootViewController(), host()->root);
  EXPECT_TRUE(host()->window->isKeyWindow());
  EXPECT_TRUE(events(EventOp::OpenURLs).empty());  // nothing was handed over

  // The host already has a main window, and this connection names no window number, so its session
  // is sent away.
  auto second = app->connectScene();
  app->settle();
  ASSERT_EQ(app->destroyedSessions().size(), 1u);
  EXPECT_EQ(app->destroyedSessions()[0], second->session());
  EXPECT_EQ(host()->window->windowScene(), first);
}

TEST_F(MainSceneTest, ComingToTheForegroundAndActivationSendTheirEvents) {
  mainScene();
  // Compared as a whole to fix the order: foreground first, then active, then the front window,
  // with 0 for the main scene.
  std::vector<Bytes> expected{Event::background(false), Event::active(true), Event::windowFront(0)};
  EXPECT_EQ(sent, expected);
}

// The root belongs to the host and outlives the scene's window, so the second connection must show
// the same object.
TEST_F(MainSceneTest, DisconnectClearsTheMainWindowAndTheRootComesBack) {
  auto scene = mainScene();
  app->disconnect(scene);
  EXPECT_EQ(host()->window, nullptr);
  auto again = mainScene();
  ASSERT_NE(host()->window, nullptr);
  EXPECT_EQ(host()->window->rootViewController(), host()->root);
}

class OwnSceneTest : public HostFixture {
 protected:
  void SetUp() override {
    // A window gets its own scene only on a pad; on another device the flag would be false and the
    // assertion below would end the setup.
    start(SimDevice{.idiom = UserInterfaceIdiom::Pad});
    main = mainScene();
    w = createWindow(5, /*ownScene=*/true);
    ASSERT_TRUE(w->ownScene);
  }
  std::shared_ptr<WindowScene> main;
  std::shared_ptr<HostWindow> w;
};

// Follows one window through the tables: shown, it is pending; connected, it moves to sessions;
// shown again, it leads to an activation of the existing session.
TEST_F(OwnSceneTest, OpeningTwiceBeforeItConnectsRequestsOneScene) {
  show(5);
  show(5);
  ASSERT_EQ(app->activationRequests().size(), 1u);
  const auto& req = app->activationRequests()[0];
  // No session means that a new scene is asked for. The activity carries the number by which
  // sceneWillConnect finds the window.
  EXPECT_EQ(req.session, nullptr);
  ASSERT_TRUE(req.activity);
  EXPECT_EQ(req.activity->activityType, Scenes::kActivityType);
  EXPECT_EQ(UserInfoInt(req.activity->userInfo, "window"), 5);
  EXPECT_TRUE(Scenes::pending.contains(5));

  // Drops the main scene's events, so that the size and front events below can only come from the
  // new scene.
  sent.clear();
  auto scene = app->grantActivation();
  app->settle();
  EXPECT_FALSE(Scenes::pending.contains(5));
  ASSERT_TRUE(Scenes::sessions.contains(5));
  EXPECT_EQ(Scenes::sessions[5], scene->session());
  EXPECT_EQ(UserInfoInt(scene->session()->userInfo, "window"), 5);
  // The window's controller fills the scene's container, and it reported
  // the scene's size.
  auto d = std::dynamic_pointer_cast<SceneDelegate>(scene->delegate());
  ASSERT_TRUE(d && d->window);
  EXPECT_EQ(d->ownWindow, 5);
  EXPECT_TRUE(w->isDescendantOf(d->window.get()));
  ASSERT_FALSE(events(EventOp::Resized).empty());
  EXPECT_EQ(testing::DecodeResized(events(EventOp::Resized).back()).width, 390);
  EXPECT_EQ(events(EventOp::WindowFront).back(), Event::windowFront(5));

  // Shown again once connected: the existing session comes to the front.
  show(5);
  ASSERT_EQ(app->activationRequests().size(), 2u);
  EXPECT_EQ(app->activationRequests()[1].session, scene->session());
}

TEST_F(OwnSceneTest, ClosingBeforeItConnectsDestroysTheSceneAsItConnects) {
  show(5);
  call(12, [](WireWriter& wr) { wr.int64(5); });  // CloseWindow
  // The request can't be taken back, so the close is only noted until the scene arrives.
  EXPECT_TRUE(Scenes::unwanted.contains(5));
  auto scene = app->grantActivation();
  app->settle();
  // A mark left here would turn away the scene of a later window with the same number.
  EXPECT_TRUE(Scenes::unwanted.empty());
  EXPECT_FALSE(Scenes::sessions.contains(5));
  ASSERT_EQ(app->destroyedSessions().size(), 1u);
  EXPECT_EQ(app->destroyedSessions()[0], scene->session());
  // No session was ever registered for the window, so its destruction matches no entry.
  EXPECT_TRUE(events(EventOp::ClosedByPage).empty());  // the core closed it itself
}

TEST_F(OwnSceneTest, HidingAConnectedSceneBringsTheMainSceneForwardAndDestroysIt) {
  show(5);
  auto scene = app->grantActivation();
  app->settle();
  call(11, [](WireWriter& wr) { wr.int64(5); });  // HideWindow
  // Request 0 opened the scene, and request 1 is the one that brings the main scene forward.
  ASSERT_EQ(app->activationRequests().size(), 2u);
  EXPECT_EQ(app->activationRequests()[1].session, main->session());
  app->settle();
  ASSERT_EQ(app->destroyedSessions().size(), 1u);
  EXPECT_EQ(app->destroyedSessions()[0], scene->session());
  // Scenes::close had removed the entry before the session was destroyed.
  EXPECT_TRUE(events(EventOp::ClosedByPage).empty());
  EXPECT_NE(host()->find(5), nullptr);  // hiding keeps the window
}

TEST_F(OwnSceneTest, TwoForegroundScenesKeepTheAppActiveAndInFront) {
  show(5);
  auto own = app->grantActivation();
  app->settle();
  sent.clear();
  // The main scene is still active and in the foreground, so neither of these two steps changes
  // the state of the app as a whole.
  app->resign(own);
  app->background(own);
  EXPECT_TRUE(events(EventOp::Active).empty());
  EXPECT_TRUE(events(EventOp::Background).empty());
  // The other scene is in the background by now, so this is the last active one and the event goes
  // out.
  app->resign(main);
  EXPECT_EQ(events(EventOp::Active), std::vector<Bytes>{Event::active(false)});
  app->background(main);
  EXPECT_EQ(events(EventOp::Background), std::vector<Bytes>{Event::background(true)});
  app->foreground(main);
  EXPECT_EQ(events(EventOp::Background).back(), Event::background(false));
}

TEST_F(OwnSceneTest, AnInactiveSceneInTheForegroundStillKeepsTheAppFromTheBackground) {
  show(5);
  auto own = app->grantActivation();
  app->settle();
  // Sends nothing yet, because the window's own scene is still active.
  app->resign(main);  // foreground, inactive
  sent.clear();
  app->background(own);
  // Going to the background takes away the last active scene, so the app turns inactive. The main
  // scene remains in the foreground, which holds back the background event.
  EXPECT_EQ(events(EventOp::Active), std::vector<Bytes>{Event::active(false)});
  EXPECT_TRUE(events(EventOp::Background).empty());
}

TEST_F(OwnSceneTest, SwipingTheSceneAwayMakesTheCoreCloseTheWindow) {
  show(5);
  auto scene = app->grantActivation();
  app->settle();
  app->discardByUser(scene->session());
  // Written as raw bytes, so the expected message doesn't depend on the encoder under
  // Event::closedByPage.
  EXPECT_EQ(events(EventOp::ClosedByPage), (std::vector<Bytes>{Bytes{0x20, 0x0A}}));
  EXPECT_FALSE(Scenes::sessions.contains(5));
}

// Each entry of the list fails a different check: the first isn't the registered session, the
// second holds its number as text, and the third is null. Window 5 keeps its session through all
// of them.
TEST_F(OwnSceneTest, DiscardedSessionsThatAreNotTheWindowsOwnSendNothing) {
  show(5);
  auto scene = app->grantActivation();
  app->settle();
  auto stranger = std::make_shared<SceneSession>("other");
  stranger->userInfo["window"] = int64_t{5};  // names the window, but is not its session
  auto texty = std::make_shared<SceneSession>("texty");
  texty->userInfo["window"] = std::string("5");
  Scenes::discarded({stranger, texty, nullptr});
  EXPECT_TRUE(events(EventOp::ClosedByPage).empty());
  EXPECT_TRUE(Scenes::sessions.contains(5));

  // A window already closed by the core is not reported either.
  host()->windows.erase(5);
  // The window was taken straight out of the host's table, so its session is still registered. The
  // entry is dropped, but no event follows for a window the host can't find.
  Scenes::discarded({scene->session()});
  EXPECT_TRUE(events(EventOp::ClosedByPage).empty());
  EXPECT_FALSE(Scenes::sessions.contains(5));
}

// The window and its controller must survive the loss of the scene. Navigation still knows the
// controller, now without a parent, and the view has left its window.
TEST_F(OwnSceneTest, DisconnectDetachesTheControllerAndARestoredSessionReattachesIt) {
  show(5);
  auto scene = app->grantActivation();
  app->settle();
  auto session = scene->session();
  app->disconnect(scene);
  auto wc = Navigation::shared()->controller(w);
  EXPECT_EQ(wc->parent(), nullptr);
  EXPECT_EQ(w->window(), nullptr);

  // The options are empty, so the number can come only from what the first connection wrote into
  // the session. The new delegate must take up the same view again.
  auto back = app->connectScene({}, session);  // found by the session's information
  auto d = std::dynamic_pointer_cast<SceneDelegate>(back->delegate());
  ASSERT_TRUE(d && d->window);
  EXPECT_EQ(d->ownWindow, 5);
  EXPECT_TRUE(w->isDescendantOf(d->window.get()));
}

TEST_F(OwnSceneTest, ARestoredSessionOfAnUnknownWindowIsDestroyed) {
  auto old = std::make_shared<SceneSession>("restored");
  old->userInfo["window"] = int64_t{77};
  // No window 77 was created, so the number leads nowhere and the session is given back rather
  // than treated as a main scene.
  app->connectScene({}, old);
  app->settle();
  ASSERT_EQ(app->destroyedSessions().size(), 1u);
  EXPECT_EQ(app->destroyedSessions()[0], old);
}

TEST_F(OwnSceneTest, AFailedActivationWritesTheErrorAndAllowsANewRequest) {
  show(5);
  ::testing::internal::CaptureStderr();
  app->failActivation("no more scenes");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kivo: opening a window: no more scenes\n");
  // The failure must clear the mark, or the next show would take the request as still on its way
  // and do nothing.
  EXPECT_FALSE(Scenes::pending.contains(5));
  show(5);
  EXPECT_EQ(app->activationRequests().size(), 2u);

  // Bringing the connected scene forward again can fail too.
  app->grantActivation();
  app->settle();
  show(5);
  ASSERT_EQ(app->activationRequests().size(), 3u);
  // A session is named this time, so this request activates the connected scene. It never enters
  // pending, and its failure only writes the line.
  EXPECT_NE(app->activationRequests()[2].session, nullptr);
  ::testing::internal::CaptureStderr();
  app->failActivation("scene is gone");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kivo: opening a window: scene is gone\n");
}

}  // namespace
}  // namespace KivoHost
