// The window calls and size reports on the headless phone (390 x 844 points,
// scale 3, 47 points of status bar and 34 of home indicator).
#include <gtest/gtest.h>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Sim/SimLog.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost {
namespace {

using testing::DecodeResized;
using testing::HostFixture;

// Starts each test with the main scene in place and the record of sent events empty, so that the
// counts in the tests cover just what the test itself causes.
class WindowTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    scene = mainScene();
    // Must come after the scene is set up, or events from that step would be counted too.
    sent.clear();
  }
  // Decodes the size reports sent so far and keeps those for one window, oldest first. Nothing is
  // consumed, so a second call sees the earlier reports again.
  std::vector<testing::Resized> resized(int64_t id) {
    std::vector<testing::Resized> out;
    for (auto& e : events(EventOp::Resized)) {
      auto r = DecodeResized(e);
      if (r.id == id) out.push_back(r);
    }
    return out;
  }
  std::shared_ptr<WindowScene> scene;
};

// A size report goes out when the values differ from the last one sent. Showing gives the first;
// repeated layout and a second show with the same geometry must leave the count at one.
TEST_F(WindowTest, AShownWindowReportsItsSizeOnceUntilSomethingChanges) {
  auto w = createWindow(1);
  show(1);
  app->settle();
  auto r = resized(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].width, 390);
  EXPECT_EQ(r[0].height, 844);
  EXPECT_EQ(r[0].scale, 3);
  EXPECT_EQ(r[0].top, 47);  // the root of a stack shows no bar
  EXPECT_EQ(r[0].bottom, 34);
  EXPECT_EQ(r[0].left, 0);
  EXPECT_EQ(r[0].keyboard, 0);

  // Layout, however often, sends nothing new.
  for (int i = 0; i < 3; i++) {
    w->setNeedsLayout();
    host()->root->view()->setNeedsLayout();
    app->layout();
  }
  show(1);
  EXPECT_EQ(resized(1).size(), 1u);

  // The window is in a stack in front of the root controller.
  auto wc = Navigation::shared()->controller(w);
  auto nav = wc->navigationController();
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->parent(), host()->root);
  // The bar is hidden at the root of the stack, which is why the top inset above is the 47 points
  // of status bar and no more.
  EXPECT_TRUE(nav->navigationBarHidden());
}

// A window without width has no usable size yet. The report is skipped and lastSize stays empty,
// so nothing is recorded as sent.
TEST_F(WindowTest, AWindowOfZeroWidthReportsNothing) {
  auto w = createWindow(1);
  w->setFrame({0, 0, 0, 500});
  w->reportSize();
  EXPECT_TRUE(resized(1).empty());
  EXPECT_TRUE(w->lastSize.empty());
}

// The covered height is reported beside the window's size, not taken off it: with 300 points of
// keyboard the height is still 844.
TEST_F(WindowTest, KeyboardCoverIsTheOverlapInTheActiveSceneOnly) {
  auto w = createWindow(1);
  show(1);
  app->settle();
  app->showKeyboard(300);
  // One report came from showing the window, the second from the keyboard.
  ASSERT_EQ(resized(1).size(), 2u);
  EXPECT_EQ(resized(1).back().keyboard, 300);
  EXPECT_EQ(resized(1).back().height, 844);

  app->showKeyboard(300);  // the same frame again: nothing new
  EXPECT_EQ(resized(1).size(), 2u);

  app->hideKeyboard();
  EXPECT_EQ(resized(1).back().keyboard, 0);
  EXPECT_EQ(host()->root->keyboardFrame, std::nullopt);

  app->resign(scene);  // foreground, not active
  app->showKeyboard(300);
  // While the scene is not active the cover counts as zero although a keyboard is up. Once the
  // scene is active again the same keyboard gives 300.
  EXPECT_EQ(w->keyboardCover(), 0);
  EXPECT_EQ(resized(1).back().keyboard, 0);
  app->activate(scene);
  EXPECT_EQ(w->keyboardCover(), 300);
}

// The request for a scene of its own is dropped when the window is created: the flag reads false,
// no scene activation is asked for, and the window lands under the main root view.
TEST_F(WindowTest, OwnSceneOnAPhoneLivesInTheMainScene) {
  auto w = createWindow(1, /*ownScene=*/true);
  EXPECT_FALSE(w->ownScene);
  show(1);
  EXPECT_TRUE(app->activationRequests().empty());
  EXPECT_TRUE(w->isDescendantOf(host()->root->view().get()));
}

// The colour is packed as red, green, blue, alpha from the highest byte down. 0x336699FF gives 51,
// 102, 153 and 255, which divided by 255 are 0.2, 0.4, 0.6 and 1.
TEST_F(WindowTest, SetBackgroundTakesTheFourBytesFromTheTop) {
  auto w = createWindow(1);
  call(13, [](WireWriter& wr) {
    wr.int64(1);
    wr.int64(0x336699FF);
  });
  ASSERT_TRUE(w->backgroundColor);
  EXPECT_DOUBLE_EQ(w->backgroundColor->red, 0.2);
  EXPECT_DOUBLE_EQ(w->backgroundColor->green, 0.4);
  EXPECT_DOUBLE_EQ(w->backgroundColor->blue, 0.6);
  EXPECT_DOUBLE_EQ(w->backgroundColor->alpha, 1);

  // CreateWindow with a background sets it the same way.
  call(7, [](WireWriter& wr) {
    wr.int64(2);
    wr.boolean(false);
    wr.boolean(false);
    wr.int64(0xFF000080);
    wr.boolean(true);
  });
  auto red = host()->find(2)->backgroundColor;
  ASSERT_TRUE(red);
  EXPECT_EQ(*red, (Color{1, 0, 0, 128.0 / 255}));
}

// The failure travels in the reply: an error text that names the view type, and zero for the
// handle. No window may stay registered under the number that was asked for.
TEST_F(WindowTest, UnknownViewTypesAnswerTheErrorAndCreateNothing) {
  auto reply = call(7, [](WireWriter& wr) {
    wr.int64(3);
    for (int i = 0; i < 2; i++) wr.boolean(false);
    wr.int64(0);
    wr.boolean(false);
    for (int i = 0; i < 3; i++) wr.strings({});
    wr.string("");
    wr.string("");
    for (int i = 0; i < 4; i++) wr.boolean(false);
    wr.int64(0);
    wr.string("maps.view");
    wr.string("{}");
  });
  CreateWindowReply expected{"kivo: no view maps.view in this app", 0};
  EXPECT_EQ(reply, expected.encoded());
  EXPECT_EQ(host()->find(3), nullptr);
}

// Adds a helper for windows that hold a plugin's view. The view type and its arguments are the
// last two values it writes, and values are found by position, so everything before them has to be
// written as well, here with false, zero or empty values.
class ViewWindowTest : public WindowTest {
 protected:
  std::optional<Bytes> createView(int64_t id, const std::string& type, const std::string& args) {
    return call(7, [&](WireWriter& wr) {
      wr.int64(id);
      for (int i = 0; i < 2; i++) wr.boolean(false);
      wr.int64(0);
      wr.boolean(false);
      for (int i = 0; i < 3; i++) wr.strings({});
      wr.string("");
      wr.string("");
      for (int i = 0; i < 4; i++) wr.boolean(false);
      wr.int64(0);
      wr.string(type);
      wr.string(args);
    });
  }
};

// The maker is handed a JSON object whatever the text was. An array and a text that does not parse
// both arrive as an empty object, and the window is still created.
TEST_F(ViewWindowTest, RegisteredMakersGetTheArgumentsAsAnObject) {
  std::vector<nlohmann::json> seen;
  auto made = std::make_shared<View>();
  Plugins::registerViewMaker("maps.view", [&](const nlohmann::json& args, int64_t id) {
    seen.push_back(args);
    EXPECT_EQ(id, 4);
    return made;
  });
  // Two zero bytes are the success reply: an empty error text and a handle of zero. The number 4
  // is used three times, each creation taking the place of the one before.
  EXPECT_EQ(createView(4, "maps.view", R"({"zoom": 3})"), (Bytes{0x00, 0x00}));
  EXPECT_EQ(createView(4, "maps.view", "[1, 2]"), (Bytes{0x00, 0x00}));
  EXPECT_EQ(createView(4, "maps.view", "not json"), (Bytes{0x00, 0x00}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], nlohmann::json({{"zoom", 3}}));
  EXPECT_EQ(seen[1], nlohmann::json::object());
  EXPECT_EQ(seen[2], nlohmann::json::object());

  auto pw = std::dynamic_pointer_cast<PluginViewWindow>(host()->find(4));
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->content, made);
  EXPECT_EQ(made->superview(), pw);
  // The window starts with the root view's bounds and a flexible size, so it follows the root view
  // when that is resized.
  EXPECT_EQ(pw->frame(), host()->root->view()->bounds());
  EXPECT_EQ(pw->autoresizingMask, View::FlexibleSize);
}

// The address is passed as decimal text. It has to match a view that exists at that moment, and
// the window then holds that very view as its content.
TEST_F(ViewWindowTest, NativeViewsAreTakenByAddressOnlyWhenTheyAreLiveViews) {
  auto native = std::make_shared<View>();
  auto address = std::to_string(reinterpret_cast<uintptr_t>(native.get()));
  EXPECT_EQ(createView(6, "kivo.native", address), (Bytes{0x00, 0x00}));
  auto pw = std::dynamic_pointer_cast<PluginViewWindow>(host()->find(6));
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->content, native);

  // A real address, but of an int, so it has to be refused although the text is a proper number.
  // The other texts are not plain decimal numbers: trailing letters, nothing at all, and a sign.
  int notAView = 0;
  for (const std::string& bad : {std::to_string(reinterpret_cast<uintptr_t>(&notAView)),
                                 std::string("12abc"), std::string(""), std::string("-1")}) {
    CreateWindowReply expected{"kivo: no view kivo.native in this app", 0};
    EXPECT_EQ(createView(7, "kivo.native", bad), expected.encoded()) << bad;
  }
  EXPECT_EQ(host()->find(7), nullptr);
}

// Closing has to clear each place that knows the window: the host's list, the navigation's
// controllers and stacks, and the view tree.
TEST_F(WindowTest, CloseRemovesTheWindowItsStackAndItsController) {
  auto w = createWindow(1);
  show(1);
  // Fetched before the close, because afterwards the controller can no longer be looked up by its
  // window.
  auto nav = Navigation::shared()->controller(w)->navigationController();
  call(12, [](WireWriter& wr) { wr.int64(1); });
  EXPECT_EQ(host()->find(1), nullptr);
  EXPECT_EQ(nav->parent(), nullptr);
  EXPECT_FALSE(Navigation::shared()->controllers.contains(1));
  EXPECT_FALSE(Navigation::shared()->stacks.contains(nav));
  EXPECT_EQ(w->superview(), nullptr);
}

// Hiding detaches the stack from the root controller but keeps the window and its stack. Showing
// it again attaches the same stack, not a new one.
TEST_F(WindowTest, HideTakesTheStackAwayAndShowBringsItBack) {
  auto w = createWindow(1);
  show(1);
  auto nav = Navigation::shared()->controller(w)->navigationController();
  call(11, [](WireWriter& wr) { wr.int64(1); });
  EXPECT_EQ(nav->parent(), nullptr);
  EXPECT_NE(host()->find(1), nullptr);
  show(1);
  EXPECT_EQ(nav->parent(), host()->root);
  EXPECT_EQ(Navigation::shared()->controller(w)->navigationController(), nav);
}

// Each window shown gets a stack under the root controller. Showing the first one again reorders
// the views and adds no third stack, so the children stay at two.
TEST_F(WindowTest, ShowingAnotherWindowBringsItsStackToTheFront) {
  createWindow(1);
  createWindow(2);
  show(1);
  show(2);
  show(1);
  auto rootView = host()->root->view();
  // The last subview is the frontmost one.
  auto front = rootView->subviews().back();
  EXPECT_TRUE(host()->find(1)->isDescendantOf(front.get()));
  EXPECT_EQ(host()->root->children().size(), 2u);
}

// The stack holds 1, 2 and 3 from the bottom up. Hiding 2 takes 2 and 3 off and leaves 1, and the
// pop event names 3 alone.
TEST_F(WindowTest, HidingAPushedWindowCutsTheStackAndReportsOnlyTheWindowsAboveIt) {
  auto a = createWindow(1);
  auto b = createWindow(2);
  auto c = createWindow(3);
  show(1);
  auto navi = Navigation::shared();
  auto nav = navi->controller(a)->navigationController();
  nav->pushViewController(navi->controller(b), false);
  nav->pushViewController(navi->controller(c), false);
  call(11, [](WireWriter& wr) { wr.int64(2); });
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->topViewController(), navi->controller(a));
  // The hidden window stays the core's: a pop would make the core destroy it.
  EXPECT_EQ(events(EventOp::Popped), (std::vector<Bytes>{Event::popped(3)}));
  // The list of window numbers kept for the stack must shrink together with its controllers.
  EXPECT_EQ(navi->stacks[nav], std::vector<int64_t>{1});
  ASSERT_NE(host()->find(2), nullptr);
  show(2);
  // Having been cut from the old stack, the window is shown at the root of a new one.
  EXPECT_NE(navi->controller(b)->navigationController(), nav);
  EXPECT_EQ(navi->controller(b)->navigationController()->viewControllers().front(),
            navi->controller(b));
}

// The title is set on the controller and on its navigation item alike. The lookup by number finds
// that same controller, and gives null for a number with no window.
TEST_F(WindowTest, SetTitleTitlesTheWindowsController) {
  auto w = createWindow(1);
  call(15, [](WireWriter& wr) {
    wr.int64(1);
    wr.string("Inbox");
  });
  auto wc = Navigation::shared()->controller(w);
  EXPECT_EQ(wc->title(), "Inbox");
  EXPECT_EQ(wc->navigationItem.title, "Inbox");
  EXPECT_EQ(KivoWindows::controller(1), wc);
  EXPECT_EQ(KivoWindows::controller(9), nullptr);
}

// Each of these calls names window 42, which does not exist. The calls must leave the one real
// window alone, make no controllers and send no events.
TEST_F(WindowTest, CallsForUnknownWindowsChangeNothing) {
  createWindow(1);
  for (uint8_t op : {9, 10, 11, 12, 13, 14, 15, 8, 78}) {
    // One body serves all the opcodes: the window number comes first, and the 7 stands in the
    // place of a further integer.
    call(op, [](WireWriter& wr) {
      wr.int64(42);
      wr.int64(7);
    });
  }
  EXPECT_EQ(host()->windows.size(), 1u);
  EXPECT_TRUE(Navigation::shared()->controllers.empty());
  EXPECT_TRUE(sent.empty());
}

// Creating a window under a number in use takes the old one out of the view tree first. The
// controller found after the next show must belong to the new window, not to the one it replaced.
TEST_F(WindowTest, AWindowNumberUsedAgainReplacesTheOldWindow) {
  auto old = createWindow(1);
  show(1);
  auto fresh = createWindow(1);
  ASSERT_NE(old, fresh);
  EXPECT_EQ(old->superview(), nullptr);
  show(1);
  EXPECT_EQ(Navigation::shared()->controller(fresh)->window, fresh);
}

class SurfaceEmbedTest : public WindowTest {};

// A window created with a surface as its parent is held by that surface inside a clipping view,
// instead of getting a place in a navigation stack. It starts with its clip hidden and with no
// automatic resizing.
TEST_F(SurfaceEmbedTest, AnEmbeddedWindowSitsInTheSurfaceAndReportsZeroInsets) {
  auto reply = call(7, [](WireWriter& wr) {
    wr.int64(1);
    wr.boolean(true);  // Surface
  });
  auto s = host()->surface(1);
  ASSERT_NE(s, nullptr);
  // For a surface the reply carries its layer handle, which must not be zero.
  CreateWindowReply expected{"", s->layerHandle()};
  EXPECT_EQ(reply, expected.encoded());
  EXPECT_NE(s->layerHandle(), 0);
  show(1);

  call(7, [](WireWriter& wr) {
    wr.int64(2);
    for (int i = 0; i < 2; i++) wr.boolean(false);
    wr.int64(0);
    wr.boolean(false);
    for (int i = 0; i < 3; i++) wr.strings({});
    wr.string("");
    wr.string("");
    for (int i = 0; i < 4; i++) wr.boolean(false);
    wr.int64(1);  // Parent: the surface
  });
  auto e = host()->find(2);
  ASSERT_EQ(s->held.size(), 1u);
  EXPECT_EQ(e->holder.lock(), s);
  EXPECT_EQ(e->autoresizingMask, 0u);
  EXPECT_TRUE(s->held[0].clip->hidden());
  EXPECT_TRUE(s->held[0].clip->clipsToBounds);
  EXPECT_TRUE(e->isDescendantOf(s->underlay.get()));

  // Wherever it sits, even under the status bar, its insets are zero.
  e->setFrame({0, 0, 200, 100});
  e->reportSize();
  auto r = resized(2);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].top, 0);
  EXPECT_EQ(r[0].bottom, 0);
  EXPECT_EQ(r[0].width, 200);
  // Far above the keyboard it is not covered at all (never a negative cover).
  app->showKeyboard(300);
  // The window ends at 100 and the keyboard begins at 844 - 300 = 544, so the plain difference
  // would be negative; it is held at zero.
  EXPECT_EQ(e->keyboardCover(), 0);
  e->setFrame({0, 600, 200, 100});
  // The window now ends at 600 + 100 = 700, which is 156 points below the keyboard's upper edge at
  // 544.
  EXPECT_EQ(e->keyboardCover(), 700 - (844 - 300));

  // Closing an embedded window also has to remove the surface's entry for it, not just the view.
  call(12, [](WireWriter& wr) { wr.int64(2); });
  EXPECT_TRUE(s->held.empty());
  EXPECT_EQ(e->superview(), nullptr);
  EXPECT_FALSE(Navigation::shared()->controllers.contains(2));

  // A surface cannot be its own parent.
  call(7, [](WireWriter& wr) {
    wr.int64(3);
    wr.boolean(true);
    for (int i = 0; i < 1; i++) wr.boolean(false);
    wr.int64(0);
    wr.boolean(false);
    for (int i = 0; i < 3; i++) wr.strings({});
    wr.string("");
    wr.string("");
    for (int i = 0; i < 4; i++) wr.boolean(false);
    // The parent number equals the window's own, so the surface must not end up holding itself.
    wr.int64(3);
  });
  EXPECT_TRUE(host()->surface(3)->held.empty());
}

}  // namespace
}  // namespace KivoHost

namespace KivoHost {
namespace {

// Sets up the main scene and clears the sent events, for the tests of bars, tabs and the log call.
class NavigationTest : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    mainScene();
    sent.clear();
  }
};

// The surface's controller has a scroll view named titles, which it offers as the content scroll
// view for the top edge. It takes no touches and ignores scroll-to-top, so it does not get in the
// way of the surface's own input.
TEST_F(NavigationTest, ASurfaceUnderALargeTitleReportsTheBarInItsTopInset) {
  call(7, [](WireWriter& wr) {
    wr.int64(1);
    wr.boolean(true);  // Surface
  });
  show(1);
  app->settle();
  auto w = host()->find(1);
  auto wc = Navigation::shared()->controller(w);
  ASSERT_NE(wc->titles, nullptr);
  EXPECT_FALSE(wc->titles->scrollsToTop);
  EXPECT_FALSE(wc->titles->userInteractionEnabled);
  EXPECT_EQ(wc->contentScrollView(RectEdge::Top), wc->titles);

  // The surface shows its own screens: the bar comes out with its large title.
  wc->routed = true;
  // Called by hand so that the controller takes up the changed flag; settling afterwards lets the
  // new inset be reported.
  wc->viewWillAppear(false);
  app->settle();
  auto r = events(EventOp::Resized);
  ASSERT_FALSE(r.empty());
  auto last = testing::DecodeResized(r.back());
  EXPECT_GE(last.top, NavigationController::kLargeTitleBarHeight);
  // The exact value is the 47 points of status bar plus the height of the bar with its large
  // title.
  EXPECT_EQ(last.top, 47 + NavigationController::kLargeTitleBarHeight);
}

TEST_F(NavigationTest, ShowingAWindowInATabSelectsTheTabAndBringsTheBarForward) {
  auto a = createWindow(1);
  auto b = createWindow(2);
  auto navi = Navigation::shared();
  auto bar = std::make_shared<TabBarController>();
  // Both windows get their stacks as tabs before either is shown, so showing one has to find the
  // tab bar that already contains it.
  bar->setViewControllers({navi->stack(navi->controller(a)), navi->stack(navi->controller(b))});
  createWindow(3);
  show(3);  // another stack in front
  show(2);
  // Window 2 sits in the second tab, so the selected index is 1. The whole tab bar is then placed
  // under the root controller, in front of window 3's stack.
  EXPECT_EQ(bar->selectedIndex(), 1u);
  EXPECT_EQ(bar->parent(), host()->root);
  EXPECT_EQ(host()->root->view()->subviews().back(), bar->view());
  // A tab's root is never hidden.
  call(11, [](WireWriter& wr) { wr.int64(2); });
  EXPECT_EQ(navi->controller(b)->navigationController()->parent(), bar);
}

// The text must reach the system log unchanged, as a single entry.
TEST_F(NavigationTest, TheLogCallWritesTheLineToTheSystemLog) {
  // Entries written earlier would upset the count below.
  SimLog::clear();
  call(6, [](WireWriter& wr) {
    wr.boolean(true);
    wr.string("hello from the core");
  });
  auto entries = SimLog::entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "hello from the core");
  EXPECT_EQ(entries[0].level, LogLevel::Default);  // the error flag is not used
}

}  // namespace
}  // namespace KivoHost
