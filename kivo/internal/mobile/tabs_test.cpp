/*
 * Checks tab bars, pushed windows, embedded views and surface frames by what reaches the host and
 * what the handlers hear. A typical step calls forget() to drop the recorded calls and log, acts
 * through the backend or feeds in a host event, then compares calls(), log and the front order
 * with exact values. Windows and bars draw their numbers from one counter, so the expected strings
 * depend on the order in which a test creates things; adding a window early shifts the numbers
 * after it.
 */
#include "kivo/internal/mobile/window_fixture.h"

namespace kivo::mobile::testing {
namespace {

using wire::EventOp;

// Fixture whose bar is already built when a test body starts. The calls and log from NewTabs are
// still recorded then, so a test that doesn't check them calls forget() first.
class TabsAndStacks : public Mobile {
 protected:
  // Three top-level windows a, b, c (numbers 1 to 3) in a bar (number 4).
  void SetUp() override {
    Mobile::SetUp();
    for (const char* n : {"a", "b", "c"}) {
      auto [w, h] = make(n);
      wins.push_back(w);
      handlers.push_back(h);
    }
    tabsHandler = std::make_shared<Tabs>(log);
    std::vector<platform::Tab> list;
    for (size_t i = 0; i < wins.size(); i++) {
      list.push_back({"T" + std::to_string(i), "sym" + std::to_string(i), {}, wins[i]});
    }
    // Just the middle tab gets an icon, so the expected AddTab calls cover both an empty icon and
    // one that shows as "ab".
    list[1].Icon = {0xAB};
    // Drops the records of making the windows but keeps those of NewTabs below, which
    // TheFirstTabEndsInFront compares.
    forget();
    auto made = b->NewTabs(list, tabsHandler);
    ASSERT_TRUE(made.error().ok()) << made.error().text();
    bar = made.value();
  }
  // Window numbers from back to front: the last entry is the front window.
  std::vector<int64_t> front() { return b->shown; }

  std::vector<std::shared_ptr<window>> wins;
  std::vector<std::shared_ptr<Handler>> handlers;
  std::shared_ptr<Tabs> tabsHandler;
  std::shared_ptr<platform::TabBar> bar;
};

TEST_F(TabsAndStacks, TheFirstTabEndsInFront) {
  EXPECT_EQ(calls(), (S{"CreateTabs{4}", "AddTab{4,1,T0,sym0,}", "AddTab{4,2,T1,sym1,ab}",
                        "AddTab{4,3,T2,sym2,}", "ShowTabs{4}"}));
  // Adding the tabs moves 1, 2 and 3 to the front in turn, giving 1, 2, 3; the first window is
  // then moved forward again, giving 2, 3, 1.
  EXPECT_EQ(front(), (std::vector<int64_t>{2, 3, 1}));
  // Focus is settled once, after all the moves, so b and c hear nothing although they passed
  // through the front.
  EXPECT_EQ(log, (S{"a:Focused"}));
  for (size_t i = 0; i < wins.size(); i++) {
    EXPECT_TRUE(wins[i]->IsVisible());
    EXPECT_EQ(wins[i]->tabIndex, static_cast<int>(i));
  }
}

TEST_F(TabsAndStacks, SelectBringsATabsWholeStackForward) {
  forget();
  // Two windows pushed onto the third tab, in this order.
  auto [p1, h1] = make("p1");
  auto [p2, h2] = make("p2");
  b->PushWindow(wins[2], p1, true);
  // p2 is pushed onto p1, not onto the tab's own window, so the bar and tab index have to carry
  // over through p1.
  b->PushWindow(p1, p2, true);
  EXPECT_EQ(p2->tabs, wins[2]->tabs);
  EXPECT_EQ(p2->tabIndex, 2);
  EXPECT_TRUE(p2->IsVisible());
  EXPECT_EQ(calls(), (S{"CreateWindow{5,parent 0}", "CreateWindow{6,parent 0}",
                        "PushWindow{3,5,,1}", "PushWindow{5,6,,1}"}));
  EXPECT_EQ(front(), (std::vector<int64_t>{2, 3, 1, 5, 6}));
  bar->Select(0);
  // Tab 0 holds window 1 alone; the others keep their relative order behind it.
  EXPECT_EQ(front(), (std::vector<int64_t>{2, 3, 5, 6, 1}));
  forget();
  bar->Select(2);
  // Windows 3, 5 and 6 share tab index 2 and move as a group with their order kept, so p2 (6) ends
  // in front, not the tab's root window.
  EXPECT_EQ(front(), (std::vector<int64_t>{2, 1, 3, 5, 6}));
  EXPECT_EQ(calls(), (S{"SelectTab{4,2}"}));
  EXPECT_EQ(log, (S{"a:Blurred", "p2:Focused"}));

  // The user picks a tab: the bar comes forward, then the handler hears.
  forget();
  auto picked = [](int64_t index) {
    return ev(EventOp::TabSelected, [&](wire::Writer& w) {
      // The event carries the bar's number first, then the picked index.
      w.Int(4);
      w.Int(index);
    });
  };
  event(picked(1));
  event(picked(7));  // a tab the bar never had
  // Index 1 moves window 2 to the end; index 7 changes neither the order nor the handler's log.
  EXPECT_EQ(front(), (std::vector<int64_t>{1, 3, 5, 6, 2}));
  EXPECT_EQ(log, (S{"p2:Blurred", "b:Focused", "tabs:1"}));
  // The host made this choice itself, so no SelectTab is echoed back to it.
  EXPECT_EQ(calls(), S{});

  // Out of range on the core's side: refused, nothing sent.
  forget();
  // With three tabs, 3 is the first index past the end.
  bar->Select(3);
  bar->Select(-1);
  bar->SetBadge(5, "x");
  bar->SetBadge(1, "9");
  // An empty badge is passed on like any other text, not dropped.
  bar->SetBadge(1, "");
  EXPECT_EQ(calls(), (S{"SetTabBadge{4,1,9}", "SetTabBadge{4,1,}"}));

  // Closing the bar leaves its windows open.
  forget();
  bar->Close();
  // The first Close took the bar out of the backend's table, so this one finds nothing and sends
  // nothing.
  bar->Close();
  EXPECT_EQ(calls(), (S{"CloseTabs{4}"}));
  EXPECT_TRUE(b->tabs.empty());
  EXPECT_TRUE(wins[0]->IsVisible());
  event(picked(0));
  EXPECT_EQ(log, S{});
}

TEST_F(TabsAndStacks, AWindowMadeAfterATabBarHasItsOwnNumber) {
  // The bar took number 4: the next window is 5 on the wire, whatever the
  // core counts, and events for 5 reach it.
  forget();
  auto [late, h] = make("late");
  EXPECT_EQ(late->Handle(), 5u);
  EXPECT_EQ(decodeCall<wire::CreateWindow>(rawCalls().back()).ID, 5);
  EXPECT_EQ(b->tabs.count(4), 1u);
  event(ev(EventOp::LoadFinished, 5));
  event(ev(EventOp::LoadFinished, 4));  // the bar's number is no window
  EXPECT_EQ(log, (S{"late:LoadFinished"}));
}

TEST_F(TabsAndStacks, PoppedClosesUnlessTheHandlerTakesIt) {
  // The three windows and the bar hold 1 to 4, so plain is 5 and the popping window made next is
  // 6.
  auto [plain, hp] = make("plain");
  auto popping = std::make_shared<PoppingHandler>("pop", log);
  auto made = b->NewWindow(std::make_shared<platform::WindowOptions>(), popping);
  auto taker = std::dynamic_pointer_cast<window>(made.value());
  b->PushWindow(wins[0], plain, true);
  b->PushWindow(plain, taker, false);
  forget();
  event(ev(EventOp::Popped, 6));
  EXPECT_EQ(log, (S{"pop:Popped"}));
  EXPECT_FALSE(taker->closed);
  forget();
  event(ev(EventOp::Popped, 5));
  EXPECT_TRUE(plain->closed);
  EXPECT_EQ(calls(), (S{"CloseWindow{5}"}));
  EXPECT_EQ(log, (S{"plain:Closed"}));  // it was not the front window
  forget();
  // taker is still open after its earlier Popped event, so it can be popped again.
  b->PopWindow(taker, true);
  EXPECT_EQ(calls(), (S{"PopWindow{6,1}"}));
  EXPECT_FALSE(taker->closed);  // only the host's report changes the record
}

TEST_F(Mobile, NewTabsRefusesWhatCannotBeATab) {
  auto [w, h] = make("a");
  auto [gone, hg] = make("gone");
  gone->Close();
  auto tabs = std::make_shared<Tabs>(log);
  forget();
  struct {
    std::vector<platform::Tab> list;
    std::string err;
  } cases[] = {
      {{}, "kivo: a tab bar needs at least one tab"},
      {{{"A", "", {}, w}, {"N", "", {}, nullptr}},
       "kivo: tab 1 does not hold an open top-level window of this app"},
      {{{"G", "", {}, gone}}, "kivo: tab 0 does not hold an open top-level window of this app"},
  };
  for (const auto& c : cases) {
    auto r = b->NewTabs(c.list, tabs);
    EXPECT_EQ(r.error().text(), c.err);
    EXPECT_EQ(r.value(), nullptr);
  }
  EXPECT_EQ(calls(), S{});  // nothing reached the host
  EXPECT_FALSE(w->IsVisible());
  // The two windows took 1 and 2, and the counter stands at the last number given out.
  EXPECT_EQ(b->nextID, 2);  // and no number was taken
  // Pushes and pops need open windows of this backend.
  b->PushWindow(w, nullptr, true);
  // A window can't be pushed onto itself; the other two calls try a null window and a closed one.
  b->PushWindow(w, w, true);
  b->PopWindow(gone, true);
  EXPECT_EQ(calls(), S{});
}

TEST_F(Mobile, PlaceViewsBytes) {
  platform::WindowOptions so;
  so.Surface = true;
  auto [top, h] = make("top", so);
  auto v1 = view(*top, handler("v1"));
  auto v2 = view(*top, handler("v2"));
  v2->Close();
  forget();
  platform::WebViewPlacement p1;
  p1.WebView = v1;
  p1.Frame = {1, 2, 3, 4};
  p1.Clip = {5, 6, 7, 8};
  p1.Width = 999;  // size, radii and opacity stay on the core's side
  p1.Radii = {9, 9, 9, 9};
  p1.Opacity = 0.5;
  p1.Covers = {{10, 11, 12, 13}};
  platform::WebViewPlacement p2 = p1;
  p2.WebView = v2;                // closed: skipped
  platform::WebViewPlacement p3;  // no view: skipped
  top->s->PlaceWebViews({p1, p2, p3});
  top->s->PlaceWebViews({});

  // Built with the same Writer as the real code, so this pins the order and choice of fields, not
  // how a number is encoded. The leading 2 is v1's number, as top took 1.
  wire::Writer want;
  want.Int(2);
  for (double f : {1, 2, 3, 4, 5, 6, 7, 8}) want.Float(f);
  want.Int(1);
  for (double f : {10, 11, 12, 13}) want.Float(f);
  auto raw = rawCalls();
  // Fatal on a mismatch, because the lines below index into raw.
  ASSERT_EQ(raw.size(), 2u);
  auto placed = decodeCall<wire::PlaceViews>(raw[0]);
  EXPECT_EQ(placed.ID, 1);
  EXPECT_EQ(placed.Places, want.Buf);
  // An empty list still produces a call, with no bytes in Places.
  auto none = decodeCall<wire::PlaceViews>(raw[1]);
  EXPECT_TRUE(none.Places.empty());
}

TEST_F(Mobile, SurfaceStacksAndViews) {
  platform::WindowOptions so;
  so.Surface = true;
  auto [top, h] = make("top", so);
  platform::WindowOptions own = so;
  own.OwnScene = true;
  // Takes number 2, which is why the views embedded below are 3 and 4.
  auto [scene, hs] = make("scene", own);
  forget();
  EXPECT_TRUE(top->s->CanStack());
  EXPECT_FALSE(scene->s->CanStack());
  top->s->SetStack({{7, "Home"}, {18446744073709551615u, "Detail"}});
  top->s->StackShown();
  top->s->FirstFrame();
  top->s->SetBackAvailable(true);
  auto plugin = top->s->NewPluginView("map", {'{', '}'}, handler("map"));
  auto native = top->s->EmbedView(0x1234);
  ASSERT_TRUE(plugin.error().ok() && native.error().ok());
  EXPECT_EQ(calls(), (S{"SetStack{1,[Home|Detail],[7|18446744073709551615]}", "StackShown{1}",
                        "FirstFrame{1}", "SetBackAvailable{1,1}", "CreateWindow{3,parent 1}",
                        "CreateWindow{4,parent 1}"}));
  auto raw = rawCalls();
  auto pv = decodeCall<wire::CreateWindow>(raw[4]);
  EXPECT_EQ(pv.ViewType, "map");
  EXPECT_EQ(pv.ViewArgs, "{}");
  auto nv = decodeCall<wire::CreateWindow>(raw[5]);
  EXPECT_EQ(nv.ViewType, "kivo.native");
  EXPECT_EQ(nv.ViewArgs, "4660");
  // The native view reports to its parent's handler.
  auto nw = std::dynamic_pointer_cast<window>(native.value());
  EXPECT_EQ(nw->h, top->h);
  // Made from default options, so the native view has no surface of its own.
  EXPECT_TRUE(nw->s == nullptr);
}

TEST_F(Mobile, FramesComeOneAtATime) {
  platform::WindowOptions so;
  so.Surface = true;
  // Set before the window is made: frame() delivers nothing while the surface's handle is 0.
  layer = 0x10;
  auto [top, h] = make("top", so);
  // The size matters as well as the request, since frame() also skips a window of width 0.
  event(resized(1, 100, 100, 2));  // asks for a frame
  forget();
  top->s->RequestFrame();  // one is pending already
  EXPECT_EQ(calls(), S{});
  event(ev(EventOp::Frame, 1));
  EXPECT_EQ(log, (S{"top:Surface:0"}));
  top->s->RequestFrame();
  EXPECT_EQ(calls(), (S{"RequestFrame{1}"}));

  // In the background the frame is skipped and asked for again on return.
  b->background = true;
  forget();
  // The skipped frame still clears pending; otherwise the request on return to the foreground
  // would be swallowed.
  event(ev(EventOp::Frame, 1));
  EXPECT_EQ(log, S{});
  EXPECT_TRUE(top->s->deferred);
  top->foreground();
  EXPECT_FALSE(top->s->deferred);
  EXPECT_EQ(calls(), (S{"RequestFrame{1}"}));
}

}  // namespace
}  // namespace kivo::mobile::testing

namespace kivo::mobile::testing {
namespace {

TEST_F(Mobile, AppWideNoticesReachEverySurfaceThatIsNotGone) {
  platform::WindowOptions so;
  so.Surface = true;
  auto [a, ha] = make("a", so);
  auto [p, hp] = make("page");
  auto [gone, hg] = make("gone", so);
  gone->Close();
  forget();
  event(ev(wire::EventOp::ThemeChanged, [](wire::Writer&) {}));
  event(ev(wire::EventOp::MemoryWarning, [](wire::Writer&) {}));
  S sent;
  // Theme calls are filtered out, which leaves the calls made for single windows.
  for (const auto& c : calls())
    if (c != "Theme") sent.push_back(c);
  // Only window 1 asks for a frame: page has no surface and gone is closed.
  EXPECT_EQ(sent, (S{"RequestFrame{1}"}));
  EXPECT_EQ(log, (S{"a:Surface:33"}));
}

}  // namespace
}  // namespace kivo::mobile::testing
