// The view tree's geometry on the headless device (390 x 844, 47 points of
// status bar, 34 of home indicator).
#include "KivoHost/Platform/View.h"

#include <gtest/gtest.h>

#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {
namespace {

// Checks view geometry, layout passes and navigation transitions against a simulated device. The
// fixture builds a scene from that device's screen and safe area and puts a visible window in it;
// the tests then attach views to the window and read back frames, insets and hook counts. The
// navigation test at the end needs no window: it drives transitions by advancing the application's
// queue by hand and reads the reports from a recording delegate.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_shared<WindowScene>(std::make_shared<SceneSession>("s"), app.device().screen,
                                          3, app.device().safeArea, TraitCollection{});
    window = Window::Make(scene);
    window->makeKeyAndVisible();
  }
  // Declared first so that it is destroyed last: members go in reverse order, so the window and
  // the scene are released while the application still exists.
  SimApplication app;
  std::shared_ptr<WindowScene> scene;
  std::shared_ptr<Window> window;
};

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
  auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto flex = std::make_shared<View>(Rect{10, 10, 80, 80});
  flex->autoresizingMask = View::FlexibleSize;
  auto fixed = std::make_shared<View>(Rect{0, 0, 20, 20});
  parent->addSubview(flex);
  parent->addSubview(fixed);
  // The parent grows by 50 in width and shrinks by 50 in height. The flexible view takes both
  // changes in its size, 80 + 50 = 130 and 80 - 50 = 30, and keeps its origin; the view with the
  // default mask does not move.
  parent->setFrame({0, 0, 150, 50});
  EXPECT_EQ(flex->frame(), (Rect{10, 10, 130, 30}));
  EXPECT_EQ(fixed->frame(), (Rect{0, 0, 20, 20}));
}

TEST_F(ViewTest, SafeAreaIsTheOverlapWithTheWindowsUnsafeAreas) {
  auto full = std::make_shared<View>(window->bounds());
  auto mid = std::make_shared<View>(Rect{0, 100, 390, 600});
  auto low = std::make_shared<View>(Rect{0, 800, 390, 44});
  window->addSubview(full);
  window->addSubview(mid);
  window->addSubview(low);
  // The unsafe bands are y 0 to 47 and 810 to 844. The full view meets both, the middle one (100
  // to 700) neither, and the low one (800 to 844) overlaps the bottom band by 34.
  EXPECT_EQ(full->safeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));
  EXPECT_EQ(mid->safeAreaInsets(), (EdgeInsets{}));
  EXPECT_EQ(low->safeAreaInsets(), (EdgeInsets{0, 0, 34, 0}));
  // Same rectangle as the full view, but with no window there is nothing to overlap, so its insets
  // are zero.
  auto detached = std::make_shared<View>(window->bounds());
  EXPECT_EQ(detached->safeAreaInsets(), (EdgeInsets{}));
}

TEST_F(ViewTest, ANavigationBarJoinsTheSafeAreaOfTheShownController) {
  auto root = std::make_shared<ViewController>();
  auto nav = NavigationController::Make(root);
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  EXPECT_EQ(root->view()->safeAreaInsets().top, 47 + NavigationController::kBarHeight);
  // No layout pass follows, so the new inset has to be visible as soon as the bar is hidden.
  nav->setNavigationBarHidden(true, false);
  EXPECT_EQ(root->view()->safeAreaInsets().top, 47);
}

TEST_F(ViewTest, ScreenRectanglesConvertIntoTheView) {
  auto v = std::make_shared<View>(Rect{0, 200, 390, 400});
  window->addSubview(v);
  // Only the origin shifts, 544 - 200 = 344. The result is not clipped to the view: it ends at
  // 644, past the view's height of 400.
  Rect kb = v->convertFromScreen({0, 544, 390, 300});
  EXPECT_EQ(kb, (Rect{0, 344, 390, 300}));
}

TEST_F(ViewTest, AViewCannotGoInsideItself) {
  auto a = std::make_shared<View>();
  auto b = std::make_shared<View>();
  a->addSubview(b);
  b->addSubview(a);  // would make a cycle
  a->addSubview(a);
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(a->subviews().size(), 1u);
  EXPECT_TRUE(b->subviews().empty());
}

TEST_F(ViewTest, OnlyLiveViewsAreFoundByAddress) {
  auto v = std::make_shared<View>();
  // A plain number does not own the view, so the reset below destroys it and the lookup must then
  // answer null for a stale address.
  uintptr_t address = reinterpret_cast<uintptr_t>(v.get());
  EXPECT_EQ(View::FromAddress(address), v);
  v.reset();
  EXPECT_EQ(View::FromAddress(address), nullptr);
  EXPECT_EQ(View::FromAddress(0), nullptr);
}

TEST_F(ViewTest, LayoutCallsTheSafeAreaAndLayoutHooksOnlyOnChange) {
  struct Counting : View {
    int layouts = 0, safeAreas = 0;
    void layoutSubviews() override { ++layouts; }
    void safeAreaInsetsDidChange() override { ++safeAreas; }
  };
  auto v = std::make_shared<Counting>();
  v->setFrame(window->bounds());
  window->addSubview(v);
  window->layoutIfNeeded();
  // Nothing changed since the first pass, so this one must call neither hook.
  window->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 1);
  EXPECT_EQ(v->safeAreas, 1);
  // The view's frame stays the same; its insets dropping to zero are enough to cause one more call
  // of each hook.
  scene->setWindowInsets({0, 0, 0, 0});  // a rotation, say
  window->layoutIfNeeded();
  EXPECT_EQ(v->safeAreas, 2);
  EXPECT_EQ(v->layouts, 2);
}

}  // namespace
}  // namespace KivoHost

namespace KivoHost {
namespace {

class RecordingNavDelegate : public NavigationControllerDelegate {
 public:
  void navigationDidShow(NavigationController&, ViewController& vc, bool animated) override {
    // The raw pointer serves for identity checks only; the test's own shared pointers keep the
    // controllers alive.
    shown.push_back({&vc, animated});
  }
  std::vector<std::pair<ViewController*, bool>> shown;
};

TEST(NavigationControllerTest, AnimatedTransitionsReportWhenTheirAnimationEnds) {
  SimApplication app;
  auto a = std::make_shared<ViewController>();
  auto b = std::make_shared<ViewController>();
  auto nav = NavigationController::Make(a);
  auto d = std::make_shared<RecordingNavDelegate>();
  nav->delegate = d;

  nav->pushViewController(b, true);
  EXPECT_EQ(nav->topViewController(), b);  // the stack changes at once
  EXPECT_TRUE(d->shown.empty());
  EXPECT_EQ(nav->transitions(), 1);
  app.queue().advance(NavigationController::kTransitionSeconds / 2);
  EXPECT_TRUE(d->shown.empty());
  // Together with the half step before, this reaches one and a half durations, safely past the
  // end.
  app.queue().advance(NavigationController::kTransitionSeconds);
  ASSERT_EQ(d->shown.size(), 1u);
  EXPECT_EQ(d->shown[0], std::make_pair(static_cast<ViewController*>(b.get()), true));

  nav->backByUser();  // the back swipe is animated too
  EXPECT_EQ(nav->topViewController(), a);
  EXPECT_EQ(d->shown.size(), 1u);
  // Long enough only while kTransitionSeconds is at most 1.
  app.queue().advance(1);
  ASSERT_EQ(d->shown.size(), 2u);
  EXPECT_EQ(d->shown[1].first, a.get());

  nav->pushViewController(b, false);  // without animation: at once
  ASSERT_EQ(d->shown.size(), 3u);
  EXPECT_FALSE(d->shown[2].second);
  EXPECT_EQ(nav->transitions(), 0);
}

}  // namespace
}  // namespace KivoHost
