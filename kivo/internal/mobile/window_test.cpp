/*
 * Drives windows of the mobile backend through the Mobile fixture and checks what comes out on
 * three sides: the calls sent to the host, the handler events noted in log, and the state the
 * window keeps. Host events are written with a wire::Writer in the field order of their opcode and
 * passed to event(), whose return value is the reply the host would get. Window ids count up from
 * 1 in creation order, so the numbers in the expected calls follow from the order of the make and
 * view calls. A forget() before a step drops what the setup recorded, so each expectation lists
 * only that step's own output.
 */
#include "kivo/internal/mobile/window.h"

#include <cmath>
#include <limits>

#include "kivo/internal/mobile/window_fixture.h"

namespace kivo::mobile::testing {
namespace {

using wire::EventOp;

// Creation is one call that holds all the options, so the test decodes that single record and
// compares it field by field. The ids and handles are 1 because this is the first window of the
// test.
TEST_F(Mobile, CreateWindowCarriesEveryOption) {
  platform::WindowOptions o;
  o.Title = "Main";
  o.BackgroundColor = std::make_shared<platform::Color>(platform::Color{255, 0, 0, 255});
  o.Schemes = {"kivo", "app"};
  // The two flags of a script become letters on the wire: the first adds "e", the second adds "a".
  // The four entries cover each combination, so {true, true} must give "ea" and {false, false} an
  // empty string, at the same index as the script's source.
  o.UserScripts = {{"start", false, false},
                   {"endAll", true, true},
                   {"end", true, false},
                   {"startAll", false, true}};
  o.UserAgent = "UA";
  o.UserAgentSuffix = "Suffix";
  o.DevTools = true;
  o.Autoplay = true;
  o.SwipeNavigation = true;
  o.PinchZoom = true;
  o.OwnScene = true;
  auto [w, h] = make("a", o);
  auto raw = rawCalls();
  ASSERT_EQ(raw.size(), 1u);
  auto cw = decodeCall<wire::CreateWindow>(raw[0]);
  EXPECT_EQ(cw.ID, 1);
  EXPECT_FALSE(cw.Surface);
  EXPECT_TRUE(cw.OwnScene);
  // The colour is packed with red in the highest byte and alpha in the lowest, so {255, 0, 0, 255}
  // becomes 0xFF0000FF.
  EXPECT_EQ(cw.Background, 0xFF0000FF);
  EXPECT_TRUE(cw.HasBackground);
  EXPECT_EQ(cw.Schemes, (S{"kivo", "app"}));
  EXPECT_EQ(cw.Scripts, (S{"start", "endAll", "end", "startAll"}));
  EXPECT_EQ(cw.ScriptFlags, (S{"", "ea", "e", "a"}));
  EXPECT_EQ(cw.UserAgent, "UA");
  EXPECT_EQ(cw.UserAgentSuffix, "Suffix");
  EXPECT_TRUE(cw.Inspectable);
  EXPECT_TRUE(cw.Autoplay);
  EXPECT_TRUE(cw.SwipeNavigation);
  EXPECT_TRUE(cw.PinchZoom);
  EXPECT_EQ(cw.Parent, 0);
  EXPECT_EQ(cw.ViewType, "");
  EXPECT_EQ(cw.ViewArgs, "");
  // The record starts invisible, unfocused, with the options' title.
  EXPECT_EQ(w->Title(), "Main");
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(w->IsFocused());
  EXPECT_EQ(w->Handle(), 1u);
  EXPECT_EQ(w->WebViewHandle(), 1u);
  EXPECT_EQ(w->Surface(), nullptr);

  // Without a colour: none, and false.
  auto [plain, ph] = make("b");
  auto cw2 = decodeCall<wire::CreateWindow>(rawCalls().back());
  // A packed colour of 0 would also be the result for {0, 0, 0, 0}, so HasBackground is what tells
  // a missing colour from a fully transparent one.
  EXPECT_EQ(cw2.Background, 0);
  EXPECT_FALSE(cw2.HasBackground);
}

// Zero, negative, infinite and NaN zooms all fall back to 1, and a zoom of 1 needs no call after
// CreateWindow. With 1.5 a page gets SetZoom as a second call, while a surface window only
// remembers the value: Zoom() still answers 1.5, yet nothing is sent.
TEST_F(Mobile, ZoomIsSentAfterCreationOnlyForAPageThatIsNotOne) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double zoom;
    bool surface;
    double want;
    S calls;
  } cases[] = {
      {0, false, 1, {"CreateWindow{1,parent 0}"}},
      {1, false, 1, {"CreateWindow{1,parent 0}"}},
      {1.5, false, 1.5, {"CreateWindow{1,parent 0}", "SetZoom{1,1.5}"}},
      {1.5, true, 1.5, {"CreateWindow{1,parent 0}"}},
      {-2, false, 1, {"CreateWindow{1,parent 0}"}},
      {inf, false, 1, {"CreateWindow{1,parent 0}"}},
      {std::nan(""), false, 1, {"CreateWindow{1,parent 0}"}},
  };
  for (const auto& c : cases) {
    // Starting the counter again at 0 gives the case's window id 1, which the expected calls spell
    // out. The map is emptied too, so that the window of the previous case does not stay
    // registered under the same id.
    b->nextID = 0;
    b->windows.clear();
    forget();
    platform::WindowOptions o;
    o.Zoom = c.zoom;
    o.Surface = c.surface;
    auto [w, h] = make("a", o);
    EXPECT_EQ(calls(), c.calls) << c.zoom << " " << c.surface;
    EXPECT_EQ(w->Zoom(), c.want) << c.zoom;
  }
}

// A host that refuses a creation must leave no trace. The refusal is tried for a top-level window
// and for a view embedded in a surface, and both must give the host's text unchanged.
TEST_F(Mobile, TheHostsErrorComesBackAsItIsAndNothingIsKept) {
  platform::WindowOptions so;
  so.Surface = true;
  // The layer has to be set before the window is made, since the surface's Native() is expected to
  // report the value the host had at creation.
  layer = 0x7000;
  auto [top, th] = make("top", so);
  ASSERT_NE(top->s, nullptr);
  EXPECT_EQ(top->s->Native().Layer, 0x7000u);

  // From here on the fixture's host refuses to create, so "top" has to exist already: it is the
  // parent for the failing view and the one window that must still be registered afterwards.
  createError = "kivo: the scene cannot host another window";
  auto made = b->NewWindow(std::make_shared<platform::WindowOptions>(), handler("x"));
  EXPECT_EQ(made.error().text(), "kivo: the scene cannot host another window");
  EXPECT_EQ(made.value(), nullptr);
  auto failed = top->s->NewWebView(std::make_shared<platform::WindowOptions>(), handler("v"));
  EXPECT_EQ(failed.error().text(), "kivo: the scene cannot host another window");
  EXPECT_TRUE(top->children.empty());  // a failed view never joins its parent
  EXPECT_EQ(b->windows.size(), 1u);

  // Closing the parent closes only what exists.
  forget();
  // A half-made view left among the children would show up here as a second CloseWindow before the
  // parent's.
  top->Close();
  EXPECT_EQ(calls(), (S{"CloseWindow{1}"}));
}

// Focus belongs to the window shown last. When the front changes, the old one is blurred before
// the new one is focused, and a handler hears nothing when its window's focus stays the same. The
// name b is taken by the fixture's backend object, so the window logged as "b" is held in c.
TEST_F(Mobile, FocusFollowsTheFrontWindow) {
  auto [a, ha] = make("a");
  auto [c, hc] = make("b");
  forget();
  a->Show();
  c->Show();
  EXPECT_EQ(log, (S{"a:Focused", "a:Blurred", "b:Focused"}));
  EXPECT_TRUE(c->IsFocused());
  EXPECT_FALSE(a->IsFocused());
  EXPECT_EQ(calls(), (S{"ShowWindow{1}", "ShowWindow{2}"}));

  forget();
  // Hiding the front window hands focus to the shown window behind it, here a. The host gets only
  // HideWindow{2}, since a is visible already and needs no ShowWindow of its own.
  c->Hide();
  EXPECT_EQ(log, (S{"b:Blurred", "a:Focused"}));
  c->Hide();  // hidden already: nothing
  EXPECT_EQ(calls(), (S{"HideWindow{2}"}));

  // Showing the front window again tells no handler.
  forget();
  a->Show();
  EXPECT_EQ(log, S{});
  EXPECT_EQ(calls(), (S{"ShowWindow{1}"}));

  // Focus on a hidden window sends Focus and leaves it hidden; on a shown
  // one behind the front, it brings it forward first.
  forget();
  c->Focus();
  EXPECT_FALSE(c->IsVisible());
  EXPECT_EQ(calls(), (S{"Focus{2}"}));
  // This puts c in front of a again, so that the Focus on a below starts from a window that is
  // shown but not at the front.
  c->Show();
  forget();
  a->Focus();
  EXPECT_EQ(calls(), (S{"ShowWindow{1}", "Focus{1}"}));
  EXPECT_EQ(log, (S{"b:Blurred", "a:Focused"}));
}

// The host reports here which window it has brought to the front. The shown list runs from back to
// front, so after the three Show calls it is {1, 2, 3}; the fourth window is never shown and
// serves as the invisible case.
TEST_F(Mobile, WindowFrontEvent) {
  platform::WindowOptions own;
  own.OwnScene = true;
  auto [a, ha] = make("a");
  auto [c, hc] = make("b");
  auto [s, hs] = make("scene", own);
  auto [hidden, hh] = make("hidden");
  a->Show();
  c->Show();
  s->Show();
  forget();
  // 0: the last shown window without a scene of its own.
  event(ev(EventOp::WindowFront, 0));
  EXPECT_EQ(log, (S{"scene:Blurred", "b:Focused"}));
  EXPECT_EQ(b->shown, (std::vector<int64_t>{1, 3, 2}));
  forget();
  // Naming an id moves just that window: {1, 3, 2} becomes {3, 2, 1}. The two events after it must
  // leave this order alone.
  event(ev(EventOp::WindowFront, 1));
  EXPECT_EQ(log, (S{"b:Blurred", "a:Focused"}));
  forget();
  event(ev(EventOp::WindowFront, 4));   // not visible
  event(ev(EventOp::WindowFront, 99));  // unknown
  EXPECT_EQ(log, S{});
  EXPECT_EQ(b->shown, (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(calls(), S{});  // the host already shows it: nothing is sent back
}

// Views take ids 2 and 3 after their parent's 1, and closing the parent closes them in the order
// they were made, then the parent itself. Going the other way round would have the host close a
// parent while its views still exist.
TEST_F(Mobile, ClosingAWindowClosesItsViewsFirst) {
  platform::WindowOptions so;
  so.Surface = true;
  auto [top, ht] = make("top", so);
  auto v1 = view(*top, handler("v1"));
  auto v2 = view(*top, handler("v2"));
  EXPECT_EQ(decodeCall<wire::CreateWindow>(rawCalls().back()).Parent, 1);
  v1->Show();  // views never join the front order
  EXPECT_TRUE(b->shown.empty());
  top->Show();
  forget();
  top->Close();
  EXPECT_EQ(calls(), (S{"CloseWindow{2}", "CloseWindow{3}", "CloseWindow{1}"}));
  EXPECT_EQ(log, (S{"top:Blurred", "top:Closed"}));  // the views' handlers hear nothing
  EXPECT_TRUE(b->windows.empty());
  EXPECT_TRUE(b->shown.empty());
  // The surface object can outlive its window, because callers may still hold it. The gone mark
  // lets such a late holder find out, as the RequestFrame on it further down shows.
  EXPECT_TRUE(top->s->gone);
  EXPECT_TRUE(v1->closed && v2->closed);
  // Closed records let go of their handlers, which may hold them in turn.
  EXPECT_EQ(top->h, nullptr);
  EXPECT_EQ(v1->h, nullptr);

  // A closed window stays valid and does nothing more.
  forget();
  // Every operation on a closed window has to be silent on both sides. The second Close matters
  // most: a repeated CloseWindow would name an id the host has already dropped.
  top->Show();
  top->Hide();
  top->Close();
  v1->Close();
  EXPECT_EQ(calls(), S{});
  EXPECT_EQ(log, S{});
  top->s->RequestFrame();  // a gone surface asks for no frame
  EXPECT_EQ(calls(), S{});

  // Closing one embedded view leaves its parent and sibling alone.
  auto [p2, hp] = make("p2", so);
  auto w1 = view(*p2, handler("w1"));
  auto w2 = view(*p2, handler("w2"));
  forget();
  w1->Close();
  EXPECT_EQ(calls(), (S{"CloseWindow{5}"}));
  EXPECT_EQ(p2->children, (std::vector<std::shared_ptr<window>>{w2}));
  EXPECT_EQ(log, S{});
}

// A title is compared with the stored one, so "T" sends nothing and "U" does. A colour set on the
// window is sent even when it is unchanged, but one set through the surface only when it differs.
// Packed as in CreateWindow, {1, 2, 3, 4} is 0x01020304 or 16909060, and the last colour is
// 0x102030FF or 270545151.
TEST_F(Mobile, TitleAndBackgroundSendOnlyWhatTheHostNeeds) {
  platform::WindowOptions so;
  so.Surface = true;
  so.Title = "T";
  so.BackgroundColor = std::make_shared<platform::Color>(platform::Color{1, 2, 3, 4});
  auto [w, h] = make("a", so);
  forget();
  w->SetTitle("T");
  w->SetTitle("U");
  w->SetBackgroundColor({1, 2, 3, 4});  // the same colour is still sent
  w->s->SetBackground(1, 2, 3, 4);      // from the surface it is not
  w->s->SetBackground(0x10, 0x20, 0x30, 0xFF);
  EXPECT_EQ(calls(),
            (S{"SetTitle{1,U}", "SetBackground{1,16909060}", "SetBackground{1,270545151}"}));
  EXPECT_EQ(w->Title(), "U");
}

TEST_F(Mobile, ResizedStoresTheSizeAndTellsHandlerAndSurface) {
  platform::WindowOptions so;
  so.Surface = true;
  auto [w, h] = make("a", so);
  forget();
  // The arguments are the window id, width, height, scale, then the top and bottom insets. Bounds
  // rounds to whole units, 390.4 to 390 and 843.5 to 844, while the surface keeps the fractions.
  // The surface hears of the change before the handler does.
  event(resized(1, 390.4, 843.5, 3, 47, 34));
  EXPECT_EQ(log, (S{"a:Surface:1", "a:Resized"}));
  EXPECT_EQ(calls(), (S{"RequestFrame{1}"}));
  EXPECT_EQ(w->Bounds(), (platform::Rect{0, 0, 390, 844}));
  EXPECT_EQ(w->s->Size(), (platform::SurfaceSize{390.4, 843.5, 3}));

  // Insets alone reach only the surface, as a frame; one frame is pending.
  w->s->pending = false;
  forget();
  // The added last argument of 300 takes the place of the bottom inset of 34 and is not added to
  // it. When it goes back to 0 in the next event, the 34 returns.
  event(resized(1, 390.4, 843.5, 3, 47, 34, 300));
  EXPECT_EQ(log, S{});
  EXPECT_EQ(calls(), (S{"RequestFrame{1}"}));
  EXPECT_EQ(w->s->Insets(), (platform::Insets{47, 0, 300, 0}));
  forget();
  event(resized(1, 390.4, 843.5, 3, 47, 34, 0));
  EXPECT_EQ(calls(), S{});  // a frame is already pending
  EXPECT_EQ(w->s->Insets(), (platform::Insets{47, 0, 34, 0}));

  // Values a host cannot mean are refused whole, before any rounding.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // Each entry spoils one value of an otherwise valid event: width, height, scale or an inset. A
  // scale of 0 and a finite but huge width of 1e300 are refused as well. The valid fields beside a
  // bad one must not be stored either, which is why Bounds is compared with the old size.
  for (const B& bad : {resized(1, nan, 10, 1), resized(1, inf, 10, 1), resized(1, 10, -1, 1),
                       resized(1, 1e300, 10, 1), resized(1, 10, 10, 0), resized(1, 10, 10, nan),
                       resized(1, 10, 10, 1, inf), resized(1, 10, 10, 1, 0, 0, nan)}) {
    event(bad);
  }
  EXPECT_EQ(log, S{});
  EXPECT_EQ(w->Bounds(), (platform::Rect{0, 0, 390, 844}));

  // A window without a surface hears about size only.
  auto [p, hp] = make("p");
  forget();
  event(resized(2, 10, 10, 2));
  // Size and scale repeat the event before and only an inset is new. With no surface to receive it
  // the event has no effect, so the log holds a single Resized.
  event(resized(2, 10, 10, 2, 20));
  EXPECT_EQ(log, (S{"p:Resized"}));
  EXPECT_EQ(calls(), S{});
}

// The reply byte tells the host whether the press was used: 1 when a page went back or drawn
// content took a key, 0 when nobody wanted it or the window is unknown.
TEST_F(Mobile, BackPressed) {
  // The fields are id, address, title, loading, can go back, can go forward, in that order. Bools
  // carry no tag on the wire, so swapping two of them would still decode, with the wrong meaning.
  auto pageState = [](int64_t id, bool canBack) {
    return ev(EventOp::PageState, [&](wire::Writer& w) {
      w.Int(id);
      w.String("https://x.example/");
      w.String("");
      w.Bool(false);
      w.Bool(canBack);
      w.Bool(false);
    });
  };
  auto [page, hp] = make("page");
  forget();
  EXPECT_EQ(event(ev(EventOp::BackPressed, 1)), (Reply{B{0}}));
  EXPECT_EQ(calls(), S{});
  // The answer for a page comes from the state the host reported last, not from a question sent to
  // it. The same press therefore gives 0 before this event, and 1 with a GoBack after it.
  event(pageState(1, true));
  EXPECT_TRUE(page->CanGoBack());
  EXPECT_EQ(event(ev(EventOp::BackPressed, 1)), (Reply{B{1}}));
  EXPECT_EQ(calls(), (S{"GoBack{1}"}));
  EXPECT_EQ(event(ev(EventOp::BackPressed, 42)), (Reply{B{0}}));  // unknown window

  // A surface: Escape, then the platform's Back key, each down then up,
  // until the drawn content takes one.
  platform::WindowOptions so;
  so.Surface = true;
  // In the expected strings 9 is key down and 10 key up, 2 is Escape and 76 is Back. Content that
  // takes Escape never sees Back, but still gets the key up of the key it took. With an empty set
  // all four events are delivered and the reply is 0.
  struct {
    std::set<uint16_t> handles;
    uint8_t reply;
    S heard;
  } cases[] = {
      {{2}, 1, {"Surface:9/2", "Surface:10/2"}},
      {{76}, 1, {"Surface:9/2", "Surface:10/2", "Surface:9/76", "Surface:10/76"}},
      {{}, 0, {"Surface:9/2", "Surface:10/2", "Surface:9/76", "Surface:10/76"}},
  };
  for (const auto& c : cases) {
    // The handler has an empty name, so its log entries begin with a bare colon; the loop below
    // puts the same colon before each expected event.
    auto h = std::make_shared<Handler>("", log);
    h->keysHandled = c.handles;
    auto made = b->NewWindow(std::make_shared<platform::WindowOptions>(so), h);
    auto w = std::dynamic_pointer_cast<window>(made.value());
    forget();
    EXPECT_EQ(event(ev(EventOp::BackPressed, wireNumber(w->id))), (Reply{B{c.reply}}));
    S want;
    for (const auto& s : c.heard) want.push_back(":" + s);
    EXPECT_EQ(log, want);
    EXPECT_EQ(calls(), S{});
    for (const auto& e : h->surfaceEvents) EXPECT_EQ(e.Key, e.PhysicalKey);
  }
}

TEST_F(Mobile, PageEventsReachTheHandler) {
  auto [w, h] = make("a");
  auto [other, ho] = make("b");
  forget();
  // Both uses report window 1 as unable to go back but able to go forward, so only the title and
  // the loading flag are of interest. The log must hold Title:Home once for the two events.
  auto state = [](const std::string& title, bool loading) {
    return ev(EventOp::PageState, [&](wire::Writer& wr) {
      wr.Int(1);
      wr.String("https://a.example/");
      wr.String(title);
      wr.Bool(loading);
      wr.Bool(false);
      wr.Bool(true);
    });
  };
  event(state("Home", true));
  event(state("Home", false));  // the same title is not told again
  EXPECT_EQ(w->URL(), "https://a.example/");
  EXPECT_TRUE(w->CanGoForward());
  // The start of a navigation sets the loading flag, the commit changes the address, and
  // LoadFinished clears the flag again. Each step also reaches the handler.
  event(ev(EventOp::NavigationStarted, [](wire::Writer& wr) {
    wr.Int(1);
    wr.String("https://b.example/");
  }));
  EXPECT_TRUE(w->IsLoading());
  event(ev(EventOp::NavigationCommitted, [](wire::Writer& wr) {
    wr.Int(1);
    wr.String("https://b.example/x");
  }));
  EXPECT_EQ(w->URL(), "https://b.example/x");
  event(ev(EventOp::LoadFinished, 1));
  EXPECT_FALSE(w->IsLoading());
  event(ev(EventOp::LoadFailed, [](wire::Writer& wr) {
    wr.Int(1);
    wr.String("https://c.example/");
    wr.Int(-1009);
    wr.String("offline");
  }));
  event(ev(EventOp::Message, [](wire::Writer& wr) {
    wr.Int(1);
    wr.String("secret{}");
  }));
  event(ev(EventOp::ClosedByPage, 1));
  event(ev(EventOp::ProcessGone, [](wire::Writer& wr) {
    wr.Int(1);
    wr.String("crashed");
  }));
  EXPECT_EQ(log,
            (S{"a:Title:Home", "a:Started:https://b.example/", "a:Committed:https://b.example/x",
               "a:LoadFinished", "a:LoadFailed:https://c.example/,-1009,offline",
               "a:Message:secret{}", "a:ClosedByPage", "a:Gone:crashed"}));

  // Waiting events: the handler's answer, or the default for an unknown window.
  auto nav = [](int64_t id) {
    // The four flags alternate so that an exchanged pair shows up: the handler logs them as the
    // digits 1010.
    return ev(EventOp::WillNavigate, [&](wire::Writer& wr) {
      wr.Int(id);
      wr.String("https://n.example/");
      wr.Bool(true);
      wr.Bool(false);
      wr.Bool(true);
      wr.Bool(false);
    });
  };
  auto perm = [](int64_t id) {
    return ev(EventOp::PermissionRequested, [&](wire::Writer& wr) {
      wr.Int(id);
      wr.Strings(S{"camera", "microphone"});
      wr.String("https://a.example");
    });
  };
  forget();
  // The handler refuses by default, so the reply is 0 until allow is set. For the unknown window 9
  // there is nobody to ask, and the defaults differ: a navigation goes ahead with 1, a permission
  // is refused with 0. The log confirms that only the four requests for window 1 reached a
  // handler.
  EXPECT_EQ(event(nav(1)), (Reply{B{0}}));
  h->allow = true;
  EXPECT_EQ(event(nav(1)), (Reply{B{1}}));
  EXPECT_EQ(event(nav(9)), (Reply{B{1}}));
  EXPECT_EQ(event(perm(1)), (Reply{B{0}}));
  h->permit = true;
  EXPECT_EQ(event(perm(1)), (Reply{B{1}}));
  EXPECT_EQ(event(perm(9)), (Reply{B{0}}));
  EXPECT_EQ(log,
            (S{"a:WillNavigate:https://n.example/,1010", "a:WillNavigate:https://n.example/,1010",
               "a:Permission:camera;microphone;https://a.example",
               "a:Permission:camera;microphone;https://a.example"}));

  // A new-window request is handled when the handler gives back one of our
  // windows, which then loads the address.
  auto open = [](int64_t id) {
    return ev(EventOp::NewWindow, [&](wire::Writer& wr) {
      wr.Int(id);
      wr.String("https://new.example/");
      wr.Bool(true);
    });
  };
  forget();
  EXPECT_EQ(event(open(1)), (Reply{B{0}}));
  // The handler now answers with a window of the same backend, id 2. That makes the reply 1 and
  // sends LoadURL to window 2, not to window 1 which asked. Before this line the handler offered
  // no window, so the reply was 0 and nothing was loaded.
  h->opens = other;
  EXPECT_EQ(event(open(1)), (Reply{B{1}}));
  EXPECT_EQ(event(open(9)), (Reply{B{0}}));
  EXPECT_EQ(log, (S{"a:NewWindow:https://new.example/,,new-window,user",
                    "a:NewWindow:https://new.example/,,new-window,user"}));
  EXPECT_EQ(calls(), (S{"LoadURL{2,https://new.example/}"}));
  EXPECT_EQ(other->URL(), "https://new.example/");
}

// The script is made when the host's drain reaches the request, in its
// place in the queue; an empty one sends nothing.
TEST_F(Mobile, EvalLaterMakesItsScriptWhenTheHostDrains) {
  auto [w, h] = make("a");
  forget();
  host.onPost = nullptr;  // the host drains when the test says
  std::string text = "first";
  // The lambda holds text by reference, so the string it returns depends on when it runs. The
  // expected Eval carries "made late", which was assigned after this call, and so proves that it
  // did not run here.
  ASSERT_TRUE(w->EvalLater([&] { return text; }));
  ASSERT_TRUE(w->EvalLater([] { return std::string(); }));
  w->SetZoom(2);
  text = "made late";
  EXPECT_EQ(calls(), S{});
  // One drain delivers the whole queue. Eval comes before SetZoom because it was requested first,
  // although its text did not exist until now.
  kivo_drain();
  EXPECT_EQ(calls(), (S{"Eval{1,made late}", "SetZoom{1,2}"}));
}

// Each page operation must give exactly one host call, in the order made. The second half covers
// questions a phone answers by itself, without the host.
TEST_F(Mobile, PageCallsAndTheirRecords) {
  auto [w, h] = make("a");
  forget();
  w->LoadURL("https://x.example/");
  // The space, "#" and "?" have to be escaped as %20, %23 and %3F. Left as they are, the last two
  // would begin a fragment and a query, and the URL would name another file.
  w->LoadFile("/var/app/my page#1?.html", "/var/app");
  w->LoadHTML("<p>", "https://base/");
  w->Reload(true);
  w->StopLoading();
  w->GoBack();
  w->GoForward();
  w->Eval("1+1");
  w->SetUserScripts({{"s", true, false}});
  w->SetZoom(2);
  w->SetUserAgent("Mine");
  // The answer comes from the host and not from the value just set: the fixture's host says
  // "Agent/1" although "Mine" was sent before. That is why UserAgent{1} stands among the calls.
  EXPECT_EQ(w->UserAgent(), "Agent/1");
  EXPECT_EQ(calls(),
            (S{"LoadURL{1,https://x.example/}", "LoadURL{1,file:///var/app/my%20page%231%3F.html}",
               "LoadHTML{1,<p>,https://base/}", "Reload{1,1}", "StopLoading{1}", "GoBack{1}",
               "GoForward{1}", "Eval{1,1+1}", "SetUserScripts{1,[s],[e]}", "SetZoom{1,2}",
               "SetUserAgent{1,Mine}", "UserAgent{1}"}));
  // LoadHTML came after LoadFile, but its base address does not replace the stored URL.
  EXPECT_EQ(w->URL(), "file:///var/app/my%20page%231%3F.html");
  EXPECT_EQ(w->Zoom(), 2);
  // Escaping works on UTF-8 bytes, so é becomes the two escapes %C3%A9, while the unreserved ~, _,
  // - and . pass through.
  EXPECT_EQ(fileURL("/a/é~_-.b"), "file:///a/%C3%A9~_-.b");

  // Fixed answers of a phone.
  bool pip = true;
  // The callback has run by the time the call returns, as the check on the next line needs.
  // PrintToPDF reports its error in the same direct way.
  w->PictureInPictureActive([&](bool on) { pip = on; });
  EXPECT_FALSE(pip);
  Error pdfErr;
  w->PrintToPDF({}, [&](platform::Bytes, Error e) { pdfErr = e; });
  EXPECT_EQ(pdfErr, platform::ErrUnsupported);
  EXPECT_TRUE(w->IsMaximized() && w->IsFullScreen() && w->IsClosable());
  EXPECT_FALSE(w->IsResizable() || w->IsMinimized() || w->IsDevToolsOpened());
  EXPECT_EQ(w->Opacity(), 1);
  EXPECT_TRUE(w->SetIcon({1, 2}).ok());
}

// Script calls and captures draw their numbers from one counter, so the capture is 3. Results may
// arrive in any order: 2 is answered before 1, and each callback still gets its own.
TEST_F(Mobile, AsyncResultsAreMatchedByRequestNumber) {
  auto [w, h] = make("a");
  forget();
  S got;
  w->CallAsyncFunction("return 1",
                       [&](std::string r, Error e) { got.push_back("1:" + r + "|" + e.text()); });
  w->CallAsyncFunction("return 2", [&](std::string r, Error e) {
    got.push_back("2:" + r + "|" + (e.ok() ? "ok" : e.text()));
  });
  w->CapturePage([&](platform::Bytes png, Error e) {
    got.push_back("3:" + std::to_string(png.size()) + "|" + (e.ok() ? "ok" : e.text()));
  });
  EXPECT_EQ(calls(), (S{"CallAsync{1,1,return 1}", "CallAsync{1,2,return 2}", "CapturePage{1,3}"}));
  // The fields are request number, value, error text. An empty error means success, which is how
  // the callback for 2 comes to see ok.
  auto result = [](int64_t req, const std::string& r, const std::string& e) {
    return ev(EventOp::AsyncResult, [&](wire::Writer& wr) {
      wr.Int(req);
      wr.String(r);
      wr.String(e);
    });
  };
  event(result(2, "two", ""));
  event(result(1, "", "SyntaxError: Unexpected token"));
  event(result(2, "again", ""));  // answered already: dropped
  event(ev(EventOp::Captured, [](wire::Writer& wr) {
    wr.Int(3);
    wr.Bytes(B{0x89, 'P', 'N', 'G'});
    wr.String("");
  }));
  EXPECT_EQ(got, (S{"2:two|ok", "1:|SyntaxError: Unexpected token", "3:4|ok"}));
  EXPECT_TRUE(b->reqs.empty());

  // When the application ends, a pending one hears why, once; a late result
  // and requests made afterwards find nothing to wait for.
  got.clear();
  w->CallAsyncFunction("return 4", [&](std::string, Error e) { got.push_back("4:" + e.text()); });
  w->CapturePage([&](platform::Bytes, Error e) { got.push_back("5:" + e.text()); });
  const Error ended = Error::New("kivo: the app has ended");
  // Requests 4 and 5 are both waiting, and each is told the reason in the order they were made.
  // The result for 4 that follows finds no entry, so its callback does not run twice.
  b->endRequests(ended);
  event(result(4, "late", ""));
  forget();
  // The reason is remembered, so a request made after the end fails at once with the same text
  // instead of waiting for an answer that cannot come.
  w->CallAsyncFunction("return 6", [&](std::string, Error e) { got.push_back("6:" + e.text()); });
  EXPECT_EQ(got, (S{"4:kivo: the app has ended", "5:kivo: the app has ended",
                    "6:kivo: the app has ended"}));
  EXPECT_EQ(calls(), S{});  // nothing is sent for a request that cannot be answered
}

TEST_F(Mobile, BarItemClicksRunTheirAction) {
  auto [w, h] = make("a");
  int clicks = 0;
  forget();
  b->SetBarItems(w, {{"One", "star", {}, [&] { clicks += 1; }}, {"Two", "", {}, nullptr}});
  EXPECT_EQ(calls(), (S{"SetBarItems"}));
  ASSERT_EQ(w->barItems.size(), 2u);
  auto click = [](int64_t index) {
    return ev(EventOp::BarItemClicked, [&](wire::Writer& wr) {
      wr.Int(1);
      wr.Int(index);
    });
  };
  // Index 0 runs its action both times, giving 2 clicks. Index 1 exists but has no action, and 2
  // and -1 lie outside the two items; all three must pass without effect.
  for (int64_t i : {0, 1, 2, -1, 0}) event(click(i));
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace kivo::mobile::testing
