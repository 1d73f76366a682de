// Stacks, tab bars and a surface's screen routes on the headless phone:
// the core's calls by their bytes, the user's moves through the platform
// model, and the events the core hears of them.
#include <gtest/gtest.h>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Sim/SimLog.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost {
namespace {

using Strings = std::vector<std::string>;

// A 1x1 PNG.
const Bytes kPNG = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                    0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
                    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
                    0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00,
                    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Sends the core's calls in wire form, so decoding is tested along with Navigation, and reads the
// resulting events from `sent`. navOf follows the controller without a check, so it needs a window
// that exists.
class StackTest : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    mainScene();
    // Drops the events of starting up, so tests see only those they cause.
    sent.clear();
  }

  std::shared_ptr<Navigation> navi() { return Navigation::shared(); }
  std::shared_ptr<WindowController> wc(int64_t id) { return navi()->controller(host()->find(id)); }
  std::shared_ptr<NavigationController> navOf(int64_t id) { return wc(id)->navigationController(); }

  // The fields are written in the order the call is read; changing one side alone breaks the test.
  void push(int64_t parent, int64_t child, const std::string& title, bool animated) {
    call(22, [&](WireWriter& w) {
      w.int64(parent);
      w.int64(child);
      w.string(title);
      w.boolean(animated);
    });
  }
  void pop(int64_t id, bool animated) {
    call(23, [&](WireWriter& w) {
      w.int64(id);
      w.boolean(animated);
    });
  }
  void hide(int64_t id) {
    call(11, [&](WireWriter& w) { w.int64(id); });
  }
  void close(int64_t id) {
    call(12, [&](WireWriter& w) { w.int64(id); });
  }
  // Lets every animated transition end.
  void finishTransitions() { app->queue().advance(NavigationController::kTransitionSeconds); }

  std::vector<Bytes> popped() const { return events(EventOp::Popped); }
};

// Follows window 2 out of the stack twice, once by the user and once by the core, and expects the
// same single event each time.
TEST_F(StackTest, APushedWindowLeavesByTheBackSwipeOrByPopWindowAndIsReportedAfterTheAnimation) {
  createWindow(1);
  createWindow(2);
  show(1);
  push(1, 2, "Details", true);
  auto nav = navOf(1);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController(), wc(2));
  EXPECT_EQ(wc(2)->navigationItem.title, "Details");
  EXPECT_EQ(wc(2)->navigationItem.largeTitleDisplayMode, LargeTitleDisplayMode::Never);
  finishTransitions();

  nav->backByUser();
  EXPECT_TRUE(popped().empty());  // the animation is still running
  finishTransitions();
  // Literal bytes pin down the wire form itself; comparing with Event::popped(2) would not notice
  // a change in the encoding.
  EXPECT_EQ(popped(), (std::vector<Bytes>{{0x16, 0x04}}));

  sent.clear();
  push(1, 2, "Details", false);
  // Window 1 is at index 0, where pop returns without touching the stack.
  pop(1, true);  // the root: nothing
  finishTransitions();
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_TRUE(popped().empty());
  pop(2, true);
  // The list of controllers shrinks at once, while the report waits for the transition to end.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(popped().empty());
  finishTransitions();
  EXPECT_EQ(popped(), (std::vector<Bytes>{{0x16, 0x04}}));

  // Unknown windows are ignored.
  push(1, 9, "", false);
  // These cover a missing child, a missing parent and an id without a controller.
  push(9, 1, "", false);
  pop(9, false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// None of these pushes is animated, so the events arrive without advancing the queue.
TEST_F(StackTest, PushingOverAParentInNoStackMakesOneAndCutsWhatStoodAboveTheParent) {
  createWindow(1);
  createWindow(2);
  createWindow(3);
  createWindow(4);
  push(1, 2, "B", false);  // 1 was shown nowhere
  auto nav = navOf(1);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->parent(), host()->root);
  // The stack grows to {1, 2, 3}. Pushing 4 over 1 then keeps only {1} and ends as {1, 4}.
  push(2, 3, "C", false);
  push(1, 4, "D", false);  // 2 and 3 stood above 1
  EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{wc(1), wc(4)}));
  // Reported from the bottom up, in the order of the record that navigationDidShow compares with.
  EXPECT_EQ(popped(), (std::vector<Bytes>{Event::popped(2), Event::popped(3)}));
}

TEST_F(StackTest, HideShowAndCloseNeverReportTheWindowTheCoreActedOn) {
  createWindow(1);
  createWindow(2);
  createWindow(3);
  show(1);
  push(1, 2, "", false);
  auto nav = navOf(1);

  // A root hidden and shown again: its stack comes back and is watched.
  hide(1);
  EXPECT_EQ(nav->parent(), nullptr);
  // hide dropped the stack's record. show has to write {1, 2} again, or the back swipe below would
  // go unreported.
  show(1);
  EXPECT_EQ(nav->parent(), host()->root);
  nav->backByUser();
  finishTransitions();
  EXPECT_EQ(popped(), (std::vector<Bytes>{Event::popped(2)}));

  // A pushed window the core closes is not reported back.
  sent.clear();
  push(1, 3, "", false);
  // The stack shrinks, yet nothing is reported, which works only if 3 leaves the record before the
  // stack is cut.
  close(3);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(popped().empty());
  EXPECT_FALSE(navi()->controllers.contains(3));
}

// Adds the tab calls in wire form. Tab bars and windows are numbered by the test, and bar 2 stands
// beside windows 1, 3 and 4.
class TabTest : public StackTest {
 protected:
  void createTabs(int64_t id) {
    call(16, [&](WireWriter& w) { w.int64(id); });
  }
  void addTab(int64_t bar, int64_t window, const std::string& title, const std::string& symbol,
              const Bytes& icon) {
    call(17, [&](WireWriter& w) {
      w.int64(bar);
      w.int64(window);
      w.string(title);
      w.string(symbol);
      w.bytes(icon);
    });
  }
  void selectTab(int64_t bar, int64_t index) {
    call(19, [&](WireWriter& w) {
      w.int64(bar);
      w.int64(index);
    });
  }
  void badge(int64_t bar, int64_t index, const std::string& text) {
    call(20, [&](WireWriter& w) {
      w.int64(bar);
      w.int64(index);
      w.string(text);
    });
  }
  void showTabs(int64_t bar) {
    call(18, [&](WireWriter& w) { w.int64(bar); });
  }
  void closeTabs(int64_t bar) {
    call(21, [&](WireWriter& w) { w.int64(bar); });
  }
  std::shared_ptr<TabBarController> bar(int64_t id) {
    // find and not the subscript, which would add a null bar and upset later contains checks.
    auto it = navi()->tabs.find(id);
    return it == navi()->tabs.end() ? nullptr : it->second;
  }
};

// Covers the three sources of a tab image in order: a known symbol, nothing usable, and an icon
// used because the symbol is unknown.
TEST_F(TabTest, TabsGetTagsTitlesAndImagesInOrderAndOnlyTheUsersPickIsReported) {
  createWindow(1);
  createWindow(3);
  createWindow(4);
  createTabs(2);
  addTab(2, 1, "Home", "house", {});
  addTab(2, 3, "", "no.such.symbol", {});
  addTab(2, 4, "Me", "no.such.symbol", kPNG);
  // This call and the next add nothing, so the bar ends up with three tabs.
  addTab(2, 9, "Nobody", "", {});  // unknown window
  addTab(7, 1, "", "", {});        // unknown bar
  auto b = bar(2);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->viewControllers().size(), 3u);
  struct Want {
    int64_t window, tag;
    std::string title, symbol;
    bool icon, barAtRoot;
  };
  // An empty symbol in the table means none was found, not what was sent: windows 3 and 4 both ask
  // for an unknown one. barAtRoot is false only for window 3, whose title is empty.
  for (const auto& want : {Want{1, 0, "Home", "house", false, true},
                           Want{3, 1, "", "", false, false}, Want{4, 2, "Me", "", true, true}}) {
    auto& item = b->viewControllers()[static_cast<size_t>(want.tag)]->tabBarItem;
    SCOPED_TRACE(want.window);
    EXPECT_EQ(navOf(want.window), b->viewControllers()[static_cast<size_t>(want.tag)]);
    EXPECT_EQ(item.tag, want.tag);
    EXPECT_EQ(item.title, want.title);
    EXPECT_EQ(wc(want.window)->barAtRoot, want.barAtRoot);
    EXPECT_EQ(item.image.has_value(), want.icon || !want.symbol.empty());
    // Window 3 has no image, and reading one from the empty optional below would be undefined.
    if (!item.image) continue;
    EXPECT_EQ(item.image->symbolName, want.symbol);
    EXPECT_EQ(item.image->isTemplate, want.icon);
    if (want.icon) {
      EXPECT_EQ(item.image->scale, 3);
    }
  }
  // An icon that is not a picture gives no image.
  createWindow(5);
  // The tab is still added, only without an image, which makes four tabs from here on.
  addTab(2, 5, "", "", {1, 2, 3});
  EXPECT_FALSE(b->viewControllers().back()->tabBarItem.image.has_value());

  showTabs(2);
  EXPECT_EQ(b->parent(), host()->root);
  selectTab(2, 2);
  // Past the end and below zero: both leave tab 2 selected.
  selectTab(2, 9);
  selectTab(2, -1);
  EXPECT_EQ(b->selectedIndex(), 2u);
  // Picks made by the core are not echoed; the one made by the user below is.
  EXPECT_TRUE(events(EventOp::TabSelected).empty());
  b->selectByUser(1);
  EXPECT_EQ(events(EventOp::TabSelected), (std::vector<Bytes>{{0x14, 0x04, 0x02}}));

  badge(2, 1, "3");
  // With four tabs the last index is 3, so 4 is the first one out of range.
  badge(2, 4, "x");
  badge(2, -1, "x");
  EXPECT_EQ(b->viewControllers()[1]->tabBarItem.badgeValue, "3");
  badge(2, 1, "");
  for (auto& tab : b->viewControllers()) EXPECT_FALSE(tab->tabBarItem.badgeValue.has_value());
}

TEST_F(TabTest, AClosedBarNeverComesBackAndItsWindowsStayOpen) {
  createWindow(1);
  createWindow(3);
  createTabs(2);
  addTab(2, 1, "A", "", {});
  addTab(2, 3, "B", "", {});
  showTabs(2);
  // Holds the bar past closeTabs, so its parent and its missing map entry can still be checked.
  auto b = bar(2);
  closeTabs(2);
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_FALSE(navi()->tabs.contains(2));
  EXPECT_FALSE(navi()->tabIDs.contains(b));
  EXPECT_NE(host()->find(1), nullptr);

  // Window 3 outlived its bar, so showing it must give it a plain stack in the root controller.
  show(3);
  EXPECT_EQ(b->parent(), nullptr);
  auto nav = navOf(3);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->parent(), host()->root);
  EXPECT_EQ(nav->tabBarController(), nullptr);

  // A pick the core cannot be told of is logged, not dropped unseen.
  SimLog::clear();
  // This bar has Navigation as its delegate but no entry in tabIDs, so the pick has no number to
  // be reported under. The log was cleared first, so the one entry counted below comes from this
  // pick.
  auto orphan = std::make_shared<TabBarController>();
  orphan->delegate = navi();
  orphan->setViewControllers({std::make_shared<ViewController>()});
  orphan->selectByUser(0);
  EXPECT_TRUE(events(EventOp::TabSelected).empty());
  EXPECT_EQ(SimLog::entries().size(), 1u);
}

TEST_F(TabTest, MakingAStackedWindowATabReportsTheWindowsItsOldStackDrops) {
  createWindow(1);
  createWindow(3);
  createWindow(4);
  show(1);
  push(1, 3, "", false);
  // Keeping the old stack alive shows that its record was erased by dissolve and did not merely
  // expire with it.
  auto old = navOf(1);
  createTabs(2);
  addTab(2, 1, "A", "", {});
  // The old stack was {1, 3}. Window 1 is kept for the tab, so only 3 is forgotten and reported.
  EXPECT_EQ(popped(), (std::vector<Bytes>{Event::popped(3)}));
  EXPECT_FALSE(navi()->controllers.contains(3));
  EXPECT_FALSE(navi()->stacks.contains(old));
  EXPECT_EQ(old->parent(), nullptr);
  EXPECT_TRUE(old->viewControllers().empty());
  EXPECT_EQ(navOf(1)->tabBarController(), bar(2));
  EXPECT_EQ(navOf(1)->viewControllers().size(), 1u);
}

// A surface window mirrors its own screens: keys "0" (its root), then one
// per screen above it.
class RouteTest : public StackTest {
 protected:
  // Creates window 1 as a surface, shows it and lets everything settle, so that each test starts
  // with the surface alone in a visible stack and with no events recorded.
  void SetUp() override {
    StackTest::SetUp();
    call(7, [](WireWriter& w) {
      w.int64(1);
      w.boolean(true);  // Surface
    });
    show(1);
    app->settle();
    w = host()->find(1);
    nav = navOf(1);
    sent.clear();
  }
  std::optional<Bytes> setStack(int64_t id, const Strings& titles, const Strings& keys) {
    return call(24, [&](WireWriter& wr) {
      wr.int64(id);
      wr.strings(titles);
      wr.strings(keys);
    });
  }
  void stackShown() {
    call(25, [](WireWriter& wr) { wr.int64(1); });
  }
  Strings keys() {
    Strings out;
    // The subscript adds an empty entry for window 1 if there is none, which would make a later
    // contains(1) true. Call this only while routes are expected.
    for (auto& r : navi()->routes[1]) out.push_back(r->key);
    return out;
  }
  // Finds the screen the live view is in through its superview, the same way stackShown picks the
  // screen to reveal.
  std::shared_ptr<ScreenController> holder() {
    auto sv = w->superview();
    return sv ? std::dynamic_pointer_cast<ScreenController>(sv->owningController()) : nullptr;
  }
  std::shared_ptr<HostWindow> w;
  std::shared_ptr<NavigationController> nav;
};

// The steps build on each other: each starts from the stack the one before left, so their order
// matters. Depth counts the surface's own controller too.
TEST_F(RouteTest, SetStackPushesPopsRetitlesOrReplacesAsTheKeysSay) {
  struct Step {
    Strings titles, keys;
    size_t depth;  // controllers in the stack
    bool changed, animated;
  };
  const Step steps[] = {
      {{"Inbox", "Mail"}, {"0", "7"}, 2, true, true},                  // one more: push
      {{"Inbox!", "Mail!"}, {"0", "7"}, 2, false, false},              // new titles only
      {{"Inbox", "Mail", "Reply"}, {"0", "7", "8"}, 3, true, true},    // push
      {{"Inbox", "Mail"}, {"0", "7"}, 2, true, true},                  // one less: pop
      {{"Inbox", "Other", "Reply"}, {"0", "5", "8"}, 3, true, false},  // new middle: replace
      {{}, {}, 1, true, false},                                        // the root alone
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::PrintToString(s.titles));
    // A copy of the list. In the step with new titles only, the same controllers are reused, so
    // the lists compare equal.
    auto before = nav->viewControllers();
    auto reply = setStack(1, s.titles, s.keys);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->empty());
    EXPECT_EQ(nav->viewControllers().size(), s.depth);
    EXPECT_EQ(nav->viewControllers() != before, s.changed);
    // Without a change the flag would still describe an earlier step.
    if (s.changed) {
      EXPECT_EQ(nav->lastTransitionAnimated(), s.animated);
    }
    if (!s.titles.empty()) {
      EXPECT_EQ(wc(1)->navigationItem.title, s.titles[0]);
      // The first key belongs to the surface's root, which has no route controller.
      EXPECT_EQ(keys(), Strings(s.keys.begin() + 1, s.keys.end()));
      for (size_t k = 1; k < s.titles.size(); k++) {
        EXPECT_EQ(navi()->routes[1][k - 1]->title(), s.titles[k]);
      }
      EXPECT_EQ(holder(), nav->topViewController());
      EXPECT_FALSE(nav->navigationBarHidden());
    }
    // Lets navigationDidShow run for this step before the next; that is where a wrong StackPopped
    // would come from.
    finishTransitions();
  }
  EXPECT_FALSE(navi()->routes.contains(1));
  EXPECT_FALSE(wc(1)->routed);
  EXPECT_EQ(holder(), wc(1));
  EXPECT_FALSE(w->hidden());
  EXPECT_TRUE(nav->navigationBarHidden());  // the root of an untitled stack
  // The core heard nothing of its own changes.
  EXPECT_TRUE(events(EventOp::StackPopped).empty());
}

TEST_F(RouteTest, TheReplyIsEmptyForAWindowInNoStackOrUnknown) {
  call(7, [](WireWriter& wr) {
    wr.int64(2);
    wr.boolean(true);
  });
  // Window 2 exists but was never shown, and 9 does not exist. Both calls are answered with an
  // empty reply and change nothing.
  for (int64_t id : {2, 9}) {
    auto reply = setStack(id, {"A", "B"}, {"0", "1"});
    ASSERT_TRUE(reply.has_value()) << id;
    EXPECT_TRUE(reply->empty());
  }
  EXPECT_FALSE(navi()->routes.contains(2));
}

// Three routes are cut to one. The reported depth is 2, the remaining route and the surface's
// root.
TEST_F(RouteTest, AUserPopOfTwoRoutesOfThreeReportsDepthTwo) {
  setStack(1, {"R", "A", "B", "C"}, {"0", "1", "2", "3"});
  finishTransitions();
  auto first = navi()->routes[1][0];
  nav->popToViewController(first.get(), true);
  // The user's pop is reported only when its transition has ended.
  EXPECT_TRUE(events(EventOp::StackPopped).empty());
  finishTransitions();
  EXPECT_EQ(events(EventOp::StackPopped), (std::vector<Bytes>{{0x15, 0x02, 0x04}}));
  EXPECT_EQ(keys(), Strings{"1"});
  EXPECT_EQ(holder(), first);
  // Route screens are no windows of their own, so removing them never counts as a popped window.
  EXPECT_TRUE(events(EventOp::Popped).empty());

  // The back swipe from the last route reaches the surface's root: depth 1.
  sent.clear();
  nav->backByUser();
  finishTransitions();
  EXPECT_EQ(events(EventOp::StackPopped), (std::vector<Bytes>{Event::stackPopped(1, 1)}));
  // With no route left the whole entry goes, and the live view is back in the surface's own
  // controller.
  EXPECT_FALSE(navi()->routes.contains(1));
  EXPECT_EQ(holder(), wc(1));
}

TEST_F(RouteTest, AStillCoversTheLiveViewUntilStackShownAndALaterMoveDefersTheReveal) {
  // setStack animates, and so takes a still, only when the stack's view is in a window; without
  // this the test would prove nothing.
  ASSERT_NE(nav->view()->window(), nullptr);
  setStack(1, {"R", "A"}, {"0", "1"});
  // The root screen keeps a still of what the surface showed there.
  auto root = wc(1);
  ASSERT_NE(root->snapshot, nullptr);
  EXPECT_EQ(root->snapshot->snapshotSource(), w);
  EXPECT_EQ(root->snapshot->superview(), root->view());
  EXPECT_EQ(holder(), navi()->routes[1][0]);
  // A move to a newly made screen leaves the live view visible; only a move back can hide it.
  EXPECT_FALSE(w->hidden());
  finishTransitions();

  // Back to the root: the live view returns under the still.
  setStack(1, {"R"}, {"0"});
  // The still left here by the push covers the returned view, so it need not be hidden.
  EXPECT_EQ(holder(), root);
  ASSERT_NE(root->snapshot, nullptr);
  stackShown();
  // 0.02 s is short of 1/30 s, about 0.033; a second step makes 0.04 and passes it.
  app->queue().advance(0.02);
  EXPECT_NE(root->snapshot, nullptr);  // not yet: 1/30 s
  app->queue().advance(0.02);
  EXPECT_EQ(root->snapshot, nullptr);
  EXPECT_FALSE(w->hidden());
  finishTransitions();

  // StackShown, then another move within 1/30 s: the old reveal is void.
  setStack(1, {"R", "A"}, {"0", "1"});
  finishTransitions();
  stackShown();
  app->queue().advance(0.01);
  setStack(1, {"R"}, {"0"});
  ASSERT_NE(root->snapshot, nullptr);
  // 0.06 s have passed since stackShown, so its timer has fired. The move back raised the count in
  // between, so it left the still alone, and a second stackShown is needed.
  app->queue().advance(0.05);
  EXPECT_NE(root->snapshot, nullptr);
  stackShown();
  app->queue().advance(Navigation::kRevealSeconds + 0.001);
  EXPECT_EQ(root->snapshot, nullptr);
}

// The anchor for the push is the surface's top route, which gives the order surface, route A,
// window 2.
TEST_F(RouteTest, AWindowPushedOverASurfaceGoesAboveItsTopRoute) {
  createWindow(2);
  setStack(1, {"R", "A"}, {"0", "1"});
  finishTransitions();
  push(1, 2, "Web", false);
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(nav->viewControllers()[1], navi()->routes[1][0]);
  EXPECT_EQ(nav->topViewController(), wc(2));
  // Popping the pushed window is no pop of the surface's screens.
  nav->backByUser();
  finishTransitions();
  // The window record goes from {1, 2} to {1} while route A is still in the stack, so only the
  // window is reported.
  EXPECT_EQ(popped(), (std::vector<Bytes>{Event::popped(2)}));
  EXPECT_TRUE(events(EventOp::StackPopped).empty());
}

}  // namespace
}  // namespace KivoHost
