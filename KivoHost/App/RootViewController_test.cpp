/*
 * Drives the root controller through the simulated platform and checks the events it sends and the
 * status bar answers it gives. The fixture connects the main scene and empties the captured list,
 * so each test sees just the events that its own actions cause.
 */
#include "KivoHost/App/RootViewController.h"

#include <gtest/gtest.h>

#include "KivoHost/App/HostTestFixture.h"

namespace KivoHost {
namespace {

using testing::HostFixture;

class RootTest : public HostFixture {
 protected:
  // Connecting and activating the scene sends events of its own; they are dropped here so that
  // later comparisons can cover the whole list.
  void SetUp() override {
    HostFixture::SetUp();
    scene = mainScene();
    sent.clear();
  }
  std::shared_ptr<WindowScene> scene;
};

TEST_F(RootTest, EachStatusBarTapSendsOneEventAndScrollsNothing) {
  auto tap = host()->root->statusBarTap;
  EXPECT_EQ(tap->frame(), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(tap->contentSize, (Size{1, 3}));
  createWindow(1);
  show(1);  // a window on top does not take the taps away
  app->settle();
  // Creating and showing the window may have sent size events, which would spoil the exact
  // comparison below.
  sent.clear();
  app->tapStatusBar(scene);
  app->tapStatusBar(scene);
  EXPECT_EQ(sent, (std::vector<Bytes>{Event::statusBarTapped(), Event::statusBarTapped()}));
  // The offset is still the one set in viewDidLoad, so the second tap found the same conditions as
  // the first.
  EXPECT_EQ(tap->contentOffset(), (Point{0, 1}));
}

// The first read matters: without it nothing would be cached, and the test would pass even if the
// controller didn't reset the zone before asking for it.
TEST_F(RootTest, ATimeZoneChangeSendsTheNewZoneNotTheCachedOne) {
  EXPECT_EQ(host()->timeZone().id, "Europe/Paris");  // the platform caches it now
  app->setTimeZone("Asia/Tokyo");
  EXPECT_EQ(events(EventOp::TimeZoneChanged),
            std::vector<Bytes>{Event::timeZoneChanged("Asia/Tokyo")});
  EXPECT_EQ(host()->timeZone().id, "Asia/Tokyo");
}

// The whole list is compared, so a second event for one change fails as well as a missing one. The
// cases share one application and their changes stay in force, which is why setting the dark
// appearance again at the end is no change.
TEST_F(RootTest, AppearanceTextSizeMotionAndLocaleChangesBecomeEvents) {
  struct Case {
    const char* what;
    std::function<void(SimApplication&)> change;
    Bytes event;
  };
  const std::vector<Case> cases = {
      {"dark", [](SimApplication& a) { a.setAppearance(UserInterfaceStyle::Dark); },
       Event::themeChanged()},
      {"text size", [](SimApplication& a) { a.setContentSizeCategory("extraLarge"); },
       Event::themeChanged()},
      {"reduce motion", [](SimApplication& a) { a.setReduceMotion(true); }, Event::themeChanged()},
      {"locale", [](SimApplication& a) { a.setLocale("de_DE"); }, Event::localeChanged()},
  };
  for (const auto& c : cases) {
    sent.clear();
    c.change(*app);
    EXPECT_EQ(sent, std::vector<Bytes>{c.event}) << c.what;
  }
  sent.clear();
  app->setAppearance(UserInterfaceStyle::Dark);  // no change, no event
  EXPECT_TRUE(sent.empty());
}

// A child that would like the status bar its own way.
class OpinionatedController : public ViewController {
 public:
  StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::DarkContent; }
  bool prefersStatusBarHidden() const override { return true; }
};

TEST_F(RootTest, TheRootDecidesTheStatusBarAndOrientations) {
  auto root = host()->root;
  auto child = std::make_shared<OpinionatedController>();
  root->addChild(child);
  struct Case {
    std::string style;
    StatusBarStyle expected;
  };
  // The child asks for dark content throughout, so the light and default rows would fail if it
  // were consulted. "sepia" stands for an unknown value.
  for (const Case& c : std::vector<Case>{{"light", StatusBarStyle::LightContent},
                                         {"dark", StatusBarStyle::DarkContent},
                                         {"auto", StatusBarStyle::Default},
                                         {"sepia", StatusBarStyle::Default}}) {
    root->barStyle = c.style;
    EXPECT_EQ(app->statusBarStyle(scene), c.expected) << c.style;
  }
  // Still shown although the child prefers it hidden; only the root's own barsHidden turns it, and
  // the home indicator with it.
  EXPECT_FALSE(app->statusBarHidden(scene));
  EXPECT_FALSE(app->homeIndicatorAutoHidden(scene));
  root->barsHidden = true;
  EXPECT_TRUE(app->statusBarHidden(scene));
  EXPECT_TRUE(app->homeIndicatorAutoHidden(scene));
  EXPECT_EQ(app->supportedOrientations(scene), unsigned(OrientationAll));
  root->orientations = OrientationLandscape;
  EXPECT_EQ(app->supportedOrientations(scene), unsigned(OrientationLandscape));
}

}  // namespace
}  // namespace KivoHost
