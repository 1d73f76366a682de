// Windows and pages on a running application over a recording platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kivo/bind.h"
#include "kivo/internal/bridge/bridge.h"
#include "kivo/modules.h"
#include "kivo/scheme/scheme_testing.h"
#include "kivo/state/state.h"
#include "kivo/window/window_testing.h"

namespace wintest {

// A bound object that tells which window called it.
struct WindowProbe {
  std::string Who(const kivo::CallContext& ctx) {
    auto w = kivo::CallingWindow(ctx);
    // The brackets round the choice matter: without them the trust suffix would join the "none"
    // branch alone and a window's answer would lose it. A trusted page of window 3 gets "window 3
    // trusted", and a call with no calling window gets "none" with the same suffix rule.
    return (w ? "window " + std::to_string(w->ID()) : std::string("none")) +
           (ctx.Trusted() ? " trusted" : "");
  }
};
KIVO_SERVICE(WindowProbe, KIVO_METHOD(Who));

// A method that hands its calling window's change to the main thread, as a
// product method does with App.WhenReady, and returns at once.
struct LaterProbe {
  std::string Retitle(const kivo::CallContext& ctx) {
    auto w = kivo::CallingWindow(ctx);
    // The closure holds w by value because it may run after this method has returned, when ctx may
    // no longer exist. The return value does not depend on the title change, so the order of the
    // two can be observed from outside.
    kivo::App.WhenReady([w] { w->SetTitle("changed"); });
    return "asked";
  }
  // The counterpart of Retitle: it queues no main-thread work, so its answer has nothing to wait
  // for. The ordering test uses the pair to tell the two routes of an answer apart.
  std::string Quick() { return "quick"; }
};
KIVO_SERVICE(LaterProbe, KIVO_METHOD(Retitle), KIVO_METHOD(Quick));

}  // namespace wintest

namespace kivo {
namespace {

using windowtest::FakeWindow;
using windowtest::RunningApp;

// Writes red, green, blue and alpha as two lower-case digits each, so one string comparison covers
// the alpha too. Black at alpha 128 gives "00000080". Eight digits and the terminator fit well
// inside the 16 bytes.
std::string hex(const platform::Color& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.R, c.G, c.B, c.A);
  return buf;
}

TEST(NewWindow, OptionDefaultsAndNormalisations) {
  RunningApp app;
  // One row of the table: set changes the public options before the window is made, and check
  // reads what the platform was given. Both are std::function because some rows capture the NaN
  // value, which a plain function pointer could not hold.
  struct Case {
    const char* name;
    std::function<void(WindowOptions&)> set;
    std::function<void(const platform::WindowOptions&)> check;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"defaults", [](WindowOptions&) {},
       [](const platform::WindowOptions& p) {
         // No title is set in this row, so the text is the fallback title; the last row shows that
         // a title given in the options replaces it.
         EXPECT_EQ(p.Title, "Probe");
         EXPECT_EQ(p.Width, 800);
         EXPECT_EQ(p.Height, 600);
         // Centring is the default when no position is given. The next row sets X alone, and that
         // is enough to turn it off.
         EXPECT_TRUE(p.Center);
         EXPECT_TRUE(p.Focusable);
         EXPECT_TRUE(p.Resizable && p.Movable && p.Minimizable && p.Maximizable && p.Closable &&
                     p.Fullscreenable && p.HasShadow);
         EXPECT_EQ(p.Schemes, std::vector<std::string>{"kivo"});
         // The page's DevTools setting has three states here: left alone it comes out off, and the
         // later rows show 1 switching it on and 2 switching it off.
         EXPECT_FALSE(p.DevTools);
         EXPECT_EQ(p.Opacity, 1);
         EXPECT_EQ(p.Zoom, 1);
         EXPECT_TRUE(p.TabFocusesLinks);
         EXPECT_EQ(p.BackgroundColor, nullptr);
         EXPECT_FALSE(p.Panel);
         // The two scripts are the bridge and the preferences event. A preload script would add a
         // third, as the byte-for-byte test below shows.
         EXPECT_EQ(p.UserScripts.size(), 2u);
       }},
      {"size and position", [](WindowOptions& o) { o.Width = 300, o.Height = -1, o.X = 5; },
       [](const platform::WindowOptions& p) {
         // The two sizes are treated separately: 300 is kept, while the height of -1 is replaced
         // by the default 600.
         EXPECT_EQ(p.Width, 300);
         EXPECT_EQ(p.Height, 600);
         EXPECT_FALSE(p.Center);
         EXPECT_EQ(p.X, 5);
       }},
      {"opacity above 1", [](WindowOptions& o) { o.Opacity = 2; },
       [](const platform::WindowOptions& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity NaN", [nan](WindowOptions& o) { o.Opacity = nan; },
       [](const platform::WindowOptions& p) { EXPECT_EQ(p.Opacity, 1); }},
      {"opacity kept", [](WindowOptions& o) { o.Opacity = 0.25; },
       [](const platform::WindowOptions& p) { EXPECT_EQ(p.Opacity, 0.25); }},
      {"negative bars and corners",
       [](WindowOptions& o) { o.TitleBarHeight = -5, o.CornerRadius = -3; },
       [](const platform::WindowOptions& p) {
         // Negative measures are raised to zero: -5 and -3 both arrive as 0.
         EXPECT_EQ(p.TitleBarHeight, 0);
         EXPECT_EQ(p.CornerRadius, 0);
       }},
      {"disabled abilities",
       [](WindowOptions& o) {
         // The public options name what is taken away and the platform options name what is
         // allowed, so each of these true values has to arrive as false. A field added on one side
         // needs its inverted partner on the other.
         o.DisableResize = o.DisableMove = o.DisableMinimize = o.DisableMaximize = true;
         o.DisableClose = o.DisableFullScreen = o.DisableShadow = true;
         o.AutoHideMenuBar = true;
       },
       [](const platform::WindowOptions& p) {
         EXPECT_FALSE(p.Resizable || p.Movable || p.Minimizable || p.Maximizable || p.Closable ||
                      p.Fullscreenable || p.HasShadow);
         EXPECT_TRUE(p.AutoHideMenu);
       }},
      {"panel", [](WindowOptions& o) { o.Panel = true; },
       [](const platform::WindowOptions& p) {
         // Panel alone is set, yet the window also floats on top, stays out of the taskbar and
         // loses minimize, maximize and full screen. The platform receives those consequences
         // already worked out.
         EXPECT_TRUE(p.Panel && p.AlwaysOnTop && p.SkipTaskbar);
         EXPECT_FALSE(p.Minimizable || p.Maximizable || p.Fullscreenable);
       }},
      {"dev tools 1", [](WindowOptions& o) { o.Page.DevTools = 1; },
       [](const platform::WindowOptions& p) { EXPECT_TRUE(p.DevTools); }},
      {"dev tools 2", [](WindowOptions& o) { o.Page.DevTools = 2; },
       [](const platform::WindowOptions& p) { EXPECT_FALSE(p.DevTools); }},
      {"page switches",
       [nan](WindowOptions& o) {
         o.Page.ZoomFactor = nan;
         o.Page.UserAgentSuffix = "  Probe/1 \n";
         o.Page.SafariTabFocus = true;
         o.Page.BackgroundThrottling = 1;
         o.Page.Autoplay = 2;
       },
       [](const platform::WindowOptions& p) {
         // Several switches change form on the way. NaN zoom becomes 1, the suffix loses its
         // surrounding blanks and newline, Safari tab focus turns link focus off, throttling value
         // 1 disables background throttling, and autoplay value 2 comes out as false.
         EXPECT_EQ(p.Zoom, 1);
         EXPECT_EQ(p.UserAgentSuffix, "Probe/1");
         EXPECT_FALSE(p.TabFocusesLinks);
         EXPECT_TRUE(p.NoBackgroundThrottling);
         EXPECT_FALSE(p.Autoplay);
       }},
      {"zoom kept", [](WindowOptions& o) { o.Page.ZoomFactor = 1.5; },
       [](const platform::WindowOptions& p) { EXPECT_EQ(p.Zoom, 1.5); }},
      {"title", [](WindowOptions& o) { o.Title = "Own"; },
       [](const platform::WindowOptions& p) { EXPECT_EQ(p.Title, "Own"); }},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; without it a failing check inside a lambda would not say
    // which options led to it.
    SCOPED_TRACE(c.name);
    WindowOptions o;
    // Set before the row's own change, so a row could still override it.
    o.Hidden = true;
    c.set(o);
    auto w = NewWindow(o);
    c.check(*app.fake(w)->options);
  }
}

TEST(NewWindow, UserScriptsInOrderByteForByte) {
  RunningApp app;
  // The preferences are changed before the window is made, because its second script carries their
  // values from the moment of creation.
  app.backend->theme->prefs.Accent = {0x12, 0x34, 0x56, 0x80};
  app.backend->theme->prefs.ReduceMotion = true;
  app.backend->theme->prefs.TextScale = 1.25;
  WindowOptions o;
  o.Page.PreloadScript = "window.probe = 1;";
  // This applies to the preload script and to nothing else: the checks below expect the bridge and
  // preferences scripts to stay in the main frame.
  o.Page.PreloadAllFrames = true;
  auto w = NewWindow(o);
  const auto& scripts = app.fake(w)->options->UserScripts;
  ASSERT_EQ(scripts.size(), 3u);

  // The secret differs from window to window, so the expected configuration can only be built
  // after the window exists and its state can be read.
  std::string secret = stateOf(*w)->secret;
  bridge::Config c;
  c.windowId = w->ID();
  c.secret = secret;
  c.locale = "en";
  c.dir = "ltr";
  // Checks the helper against literal text first, so that the comparison with bridge::Script(c)
  // below rests on a configuration whose bytes are known. There is no "fit" key, since c.fit was
  // left alone.
  EXPECT_EQ(bridge::ConfigJSON(c), "{\"platform\":\"ios\",\"windowId\":" + std::to_string(w->ID()) +
                                       ",\"version\":\"0.10.0\",\"secret\":\"" + secret +
                                       "\",\"locale\":\"en\",\"dir\":\"ltr\"}");
  EXPECT_EQ(scripts[0].Source, bridge::Script(c));
  // The bridge source is a function called at once with the configuration as its argument. The two
  // ends are checked separately, so the body between them can change without touching this test.
  EXPECT_TRUE(scripts[0].Source.starts_with("(function(__KIVO_CONFIG__){\n"));
  EXPECT_TRUE(scripts[0].Source.ends_with("})(" + bridge::ConfigJSON(c) + ");"));
  EXPECT_FALSE(scripts[0].AtDocumentEnd || scripts[0].AllFrames);

  // The event is plain script text guarded by window.__kivo&&, so it does nothing where the bridge
  // is absent. The accent 12 34 56 80 becomes "#12345680", with the alpha last.
  EXPECT_EQ(
      scripts[1].Source,
      "window.__kivo&&window.__kivo.receive({\"t\":\"event\",\"n\":\"kivo:preferences\",\"p\":"
      "{\"accent\":\"#12345680\",\"highContrast\":false,\"reduceMotion\":true,"
      "\"reduceTransparency\":false,\"textScale\":1.25}});");
  EXPECT_FALSE(scripts[1].AtDocumentEnd || scripts[1].AllFrames);

  EXPECT_EQ(scripts[2].Source, "window.probe = 1;");
  EXPECT_FALSE(scripts[2].AtDocumentEnd);
  EXPECT_TRUE(scripts[2].AllFrames);
}

TEST(NewWindow, FitLimitsTravelInTheBridgeConfiguration) {
  RunningApp app;
  WindowOptions o;
  o.FitContent = true;
  o.MinWidth = 200;
  o.MaxWidth = 900;
  o.MaxHeight = 700;
  o.Page.ZoomFactor = 2;
  auto w = NewWindow(o);
  bridge::Config c;
  c.windowId = w->ID();
  c.secret = stateOf(*w)->secret;
  c.locale = "en";
  c.dir = "ltr";
  // The limits are sent in page units, that is, divided by the zoom of 2: 200 becomes 100, 900
  // becomes 450 and 700 becomes 350. The minimum height was not set and stays 0.
  c.fit = {100, 0, 450, 350};
  EXPECT_EQ(app.fake(w)->options->UserScripts[0].Source, bridge::Script(c));
  // The two closing braces in the expected text also pin "fit" as the last key of the
  // configuration.
  EXPECT_NE(bridge::ConfigJSON(c).find(
                ",\"fit\":{\"minWidth\":100,\"minHeight\":0,\"maxWidth\":450,\"maxHeight\":350}}"),
            std::string::npos);
}

TEST(NewWindow, IdsSecretsAndRegistry) {
  RunningApp app;
  auto a = NewWindow({});
  auto b = NewWindow({});
  // Numbers are handed out in order of creation without a gap, and Windows() below lists the
  // windows in the same order.
  EXPECT_EQ(b->ID(), a->ID() + 1);
  EXPECT_NE(stateOf(*a)->secret, stateOf(*b)->secret);
  EXPECT_EQ(stateOf(*a)->secret.size(), 26u);
  EXPECT_EQ(Windows(), (std::vector<std::shared_ptr<Window>>{a, b}));
  // Focus is reported through the window's handler on the application's thread. Because
  // app.platform returns after the function has run, FocusedWindow can be read directly
  // afterwards. A blur leaves no focused window.
  app.platform([&] { app.fake(b)->handler->Focused(); });
  EXPECT_EQ(FocusedWindow(), b);
  app.platform([&] { app.fake(b)->handler->Blurred(); });
  EXPECT_EQ(FocusedWindow(), nullptr);
}

TEST(NewWindow, ProgrammingErrorsStopTheProgram) {
  // In this style the death statement runs in a freshly started copy of the test program. A plain
  // fork is unreliable once threads exist, and these statements need an application running beside
  // the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No application is started in this block, yet the message is about the colour: the text is
  // expected to be checked before readiness is. The brackets are escaped because the last argument
  // is a regular expression.
  EXPECT_DEATH(
      {
        WindowOptions o;
        o.BackgroundColor = "hsl(0,0%,0%)";
        NewWindow(o);
      },
      "kivo: invalid color \"hsl\\(0,0%,0%\\)\"");
  // The application exists but does not run, and the call comes from the thread that counts as its
  // main one. Waiting here would block the thread that has to start the application, so an abort
  // with advice is expected.
  EXPECT_DEATH(
      {
        apptest::FreshApp();
        NewWindow({});
      },
      "kivo: NewWindow called before the application is ready; create windows in App.WhenReady");
  EXPECT_DEATH(
      {
        RunningApp app;
        app.backend->failCreate = true;
        NewWindow({});
      },
      "kivo: cannot create window: no room");
}

TEST(NewWindow, ATaskBeforeRunWaitsForReadinessAndAfterAFailedStartGetsAGoneWindow) {
  const std::string gone = "kivo: window has been destroyed";
  {
    ResetAppForTesting();
    resetWindowsForTesting();
    setStopGrace(std::chrono::nanoseconds::zero());
    auto b = std::make_shared<windowtest::WindowBackend>();
    SetBackendFactory([b] { return b; });
    App.OnWindowAllClosed([] {});
    // Holds the task back until the backend has been told that the task's thread is not the main
    // one. The thread's number is known only after it was created, and a NewWindow made earlier
    // could be taken for a main-thread call.
    Slot<bool> go;
    std::shared_ptr<Window> made;
    std::thread task([&] {
      go.take();
      made = NewWindow({});
    });
    // Only the thread that runs the application is its main thread.
    b->setMainBeforeInit([id = task.get_id()](std::thread::id t) { return t != id; });
    go.put(true);
    // The task is in NewWindow before the application starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The task has been released, but nothing runs the application yet, so its NewWindow has to be
    // waiting at this point.
    EXPECT_FALSE(App.IsReady());
    apptest::AppThread run;
    // Joining before made is read both waits for NewWindow to return and makes the task's write
    // visible to this thread.
    task.join();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsVisible());
    // An Error tests true when it holds a failure, so false means that the load was accepted.
    EXPECT_FALSE(made->Page()->LoadURL("https://a.test/"));
    App.Quit();
    EXPECT_FALSE(run.wait());
  }
  {
    auto b = apptest::FreshApp();
    b->initError = Error::New("no screen");
    apptest::AppThread failed;
    // The very error the backend failed with comes back from the run, which also marks the point
    // after which the start is known to have failed.
    EXPECT_EQ(failed.wait(), b->initError);
    // From the thread that counts as the main one and from a task alike:
    // a window that is already gone, not an abort.
    auto here = NewWindow({});
    std::shared_ptr<Window> fromTask;
    std::thread task([&] { fromTask = NewWindow({}); });
    task.join();
    // Callers get a window object and not a null pointer, so they need no special case. The state
    // shows through its answers instead: not visible, and loads fail with the usual error for a
    // destroyed window.
    for (const auto& w : {here, fromTask}) {
      ASSERT_NE(w, nullptr);
      EXPECT_FALSE(w->IsVisible());
      EXPECT_EQ(w->Page()->LoadURL("https://a.test/").text(), gone);
    }
  }
}

TEST(Colours, LightDarkFollowsTheTheme) {
  RunningApp app;
  WindowOptions o;
  // Holds one colour for each theme. The dark half has an alpha of 50%: half of 255 is 127.5,
  // rounded to 128, which is the 80 at the end of the value expected below.
  o.BackgroundColor = "light-dark(#fff, rgb(0 0 0 / 50%))";
  auto w = NewWindow(o);
  auto f = app.fake(w);
  ASSERT_NE(f->options->BackgroundColor, nullptr);
  EXPECT_EQ(hex(*f->options->BackgroundColor), "ffffffff");

  app.backend->theme->dark = true;
  app.backend->post([](platform::AppHandler& h) { h.ThemeChanged(); });
  // An empty call serves as a barrier: it returns after the work posted before it has run, so the
  // new background can be read.
  app.platform([] {});
  ASSERT_NE(f->background, nullptr);
  EXPECT_EQ(hex(*f->background), "00000080");

  // A text that cannot be read is reported to the caller and leaves the current colour in place,
  // as the unchanged 00000080 shows.
  EXPECT_EQ(w->SetBackgroundColor("nope").text(), "kivo: invalid color \"nope\"");
  EXPECT_EQ(hex(*f->background), "00000080");
  EXPECT_TRUE(w->SetBackgroundColor("#abc").ok());
  app.platform([] {});
  // The short form doubles each digit, so #abc becomes aa bb cc, and a missing alpha counts as ff.
  EXPECT_EQ(hex(*f->background), "aabbccff");

  // A transparent window keeps no colour of its own across theme changes.
  WindowOptions t;
  t.Transparent = true;
  t.BackgroundColor = "#123";
  auto tw = NewWindow(t);
  app.backend->theme->dark = false;
  app.backend->post([](platform::AppHandler& h) { h.ThemeChanged(); });
  app.platform([] {});
  EXPECT_EQ(app.fake(tw)->background, nullptr);
  // The fixed #abc replaced the light-dark pair, so going back to the light theme must not bring
  // the old white back.
  EXPECT_EQ(hex(*f->background), "aabbccff");
}

TEST(Showing, ShowEventOnlyFromHidden) {
  RunningApp app;
  WindowOptions o;
  o.Hidden = true;
  auto w = NewWindow(o);
  int shows = 0, hides = 0;
  w->OnShow([&] { shows++; });
  w->OnHide([&] { hides++; });
  // Hiding a window that is already hidden is dropped before it reaches the platform: there is
  // neither an event nor a recorded call.
  w->Hide();
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(app.fake(w)->count("Hide"), 0);
  w->Show();
  w->Show();
  EXPECT_EQ(shows, 1);
  // Both Show calls reach the platform, although the second one fires no event. The event stands
  // for the change from hidden, and the call for the request.
  EXPECT_EQ(app.fake(w)->count("Show"), 2);
  w->Hide();
  EXPECT_EQ(hides, 1);

  auto shown = NewWindow({});
  // A window made without Hidden is shown by NewWindow itself, once.
  EXPECT_EQ(app.fake(shown)->count("Show"), 1);
}

TEST(Closing, ChildrenFirstAndTheLastWindowNoticeOnce) {
  RunningApp app;
  int allClosed = 0;
  App.OnWindowAllClosed([&] { allClosed++; });
  auto parent = NewWindow({});
  WindowOptions co;
  co.Parent = parent;
  auto a = NewWindow(co);
  auto b = NewWindow(co);
  // Each child's entry includes the value of allClosed at that moment. "a:0" and "b:0" therefore
  // prove that the last-window notice had not fired while children were still being closed.
  std::vector<std::string> order;
  parent->OnClosed([&] { order.push_back("parent"); });
  a->OnClosed([&] { order.push_back("a:" + std::to_string(allClosed)); });
  b->OnClosed([&] { order.push_back("b:" + std::to_string(allClosed)); });
  int childCloseNotices = 0;
  a->OnClose([&](CloseEvent&) { childCloseNotices++; });

  parent->Close();
  // The children close in the order they were made, and before their parent, so a child's listener
  // can still rely on the parent being there.
  EXPECT_EQ(order, (std::vector<std::string>{"a:0", "b:0", "parent"}));
  EXPECT_EQ(allClosed, 1);
  EXPECT_EQ(childCloseNotices, 0);  // children are destroyed without asking
  EXPECT_TRUE(a->IsDestroyed() && b->IsDestroyed() && parent->IsDestroyed());
  EXPECT_TRUE(Windows().empty());
  // Operations on a closed window do nothing.
  parent->Close();
  EXPECT_EQ(allClosed, 1);
  // The fake can no longer be looked up once its window is gone. Tests that need it after a close
  // must keep their own pointer from before.
  EXPECT_EQ(app.fake(parent), nullptr);
  EXPECT_EQ(parent->Title(), "");
  EXPECT_EQ(parent->CapturePage().error().text(), "kivo: window has been destroyed");
}

TEST(Closing, PreventedCloseKeepsTheWindow) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  int notices = 0;
  w->OnClose([&](CloseEvent& e) {
    notices++;
    EXPECT_EQ(e.Window, w);
    e.PreventDefault();
  });
  w->Close();
  EXPECT_FALSE(w->IsDestroyed());
  // This is the platform's side of the question, as when the user closes the window. It asks the
  // same listeners as Close does, which makes the second notice, and false tells the platform to
  // leave the window open.
  EXPECT_FALSE(app.platform([&] { return f->handler->ShouldClose(); }));
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(f->count("Close"), 0);
  // Destroy does not ask, so a listener that refuses cannot keep the window alive. The count stays
  // at 2.
  w->Destroy();  // no notice
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(w->IsDestroyed());
}

TEST(Closing, ClosingAgainFromTheCloseNoticeDoesNotRecurse) {
  RunningApp app;
  auto w = NewWindow({});
  int notices = 0;
  w->OnClose([&](CloseEvent&) {
    notices++;
    // The nested call arrives while the first close is still asking. It has to be ignored, or each
    // notice would start another one without end. The outer close then goes on and destroys the
    // window.
    w->Close();
  });
  w->Close();
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(w->IsDestroyed());
}

TEST(Closing, APlatformThatReportsClosureFromCloseClosesOnce) {
  RunningApp app;
  // Makes the fake report Closed from inside its own Close, so the closing code is entered again
  // before its first pass is over. The listener must still hear of it once.
  app.backend->closeReportsClosed = true;
  auto w = NewWindow({});
  auto f = app.fake(w);
  int closed = 0;
  w->OnClosed([&] { closed++; });
  w->Close();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(f->count("Close"), 1);
  // A late report for a window that is already closed must not fire the event again either. The
  // fake was fetched before the close so that its handler can still be reached here.
  app.platform([&] { f->handler->Closed(); });
  EXPECT_EQ(closed, 1);
}

TEST(Closing, ClosedCancelsThePageContext) {
  RunningApp app;
  auto w = NewWindow({});
  // The context is fetched before the close and on the application's thread. The test's own
  // reference lets it see the cancellation after the window is gone.
  ContextPtr ctx = app.platform([&] { return stateOf(*w)->currentPageContext(); });
  EXPECT_FALSE(ctx->Done());
  w->Close();
  EXPECT_TRUE(ctx->Done());
}

TEST(Title, EditedMarkIsNotPartOfTheTitle) {
  RunningApp app;
  WindowOptions o;
  o.Title = "Notes";
  auto w = NewWindow(o);
  auto f = app.fake(w);
  w->SetDocumentEdited(true);
  // The mark is added on the way to the platform and is not stored with the title. That is why
  // Title() still says "Notes", and why removing the mark later gives back "Draft" and not a title
  // with a leftover star.
  EXPECT_EQ(f->title, "*Notes");
  EXPECT_EQ(w->Title(), "Notes");
  // The page's title keeps the mark too.
  app.platform([&] { f->handler->TitleChanged("Draft"); });
  EXPECT_EQ(f->title, "*Draft");
  EXPECT_EQ(w->Title(), "Draft");
  w->SetDocumentEdited(false);
  EXPECT_EQ(f->title, "Draft");
  EXPECT_EQ(f->count("Edited on"), 1);
  EXPECT_EQ(f->count("Edited off"), 1);

  w->OnClose([](CloseEvent&) {});
  w->Page()->OnPageTitleUpdated([](TitleEvent& e) { e.PreventDefault(); });
  // Neither the title the listener refused nor the empty one replaces "Draft".
  app.platform([&] { f->handler->TitleChanged("Ignored"); });
  app.platform([&] { f->handler->TitleChanged(""); });
  EXPECT_EQ(f->title, "Draft");
}

TEST(ProgressBar, ClampsAndDefaultsTheState) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  struct Case {
    ProgressBar bar;
    const char* state;
    double value;
  };
  // With no state given, a positive value means "normal" and anything else means no bar: 0, -1 and
  // NaN all come out as an empty state with value 0. A state that was given is kept, and its value
  // is cut to 1 at most, so 2 with "error" becomes 1.
  const Case cases[] = {
      {{"", 0.3}, "normal", 0.3},  {{"", 0}, "", 0},
      {{"error", 2}, "error", 1},  {{"", -1}, "", 0},
      {{"", std::nan("")}, "", 0}, {{"paused", 0.5}, "paused", 0.5},
  };
  for (const auto& c : cases) {
    w->SetProgressBar(c.bar);
    EXPECT_EQ(f->progressState, c.state) << c.bar.Value;
    EXPECT_EQ(f->progressValue, c.value) << c.bar.Value;
  }
  w->SetOpacity(std::nan(""));
  w->SetOpacity(-2);
  // NaN opacity falls back to 1, so the window stays visible, while a real number below the range
  // is raised to 0. The recorded calls print the value with six decimals.
  EXPECT_EQ(f->count("SetOpacity 1.000000"), 1);
  EXPECT_EQ(f->count("SetOpacity 0.000000"), 1);
}

TEST(Stacks, PushingDoesNotAlsoShow) {
  RunningApp app;
  auto root = NewWindow({});
  WindowOptions hidden;
  hidden.Hidden = true;
  auto child = NewWindow(hidden);
  // The child was made hidden, so it still has a show to come. Pushing it puts it on the root's
  // stack, and a separate Show on top of that would make it appear as a window of its own.
  root->Push(child);
  EXPECT_EQ(app.fake(child)->count("Show"), 0);
  EXPECT_EQ(app.fake(child)->count("Pushed"), 1);
  // A forwarded operation settles no deferred show on a pushed child.
  child->Focus();
  EXPECT_EQ(app.fake(child)->count("Show"), 0);

  // The fake is fetched before the pop so that its calls and handler stay within reach after the
  // child is destroyed.
  auto popped = app.fake(child);
  child->Pop();
  EXPECT_EQ(popped->count("Popped from stack"), 1);
  // Pop only asks the platform. The child lives on until the platform reports that the pop has
  // happened, which is the step below that destroys it.
  EXPECT_FALSE(child->IsDestroyed());

  // The platform reports the pop through the window's navigation handler.
  auto nav = std::dynamic_pointer_cast<platform::NavigationHandler>(popped->handler);
  ASSERT_NE(nav, nullptr);
  app.platform([&] { nav->Popped(); });
  EXPECT_TRUE(child->IsDestroyed());
  EXPECT_FALSE(root->IsDestroyed());
}

TEST(Loading, URLsAreResolvedAndInvalidOnesRefused) {
  RunningApp app;
  WindowOptions o;
  o.URL = "index.html";
  auto w = NewWindow(o);
  auto f = app.fake(w);
  EXPECT_EQ(f->count("LoadURL kivo://localhost/index.html"), 1);
  auto page = w->Page();
  EXPECT_TRUE(page->LoadURL("about:blank").ok());
  EXPECT_EQ(f->count("LoadURL about:blank"), 1);
  Error err = page->LoadURL("https://exa mple.test/");
  EXPECT_EQ(err.text(), "kivo: invalid URL \"https://exa mple.test/\"");
  // The last recorded call is still the earlier one: the address with a space in its host was
  // refused before it reached the platform.
  EXPECT_EQ(f->calls.back(), "LoadURL about:blank");
  EXPECT_EQ(page->LoadFile("/no/such/file.html").text(),
            "kivo: stat /no/such/file.html: No such file or directory");
  // A relative name and an absolute path fail with different messages. The absolute path above
  // reports the system's stat error, while a relative name is reported as not found under the name
  // that was given.
  EXPECT_EQ(page->LoadFile("no-such-file.html").text(),
            "kivo: file \"no-such-file.html\" not found");

  // The process number in the name keeps test runs that go on at the same time out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("kivo-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the page is asked to load it.
  std::ofstream(dir / "a.html") << "<p>";
  EXPECT_TRUE(page->LoadFile((dir / "a.html").string()).ok());
  // The platform gets two paths: the file itself and the folder that holds it.
  EXPECT_EQ(f->calls.back(), "LoadFile " + (dir / "a.html").string() + " " + dir.string());
  std::filesystem::remove_all(dir);
}

TEST(Loading, SavedStatesRestoreOrFallBackToTheirURL) {
  RunningApp app;
  WindowOptions o;
  o.URL = "https://given.test/";
  // The state was saved under another platform's name than the "ios" this application runs as. Its
  // bytes are therefore not restored, but its address is still used, in preference to the one in
  // the options.
  o.Page.SessionState = encodeSessionState({"android", "https://saved.test/", {1, 2}});
  auto w = NewWindow(o);
  EXPECT_EQ(app.fake(w)->count("LoadURL https://saved.test/"), 1);
  EXPECT_TRUE(app.fake(w)->restored.empty());

  // The platform matches this time but there are no bytes to restore, so the saved address is
  // loaded instead.
  o.Page.SessionState = encodeSessionState({"ios", "https://saved.test/", {}});
  EXPECT_EQ(app.fake(NewWindow(o))->count("LoadURL https://saved.test/"), 1);

  // Three bytes that do not form an encoded state: nothing can be taken from them, and the address
  // in the options is used.
  o.Page.SessionState = {1, 2, 3};
  EXPECT_EQ(app.fake(NewWindow(o))->count("LoadURL https://given.test/"), 1);

  auto f = app.fake(w);
  f->url = "https://now.test/";
  f->sessionBytes = {9, 8};
  Result<std::vector<uint8_t>> st = w->Page()->SessionState();
  ASSERT_TRUE(st.ok());
  // A saved state joins the platform's name, the page's present address and the platform's own
  // bytes. Encoding the same three parts again must give the same bytes.
  EXPECT_EQ(*st, encodeSessionState({"ios", "https://now.test/", {9, 8}}));
}

TEST(Loading, ReloadOfInMemoryHTMLLoadsItAgain) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  w->Page()->LoadHTML("<p>hi</p>", "");
  app.platform([&] { f->handler->NavigationCommitted("about:blank"); });
  platform::Navigation reload{"about:blank", true, false, false, true};
  // HTML given as text has no address from which the platform could fetch it again. The platform's
  // own reload is refused, and the text is loaded anew from the main loop.
  EXPECT_FALSE(app.platform([&] { return f->handler->WillNavigate(reload); }));
  // The second load is queued, not made inside WillNavigate, so the queue has to run before the
  // calls are counted.
  app.settle();
  EXPECT_EQ(f->count("LoadHTML <p>hi</p> "), 2);
  // The repeated load counts as a load of its own, so the window's counter moves from 1 to 2.
  EXPECT_EQ(stateOf(*w)->loads, 2);
}

TEST(Navigation, Decisions) {
  RunningApp app;
  WindowOptions uo;
  uo.URL = "https://app.test/";
  uo.Page.Untrusted = true;
  auto u = NewWindow(uo);
  auto uf = app.fake(u);
  // The committed address is what later navigations of the untrusted page are compared with, so it
  // has to be reported before the questions are asked.
  app.platform([&] { uf->handler->NavigationCommitted("https://app.test/"); });
  auto decide = [&](const std::shared_ptr<FakeWindow>& f, platform::Navigation n) {
    return app.platform([&] { return f->handler->WillNavigate(n); });
  };
  // For this untrusted page a main-frame move to another path of app.test is allowed, while a move
  // to a different site is refused.
  EXPECT_TRUE(decide(uf, {"https://app.test/other", true}));
  EXPECT_FALSE(decide(uf, {"https://evil.test/", true}));
  EXPECT_TRUE(decide(uf, {"https://evil.test/", false}));              // sub-frame
  EXPECT_TRUE(decide(uf, {"https://evil.test/", true, false, true}));  // unasked

  auto w = NewWindow({});
  auto f = app.fake(w);
  std::vector<std::string> seen;
  // The listener sees the request before it is decided and can refuse it. It is also called for
  // the address it goes on to block, so both appear in seen.
  w->Page()->OnWillNavigate([&](NavigateEvent& e) {
    seen.push_back(e.URL + (e.UserInitiated ? " user" : ""));
    if (e.URL.find("block") != std::string::npos) e.PreventDefault();
  });
  EXPECT_TRUE(decide(f, {"https://a.test/", true, true}));
  EXPECT_FALSE(decide(f, {"https://a.test/block", true}));
  EXPECT_EQ(seen, (std::vector<std::string>{"https://a.test/ user", "https://a.test/block"}));
}

TEST(Messages, SecretSizeAndTrust) {
  RunningApp app;
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  std::string secret = stateOf(*w)->secret;
  std::vector<std::pair<Color, bool>> colours;
  w->Page()->OnThemeColorChanged([&](Color c, bool has) { colours.push_back({c, has}); });
  auto send = [&](const std::string& text) { app.platform([&] { f->handler->Message(text); }); };
  // About 5000 filler characters put this message above the 4096-byte limit for untrusted pages.
  // It is valid otherwise, so its size is the reason it is dropped below and accepted once the
  // page is trusted.
  std::string padded =
      "{\"t\":\"theme-color\",\"v\":\"#102030\",\"s\":\"" + std::string(5000, 'x') + "\"}";

  // Trust follows the committed address: from here on the same window counts as untrusted, until
  // app.test is committed further down.
  app.platform([&] { f->handler->NavigationCommitted("https://evil.test/"); });
  send(secret + padded);  // untrusted and over 4096 bytes
  send("WRONGSECRET" + std::string("{\"t\":\"theme-color\",\"v\":\"#fff\"}"));
  send(secret + "not json");
  // As long as the secret but not the secret.
  send(std::string(secret.size(), 'X') + "{\"t\":\"theme-color\",\"v\":\"#fff\"}");
  EXPECT_TRUE(colours.empty());
  // With the right secret and a small size, a theme colour is accepted even from an untrusted
  // page. The checks before this one therefore failed for their own reasons.
  send(secret + "{\"t\":\"theme-color\",\"v\":\"#fff\"}");
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_TRUE(colours[0].second);
  EXPECT_EQ(colours[0].first, (Color{255, 255, 255, 255}));
  send(secret + "{\"t\":\"theme-color\",\"v\":\"#fff\"}");  // unchanged: no event
  EXPECT_EQ(colours.size(), 1u);
  send(secret + "{\"t\":\"drag\"}");  // not for untrusted pages
  EXPECT_EQ(f->count("StartDrag"), 0);

  app.platform([&] { f->handler->NavigationCommitted("https://app.test/"); });
  // The same long message that was dropped before now takes effect, because the page's origin is
  // in the trusted list.
  send(secret + padded);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[1].first, (Color{0x10, 0x20, 0x30, 255}));
  send(secret + "{\"t\":\"drag\"}");
  EXPECT_EQ(f->count("StartDrag"), 1);
  // An empty text means that the page no longer names a colour. The event carries false, and
  // ThemeColor() goes back to the empty colour with no value.
  send(secret + "{\"t\":\"theme-color\",\"v\":\"\"}");
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_FALSE(colours[2].second);
  EXPECT_EQ(w->Page()->ThemeColor(), (std::pair<Color, bool>{Color{}, false}));

  // An untrusted page's limit counts the message as posted, secret included.
  app.platform([&] { f->handler->NavigationCommitted("https://evil.test/"); });
  // Builds a message of exactly total bytes by filling the space left after the secret, head and
  // tail. The total must be at least as large as those three together, since the subtraction is
  // unsigned and would wrap round.
  auto sized = [&](size_t total) {
    const std::string head = "{\"t\":\"theme-color\",\"v\":\"#abcdef\",\"s\":\"", tail = "\"}";
    return secret + head + std::string(total - secret.size() - head.size() - tail.size(), 'x') +
           tail;
  };
  ASSERT_EQ(sized(4097).size(), 4097u);
  send(sized(4097));
  // One byte over the limit is dropped, and the next message of exactly 4096 bytes is accepted, so
  // the limit itself still counts as allowed.
  EXPECT_EQ(colours.size(), 3u);
  send(sized(4096));
  ASSERT_EQ(colours.size(), 4u);
  EXPECT_EQ(colours[3].first, (Color{0xab, 0xcd, 0xef, 255}));
}

TEST(Messages, DomReadyReleasesHeldEventsAndDrops) {
  RunningApp app;
  WindowOptions o;
  o.URL = "kivo://localhost/";
  o.Page.TrustedOrigins = {"*"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  std::string secret = stateOf(*w)->secret;
  int ready = 0, domReady = 0;
  w->OnReadyToShow([&] { ready++; });
  w->Page()->OnDOMReady([&] { domReady++; });
  app.platform([&] { f->handler->NavigationCommitted("kivo://localhost/"); });
  // The page's message gives only the position of the drop. The paths come from the platform's
  // side, where the fake keeps them in this field.
  f->dropped = {"/tmp/a.txt"};
  std::vector<FileDropEvent> drops;
  w->OnFileDrop([&](FileDropEvent& e) { drops.push_back(e); });
  app.platform([&] { f->handler->Message(secret + R"({"t":"drop","x":10.4,"y":-3.6})"); });
  ASSERT_EQ(drops.size(), 1u);
  // Positions are rounded to the nearest whole number and not cut: 10.4 becomes 10 and -3.6
  // becomes -4.
  EXPECT_EQ(drops[0].X, 10);
  EXPECT_EQ(drops[0].Y, -4);
  EXPECT_TRUE(f->evals.empty());  // held until the document is ready

  app.platform([&] { f->handler->Message(secret + R"({"t":"dom-ready"})"); });
  app.settle();  // the page's queue is sent from the main loop, in one script
  ASSERT_EQ(f->evals.size(), 1u);
  // The held drop comes first and the locale event, which follows from the document being ready,
  // comes after it. Both travel in one array, so the order in which they were queued is kept.
  EXPECT_EQ(f->evals[0],
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:file-drop\",\"p\":{\"paths\":[\"/tmp/"
            "a.txt\"],\"x\":10,\"y\":-4}},{\"t\":\"event\",\"n\":\"kivo:locale\",\"p\":{"
            "\"dir\":\"ltr\",\"locale\":\"en\"}}])");
  EXPECT_EQ(domReady, 1);
  EXPECT_EQ(ready, 1);
  app.platform([&] { f->handler->LoadFinished(); });
  // The window became ready to show on dom-ready. The end of the load is a second possible trigger
  // for the same event and must not fire it again.
  EXPECT_EQ(ready, 1);
}

TEST(Messages, LoadFailureIsReadyOnlyWithoutANewerLoad) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  int ready = 0;
  std::vector<std::string> failed;
  w->OnReadyToShow([&] { ready++; });
  w->Page()->OnDidFailLoad([&](const LoadError& e) {
    failed.push_back(e.URL);
    // Raising the counter inside the listener stands for a new load started while the failure is
    // being reported. The first failure is then out of date and must not make the window ready.
    // The second leaves the counter alone and does.
    if (failed.size() == 1) stateOf(*w)->loads++;  // a load started meanwhile
  });
  app.platform([&] { f->handler->LoadFailed("https://a.test/", -1, "down"); });
  EXPECT_EQ(ready, 0);
  app.platform([&] { f->handler->LoadFailed("https://b.test/", -1, "down"); });
  EXPECT_EQ(ready, 1);
}

TEST(NewWindows, WithoutAHandlerOnlyUserLinksLeaveOnce) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  auto ask = [&](platform::NewWindowRequest r) {
    return app.platform([&] { return f->handler->NewWindow(r); });
  };
  platform::NewWindowRequest link;
  link.URL = "https://elsewhere.test/a";
  link.UserInitiated = true;
  // A null answer tells the platform that no window was made. For this link, which the user
  // clicked, the address is handed to the system's shell instead.
  EXPECT_EQ(ask(link), nullptr);
  platform::NewWindowRequest popup = link;
  popup.UserInitiated = false;
  popup.URL = "https://popup.test/";
  EXPECT_EQ(ask(popup), nullptr);
  platform::NewWindowRequest script = link;
  script.URL = "javascript:alert(1)";
  // A click is not enough by itself: a javascript address must not be handed to the shell, even
  // though the request counts as started by the user.
  EXPECT_EQ(ask(script), nullptr);

  WindowOptions uo;
  uo.Page.Untrusted = true;
  auto u = NewWindow(uo);
  EXPECT_EQ(app.platform([&] { return app.fake(u)->handler->NewWindow(link); }), nullptr);

  // The link leaves from a task; a window made afterwards is a barrier
  // only for the main thread, so wait for the task's report.
  for (int i = 0; i < 2000 && app.backend->shell->openedURLs().empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  app.platform([] {});
  // Comparing the whole list with one entry also covers the refusals. The popup, the javascript
  // address and the same link from the untrusted page would each have added another entry.
  EXPECT_EQ(app.backend->shell->openedURLs(), std::vector<std::string>{"https://elsewhere.test/a"});
}

TEST(NewWindows, TheOpenHandlerMakesTheWindow) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  std::vector<WindowOpenRequest> asked;
  w->Page()->SetWindowOpenHandler(
      [&](const WindowOpenRequest& r) -> std::shared_ptr<WindowOptions> {
        asked.push_back(r);
        // Returning null refuses the request. The platform then gets no window, and the address is
        // not opened outside the application either, as the last check shows.
        if (r.FrameName == "refuse") return nullptr;
        auto o = std::make_shared<WindowOptions>();
        o->URL = "https://ignored.test/";
        o->BackgroundColor = "not a colour";  // logged and ignored
        return o;
      });
  platform::NewWindowRequest r;
  r.URL = "https://child.test/";
  r.FrameName = "child";
  r.Width = 320;
  r.Height = 240;
  // An opaque value that has to arrive unchanged in the child's options, so that the platform can
  // join the new window to the request it came from.
  r.Native = 0x1234;
  size_t before = Windows().size();
  auto made = app.platform([&] { return f->handler->NewWindow(r); });
  ASSERT_NE(made, nullptr);
  auto child = std::static_pointer_cast<FakeWindow>(made);
  // The handler left the size unset, so the size asked for by the page is used.
  EXPECT_EQ(child->options->Width, 320);
  EXPECT_EQ(child->options->Height, 240);
  EXPECT_EQ(child->options->Native, 0x1234u);
  EXPECT_EQ(child->options->BackgroundColor, nullptr);
  // Creating the child must not start a load, even though the handler's options name an address:
  // with a request of this kind the content belongs to the platform.
  for (const auto& c : child->calls) EXPECT_FALSE(c.starts_with("LoadURL")) << c;
  EXPECT_EQ(Windows().size(), before + 1);
  r.FrameName = "refuse";
  EXPECT_EQ(app.platform([&] { return f->handler->NewWindow(r); }), nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].URL, "https://child.test/");
  EXPECT_TRUE(app.backend->shell->openedURLs().empty());
}

TEST(Questions, PermissionsCertificatesAndAuth) {
  RunningApp app;
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  auto h = f->handler;
  // With no handler set, the answer depends on trust: the listed origin gets the camera and the
  // other one is refused. Certificate errors are refused too, and a sign-in is left to the
  // platform's default.
  EXPECT_TRUE(app.platform([&] { return h->PermissionRequested({"camera"}, "https://app.test"); }));
  EXPECT_FALSE(app.platform([&] { return h->PermissionRequested({"camera"}, "https://x.test"); }));
  EXPECT_FALSE(app.platform([&] { return h->HandlesCertificateErrors(); }));
  EXPECT_FALSE(app.platform([&] { return h->CertificateError({}); }));
  EXPECT_TRUE(app.platform([&] { return h->AuthRequested({}).Default; }));

  std::vector<std::string> perms;
  w->Page()->SetPermissionHandler([&](const PermissionRequest& r) {
    perms = r.Permissions;
    return r.Origin == "https://x.test";
  });
  EXPECT_TRUE(app.platform([&] {
    return h->PermissionRequested({"mic", "camera"}, "https://x.test");
  }));
  EXPECT_EQ(perms, (std::vector<std::string>{"mic", "camera"}));
  // Once a handler is set, its answer is final. This origin is in the trusted list, yet it is
  // refused because the handler accepts x.test alone.
  EXPECT_FALSE(app.platform([&] { return h->PermissionRequested({"mic"}, "https://app.test"); }));

  w->Page()->SetCertificateErrorHandler(
      [](const CertificateError& e) { return e.Host == "ok.test"; });
  // Setting a handler also changes this answer, through which the platform learns that certificate
  // errors should be passed on.
  EXPECT_TRUE(app.platform([&] { return h->HandlesCertificateErrors(); }));
  platform::CertificateError ce;
  ce.Host = "ok.test";
  EXPECT_TRUE(app.platform([&] { return h->CertificateError(ce); }));

  w->Page()->SetAuthHandler([](const AuthRequest& r) { return AuthResponse{"u@" + r.Host, "pw"}; });
  platform::AuthRequest ar;
  ar.Host = "h.test";
  auto answer = app.platform([&] { return h->AuthRequested(ar); });
  EXPECT_FALSE(answer.Default);
  EXPECT_EQ(answer.Username, "u@h.test");

  w->Page()->SetClientCertificateHandler([](const ClientCertificateRequest& r) {
    ClientCertificateResponse resp;
    // Only the certificate's bytes are copied into the answer, not the platform's handle. The
    // window code has to find the handle again by matching bytes: {2, 2} leads back to 22.
    resp.Certificate.Certificate = r.Certificates.back().Certificate;
    return resp;
  });
  platform::ClientCertificateRequest cr;
  for (auto [der, native] : {std::pair<std::vector<uint8_t>, uintptr_t>{{1}, 11}, {{2, 2}, 22}}) {
    platform::ClientCertificate c;
    c.Certificate = der;
    c.Native = native;
    cr.Certificates.push_back(c);
  }
  auto pick = app.platform([&] { return h->ClientCertificateRequested(cr); });
  ASSERT_NE(pick.Certificate, nullptr);
  EXPECT_EQ(pick.Certificate->Native, 22u);
  EXPECT_FALSE(pick.Default);
}

class DownloadRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // Downloads go to the application's "downloads" path: the Downloads
    // folder of the home the platform reports, not of $HOME.
    home = std::filesystem::temp_directory_path() / ("kivo-downloads-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process number may have left behind. An old
    // report.pdf there would turn the first expected name into "report (2).pdf".
    std::filesystem::remove_all(home);
    UserDirs dirs;
    dirs.home = home.string();
    setUserDirs(dirs);
    dir = home / "Downloads";
  }
  void TearDown() override {
    // The directories are shared by the whole process, so they are reset for the tests that
    // follow. The application made in the test body is already gone by the time this runs.
    setUserDirs({});
    std::filesystem::remove_all(home);
  }
  std::filesystem::path home;
  std::filesystem::path dir;
};

TEST_F(DownloadRequests, UniqueNamesListenersAndUntrustedPages) {
  RunningApp app;
  auto w = NewWindow({});
  auto h = app.fake(w)->handler;
  auto start = [&](const std::string& name) {
    return app.platform([&] { return h->DownloadStarted("https://a.test/f", name); });
  };
  // The folder is made on first use.
  EXPECT_EQ(start("report.pdf"), (dir / "report.pdf").string());
  // The test writes no file itself, yet the second request gets another name: a name that was
  // handed out counts as taken, even before any data has arrived.
  EXPECT_EQ(start("report.pdf"), (dir / "report (2).pdf").string());
  // The parts before the last backslash are dropped, so the suggested name cannot lead out of the
  // folder. What remains is report.pdf, which is taken twice by now, hence the 3.
  EXPECT_EQ(start("..\\..\\report.pdf"), (dir / "report (3).pdf").string());
  EXPECT_EQ(start(""), (dir / "download").string());

  std::vector<DownloadEvent> seen;
  auto remove = w->Page()->OnWillDownload([&](DownloadEvent& e) {
    seen.push_back(e);
    if (e.SuggestedName == "stop.bin") e.PreventDefault();
    if (e.SuggestedName == "moved.bin") e.Path = "/elsewhere/moved.bin";
  });
  // An empty path tells the platform not to download. The name chosen beforehand must also leave
  // no file in the folder, whether the download was stopped or sent elsewhere.
  EXPECT_EQ(start("stop.bin"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "stop.bin"));
  EXPECT_EQ(start("moved.bin"), "/elsewhere/moved.bin");
  EXPECT_FALSE(std::filesystem::exists(dir / "moved.bin"));
  ASSERT_EQ(seen.size(), 2u);
  // The listener was shown the complete default path before it decided, so it can keep, replace or
  // refuse a concrete place.
  EXPECT_EQ(seen[0].Path, (dir / "stop.bin").string());
  remove();

  WindowOptions uo;
  uo.Page.Untrusted = true;
  auto u = NewWindow(uo);
  // An untrusted page's download is refused with no listener involved.
  EXPECT_EQ(app.platform([&] { return app.fake(u)->handler->DownloadStarted("u", "x.bin"); }), "");

  std::vector<Download> done;
  w->Page()->OnDownloadDone([&](const Download& d) { done.push_back(d); });
  app.platform([&] { h->DownloadFinished("https://a.test/f", "/p", Error::New("cut")); });
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Err.text(), "cut");
}

TEST(Eval, ResultsErrorsAndTheStatementFallback) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  // Stands in for the page's script engine and chooses its answer by text found in the script. The
  // order of the branches matters: the first recognises "return 1" wrapped as an expression,
  // before the later test for the wrapper used for statements.
  f->call = [&](const std::string& script, std::function<void(std::string, Error)> done) {
    if (script.find("(\nreturn 1\n)") != std::string::npos) {
      done("", Error::New("SyntaxError: Unexpected keyword 'return'"));
    } else if (script.find("boom") != std::string::npos) {
      done("", Error::New("kivo: the window is closed"));
    } else if (script.find("async()=>") != std::string::npos) {
      done(R"({"ok":true,"v":1})", Error());
    } else if (script.find("throw") != std::string::npos) {
      done(R"({"ok":false,"e":"x"})", Error());
    } else if (script.find("nothing") != std::string::npos) {
      done(R"({"ok":true})", Error());
    } else {
      done(R"({"ok":true,"v":2})", Error());
    }
  };
  auto page = w->Page();
  Result<nlohmann::json> two = page->Eval("1 + 1;");
  ASSERT_TRUE(two.ok()) << two.error().text();
  EXPECT_EQ(*two, 2);
  // The closing semicolon is taken off before wrapping, because "1 + 1;" could not stand inside
  // brackets as an expression.
  EXPECT_EQ(f->asyncScripts.back(), evalExpressionWrapper("1 + 1"));

  Result<int> one = page->EvalAs<int>("return 1");
  ASSERT_TRUE(one.ok()) << one.error().text();
  EXPECT_EQ(*one, 1);
  ASSERT_GE(f->asyncScripts.size(), 2u);
  // Code is tried as an expression first, and "return 1" fails there with a syntax error. It is
  // then sent again in the statement wrapper, and that answer is the one the caller gets.
  EXPECT_EQ(f->asyncScripts.back(), evalStatementWrapper("return 1"));

  EXPECT_EQ(page->Eval("throw new Error('x')").error().text(), "kivo: javascript error: x");
  // An error from the platform itself is passed on as it is. The "javascript error" prefix is kept
  // for failures that the script reported in its own answer.
  EXPECT_EQ(page->Eval("boom").error().text(), "kivo: the window is closed");
  Result<nlohmann::json> none = page->Eval("nothing");
  ASSERT_TRUE(none.ok());
  // An answer without a value is a success that yields JSON null, not an error.
  EXPECT_TRUE(none->is_null());
}

TEST(Eval, CancelledContextAndClosingWindowEndTheWait) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  std::vector<std::function<void(std::string, Error)>> pending;
  // Keeps the completions without calling them, so the waits below can end only through
  // cancellation or the closing of the window.
  f->call = [&](const std::string&, std::function<void(std::string, Error)> done) {
    pending.push_back(std::move(done));
  };
  auto [ctx, cancelCtx] = Context::WithCancel(Context::Background());
  // A plain copy for the thread's lambda, because not every compiler accepts a captured structured
  // binding.
  CancelFunc cancel = cancelCtx;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  Result<nlohmann::json> r = w->Page()->EvalContext(ctx, "new Promise(() => {})");
  canceller.join();
  EXPECT_TRUE(r.error().Is(ErrCanceled)) << r.error().text();

  // Already cancelled: the context's error at once.
  EXPECT_TRUE(w->Page()->EvalContext(ctx, "1").error().Is(ErrCanceled));

  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The close comes from another thread while Eval is blocked on this one. It must wake the
    // waiting call with an error, or that call would never return.
    w->Close();
  });
  Result<nlohmann::json> gone = w->Page()->Eval("new Promise(() => {})");
  closer.join();
  EXPECT_EQ(gone.error().text(), "kivo: window has been destroyed");
  EXPECT_EQ(w->Page()->Eval("1").error().text(), "kivo: window has been destroyed");
  // A late completion is dropped, not delivered to a later caller.
  app.platform([&] {
    // Runs completions whose callers have already left. What they write to must still exist at
    // this point, so it cannot live on the stack of the finished Eval call.
    for (auto& done : pending) done(R"({"ok":true,"v":3})", Error());
  });
}

TEST(Find, WrapsTheBridgeFunctionAndItsErrors) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  f->call = [](const std::string& script, std::function<void(std::string, Error)> done) {
    if (script.find("\"missing\"") != std::string::npos) {
      done(R"({"ok":false,"e":"no find"})", Error());
    } else {
      done(R"({"ok":true,"v":{"matches":4,"active":2}})", Error());
    }
  };
  Result<FindResult> r = w->Page()->FindInPage("needle", {false, true, true});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->Matches, 4);
  EXPECT_EQ(r->Active, 2);
  // Searched for inside the script rather than compared with it, because the find call travels
  // within the wrapper that Eval puts round it.
  EXPECT_NE(f->asyncScripts.back().find(findScript("needle", {false, true, true})),
            std::string::npos);
  // The error gathers one prefix per layer: the find operation's own, then the script error's,
  // then the text that came from the page.
  EXPECT_EQ(w->Page()->FindInPage("missing").error().text(),
            "kivo: finding in the page: kivo: javascript error: no find");
  w->Page()->StopFindInPage();
  EXPECT_EQ(f->evals.back(), "window.__kivo && window.__kivo.stopFind()");
}

TEST(PrintToPDF, ZeroSizeIsLetterWithDefaultMargins) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  Result<std::vector<uint8_t>> pdf = w->Page()->PrintToPDF({});
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(f->pdf.PageWidth, 8.5);
  EXPECT_EQ(f->pdf.PageHeight, 11);
  EXPECT_EQ(f->pdf.MarginTop, 0.4);
  EXPECT_EQ(f->pdf.MarginLeft, 0.4);
  PDFOptions o;
  o.PageSize = {5, 7};
  // Margins are given through a pointer so that a missing value differs from a zero. Without it
  // each margin is the default 0.4; with it the zeros are kept, as the top margin of 0 below
  // shows.
  o.Margins = std::make_shared<Margins>(Margins{0, 1, 0, 0});
  ASSERT_TRUE(w->Page()->PrintToPDF(o).ok());
  EXPECT_EQ(f->pdf.PageWidth, 5);
  EXPECT_EQ(f->pdf.MarginRight, 1);
  EXPECT_EQ(f->pdf.MarginTop, 0);
}

TEST(Active, TheFocusedWindowIsDrawnActive) {
  RunningApp app;
  WindowOptions o;
  o.Page.TrustedOrigins = {"*"};
  auto a = NewWindow(o);
  auto b = NewWindow(o);
  auto fa = app.fake(a), fb = app.fake(b);
  for (auto& [w, f] : {std::pair{a, fa}, std::pair{b, fb}}) {
    std::string s = stateOf(*w)->secret;
    // The page must have reported its document ready, or events for it would be held back and the
    // script counts below would not move. The f = f copy is there because f is a structured
    // binding.
    app.platform([&, f = f] { f->handler->Message(s + R"({"t":"dom-ready"})"); });
  }
  app.settle();
  size_t aBefore = fa->evals.size(), bBefore = fb->evals.size();
  // The four reports are made in one turn of the main thread, so the later pass sees where they
  // ended and not the steps between: window a focused, window b seen focused and then blurred.
  app.platform([&] {
    fa->handler->Focused();
    fb->handler->Focused();
    fb->handler->Blurred();
    fa->handler->Focused();
  });
  app.settle();  // the coalesced pass
  // b's focus is known and it is not focused: drawn inactive; a stays active.
  EXPECT_EQ(fa->evals.size(), aBefore);
  ASSERT_EQ(fb->evals.size(), bBefore + 1);
  EXPECT_EQ(fb->evals.back(),
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:window-active\",\"p\":false}])");
}

TEST(FitContent, SizesTheWindowToItsPageWithinTheLimits) {
  RunningApp app;
  platform::Display d;
  d.Bounds = {0, 0, 1000, 420};
  // The work area is 20 shorter than the screen. Fitting has to respect 400 as the greatest height
  // here, although MaxHeight would allow 500.
  d.WorkArea = {0, 20, 1000, 400};
  app.backend->screen->displays = {d};
  WindowOptions o;
  o.FitContent = true;
  o.MinWidth = 120;
  o.MaxHeight = 500;
  o.Page.TrustedOrigins = {"*"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  std::string secret = stateOf(*w)->secret;
  auto report = [&](const std::string& sizes) {
    app.platform([&] { f->handler->Message(secret + "{\"t\":\"content-size\"," + sizes + "}"); });
    return f->bounds;
  };
  // The width of 100.2 is raised to the minimum of 120. The scrollbar width of 15 is not added,
  // because the full height fits and no vertical bar is needed.
  EXPECT_EQ(report(R"("w":100.2,"h":300,"sw":15,"sh":0)"), (platform::Rect{0, 0, 120, 300}));
  // A tiny excess is not rounded up: 300.004 counts as 300. The reported horizontal bar of 10 is
  // then added, which gives 310.
  EXPECT_EQ(report(R"("w":300,"h":300.004,"sw":15,"sh":10)"), (platform::Rect{0, 0, 300, 310}));
  // Taller than the work area: cut to it, and room for the scrollbar.
  EXPECT_EQ(report(R"("w":300,"h":900,"sw":15,"sh":0)"), (platform::Rect{0, 0, 315, 400}));
  // A negative size is not a usable report, so the window keeps the bounds of the one before.
  EXPECT_EQ(report(R"("w":-1,"h":100)"), (platform::Rect{0, 0, 315, 400}));
  // A huge number is cut to the work area's width of 1000 before it becomes a whole number of
  // pixels.
  EXPECT_EQ(report(R"("w":1e300,"h":100)"), (platform::Rect{0, 0, 1000, 100}));

  f->maximized = true;
  // A maximized window is left as it is, so its bounds do not change. The report is still
  // remembered, which the zoom step below depends on.
  EXPECT_EQ(report(R"("w":200,"h":200)"), (platform::Rect{0, 0, 1000, 100}));
  f->maximized = false;

  // A zoom change re-sends the limits and re-applies the last report.
  app.platform([&] { f->handler->Message(secret + R"({"t":"dom-ready"})"); });
  w->Page()->SetZoomFactor(2);
  app.settle();
  // The last report was 200 by 200 page units, received while the window was maximized. At zoom 2
  // it asks for 400 by 400, which is within the work area and the limits.
  EXPECT_EQ(f->bounds, (platform::Rect{0, 0, 400, 400}));
  bool sent = false;
  for (const auto& e : f->evals) {
    // The limits are sent again in page units at the new zoom: the minimum width 120 / 2 is 60 and
    // the maximum height 500 / 2 is 250. The event may stand anywhere among the scripts, so the
    // whole list is searched.
    sent |= e ==
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:fit-content\",\"p\":{\"minWidth\":60,"
            "\"minHeight\":0,\"maxWidth\":0,\"maxHeight\":250}}])";
  }
  EXPECT_TRUE(sent);
}

TEST(Pages, ThemePreferencesReachPagesWhoseScriptChanged) {
  RunningApp app;
  auto w = NewWindow({});
  auto f = app.fake(w);
  std::string secret = stateOf(*w)->secret;
  app.platform([&] { f->handler->Message(secret + R"({"t":"dom-ready"})"); });
  app.settle();
  size_t before = f->evals.size();
  app.backend->post([](platform::AppHandler& h) { h.ThemeChanged(); });
  app.platform([] {});
  app.settle();
  // The theme notice by itself sends nothing. The page hears of it when the preferences script
  // built from the current values differs from the one it already has.
  EXPECT_EQ(f->evals.size(), before);  // nothing changed
  app.backend->theme->prefs.HighContrast = true;
  app.backend->post([](platform::AppHandler& h) { h.ThemeChanged(); });
  app.platform([] {});
  app.settle();
  ASSERT_EQ(f->evals.size(), before + 1);
  EXPECT_NE(f->evals.back().find(
                "\"n\":\"kivo:preferences\",\"p\":{\"accent\":null,\"highContrast\":true,"
                "\"reduceMotion\":false,\"reduceTransparency\":false,\"textScale\":1.0}"),
            std::string::npos)
      << f->evals.back();
  // The stored user scripts are replaced as well as the event being sent. Otherwise the next
  // document loaded in this window would start with the old preferences.
  ASSERT_EQ(f->scripts.size(), 2u);
  EXPECT_NE(f->scripts[1].Source.find("\"highContrast\":true"), std::string::npos);
}

TEST(Pages, StateChangesFireOnlyOnAChange) {
  RunningApp app;
  auto w = NewWindow({});
  auto h = app.fake(w)->handler;
  std::vector<std::string> seen;
  w->Page()->OnAudibleChanged([&](bool on) { seen.push_back(on ? "audible" : "silent"); });
  w->Page()->OnCaptureStateChanged([&](int kind, int state) {
    seen.push_back(std::to_string(kind) + "=" + std::to_string(state));
  });
  app.platform([&] {
    // A page starts out silent, so this report is no change and fires nothing. The repeated true
    // below is dropped for the same reason.
    h->AudibleChanged(false);
    h->AudibleChanged(true);
    h->AudibleChanged(true);
    h->CaptureStateChanged(1, 2);
    h->CaptureStateChanged(1, 2);
    // Kinds 3 and -1 are outside the range that is tracked and are ignored, while kind 0 further
    // down is valid. The expected list therefore holds just "1=2" and "0=1".
    h->CaptureStateChanged(3, 1);
    h->CaptureStateChanged(-1, 1);
    h->CaptureStateChanged(0, 1);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"audible", "1=2", "0=1"}));
}

TEST(NewWindow, AfterTheLoopEndedTheWindowIsAlreadyGone) {
  std::shared_ptr<Window> late;
  { RunningApp app; }
  late = NewWindow({});
  // The caller still gets an object, and its page is there too, so code that runs late can go on
  // calling both. Show does nothing and Eval returns the usual error.
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->IsDestroyed());
  EXPECT_NE(late->Page(), nullptr);
  late->Show();
  EXPECT_EQ(late->Page()->Eval("1").error().text(), "kivo: window has been destroyed");
  EXPECT_TRUE(Windows().empty());
}

TEST(PlatformCallbacks, WindowListsTitleBarInsetsAndPageClosing) {
  RunningApp app;
  WindowOptions o;
  o.TitleBarStyle = "hiddenInset";
  o.Page.ZoomFactor = 2;
  o.Page.TrustedOrigins = {"*"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  auto h = f->handler;
  std::vector<std::string> fired;
  w->OnResize([&] { fired.push_back("resize"); });
  w->OnMove([&] { fired.push_back("move"); });
  w->OnMinimize([&] { fired.push_back("minimize"); });
  w->OnRestore([&] { fired.push_back("restore"); });
  w->OnMaximize([&] { fired.push_back("maximize"); });
  w->OnUnmaximize([&] { fired.push_back("unmaximize"); });
  w->OnEnterFullScreen([&] { fired.push_back("enter"); });
  w->OnLeaveFullScreen([&] { fired.push_back("leave"); });
  w->Page()->OnRenderProcessGone([&](const std::string& r) { fired.push_back("gone " + r); });
  app.platform([&] {
    h->Resized();
    h->Moved();
    h->Minimized();
    h->Restored();
    h->Maximized();
    h->Unmaximized();
    h->EnteredFullScreen();
    h->LeftFullScreen();
    h->RenderProcessGone("crashed");
  });
  EXPECT_EQ(fired, (std::vector<std::string>{"resize", "move", "minimize", "restore", "maximize",
                                             "unmaximize", "enter", "leave", "gone crashed"}));

  // Without this the title bar event below would be held until the document is ready, and no
  // script would appear.
  app.platform([&] { h->Message(stateOf(*w)->secret + R"({"t":"dom-ready"})"); });
  app.settle();
  // Measured in window units, while the page works in its own units at zoom 2. Halved, the values
  // are 14, 35, 0 and 13.5, so the fraction has to survive and not be rounded away.
  f->titleBar = {28, 70, 0, 27};
  app.platform([&] { h->TitleBarChanged(); });
  app.settle();
  ASSERT_FALSE(f->evals.empty());
  EXPECT_EQ(f->evals.back(),
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:title-bar\",\"p\":{\"height\":14,"
            "\"left\":35,\"right\":0,\"bottom\":13.5}}])");

  int refusals = 0;
  auto stop = w->OnClose([&](CloseEvent& e) {
    refusals++;
    e.PreventDefault();
  });
  // A page closing its own window goes through the same question as any other close, so a listener
  // can refuse it. Once stop() has removed the listener, the same report destroys the window.
  app.platform([&] { h->ClosedByPage(); });
  EXPECT_EQ(refusals, 1);
  EXPECT_FALSE(w->IsDestroyed());
  stop();
  app.platform([&] { h->ClosedByPage(); });
  EXPECT_TRUE(w->IsDestroyed());
}

TEST(Forwarding, OperationsReachThePlatformUntilTheWindowCloses) {
  RunningApp app;
  int created = 0;
  App.OnWindowCreated([&](const std::shared_ptr<Window>&) { created++; });
  auto w = NewWindow({});
  // The creation notice has already been given by the time NewWindow returns.
  EXPECT_EQ(created, 1);
  auto f = app.fake(w);
  w->Minimize();
  w->Center();
  w->FlashFrame(true);
  // The toggle looks at the present state to choose its call, so two of them make one Maximize and
  // one Unmaximize, as the counts below confirm.
  w->ToggleMaximize();
  EXPECT_TRUE(w->IsMaximized());
  w->ToggleMaximize();
  EXPECT_FALSE(w->IsMaximized());
  w->SetSize(640, 480);
  w->SetPosition(10, 20);
  // Size and position are set by separate calls, and neither may disturb the other's half of the
  // bounds.
  EXPECT_EQ(w->Bounds(), (Rectangle{10, 20, 640, 480}));
  EXPECT_EQ(w->Size(), (std::pair<int, int>{640, 480}));
  w->SetRepresentedFile("notes.txt");
  // A relative name is made absolute against the current folder when it is set.
  EXPECT_EQ(w->RepresentedFile(), (std::filesystem::current_path() / "notes.txt").string());
  for (const char* op : {"Minimize", "Center", "FlashFrame", "Maximize", "Unmaximize"}) {
    EXPECT_EQ(f->count(op), 1) << op;
  }
  w->Close();
  w->Minimize();
  // The count stays at 1: after the close the operation stops before it reaches the platform. The
  // queries below answer with empty values, and the calls that can report a failure return the
  // error.
  EXPECT_EQ(f->count("Minimize"), 1);
  EXPECT_EQ(w->Bounds(), Rectangle{});
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(w->Page()->URL(), "");
  EXPECT_EQ(w->SetIcon({1}).text(), "kivo: window has been destroyed");
  EXPECT_EQ(w->Page()->SessionState().error().text(), "kivo: window has been destroyed");
  EXPECT_EQ(w->Page()->PrintToPDF({}).error().text(), "kivo: window has been destroyed");
  // Loads and colours on a closed window are errors too, not loads that
  // started or colours that were set.
  const auto file = std::filesystem::temp_directory_path() /
                    ("kivo-closed-" + std::to_string(::getpid()) + ".html");
  { std::ofstream(file) << "<p>"; }
  // The list is built before the loop starts, so the five calls have all been made by the first
  // check. The name in each pair tells which one failed.
  for (const auto& [what, err] : std::vector<std::pair<std::string, Error>>{
           {"LoadURL", w->Page()->LoadURL("https://example.com/")},
           {"LoadFile", w->Page()->LoadFile(file.string())},
           {"SetBackgroundColor", w->SetBackgroundColor("#112233")},
           {"SetVibrancyTint", w->SetVibrancyTint("#112233")},
           {"SetVibrancyTint none", w->SetVibrancyTint("")}}) {
    EXPECT_EQ(err.text(), "kivo: window has been destroyed") << what;
  }
  // A text the window could never take is still refused as such.
  EXPECT_NE(w->SetBackgroundColor("not a colour").text(), "kivo: window has been destroyed");
  EXPECT_EQ(f->count("LoadURL https://example.com/"), 0);
  std::filesystem::remove(file);
}

TEST(Messages, EscapeClosesPanelsOnlyAndTitleBarGesturesNeedTrust) {
  RunningApp app;
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto plain = NewWindow(o);
  // The same options are used again with one change, so Panel is the only thing that sets the two
  // windows apart.
  o.Panel = true;
  auto panel = NewWindow(o);
  for (const auto& w : {plain, panel}) {
    auto f = app.fake(w);
    std::string secret = stateOf(*w)->secret;
    // Read on the main thread: the panel's close is posted to it.
    EXPECT_EQ(app.platform([&] {
      f->handler->NavigationCommitted("https://app.test/");
      f->handler->Message(secret + R"({"t":"dblclick"})");
      f->handler->Message(secret + R"({"t":"escape"})");
      return f->count("TitleBarDoubleClicked");
    }),
              1);
  }
  // Lets the posted close run; before that the panel would still count as open.
  app.settle();
  EXPECT_FALSE(plain->IsDestroyed());
  EXPECT_TRUE(panel->IsDestroyed());

  auto f = app.fake(plain);
  app.platform([&] {
    f->handler->NavigationCommitted("https://evil.test/");
    f->handler->Message(stateOf(*plain)->secret + R"({"t":"dblclick"})");
  });
  // Still the one call from the trusted page above: the second double click came from an origin
  // that is not in the list and had no effect.
  EXPECT_EQ(f->count("TitleBarDoubleClicked"), 1);
}

TEST(Showing, ShowInactiveMarksTheFocusStateKnown) {
  RunningApp app;
  WindowOptions o;
  o.Hidden = true;
  o.Page.TrustedOrigins = {"*"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  app.platform([&] { f->handler->Message(stateOf(*w)->secret + R"({"t":"dom-ready"})"); });
  int shows = 0;
  w->OnShow([&] { shows++; });
  w->ShowInactive();
  app.settle();
  EXPECT_EQ(f->count("ShowInactive"), 1);
  EXPECT_EQ(shows, 1);
  // Shown without focus and not focused since: drawn inactive.
  ASSERT_FALSE(f->evals.empty());
  EXPECT_EQ(f->evals.back(),
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:window-active\",\"p\":false}])");
  // An appearance set by the program wins over the real focus: the page is told it is active
  // although the window has not been focused.
  w->SetActiveAppearance(true);
  app.settle();
  EXPECT_EQ(f->evals.back(),
            "__kivo.receive([{\"t\":\"event\",\"n\":\"kivo:window-active\",\"p\":true}])");
}

// Waits (a bounded while) for a script the page was asked to run that
// contains text.
bool pageGot(RunningApp& app, const std::shared_ptr<FakeWindow>& f, const std::string& text) {
  // Up to 500 rounds with a pause of 2 ms in each give slow tasks at least a second, while a
  // script that is already there is found in the first round.
  for (int i = 0; i < 500; i++) {
    app.settle();
    // The list of scripts is read on the application's thread, where scripts are also added, so
    // the search cannot meet a list that is changing.
    bool found = app.platform([&] {
      for (const auto& e : f->evals)
        if (e.find(text) != std::string::npos) return true;
      return false;
    });
    if (found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(BoundCalls, ReachTheirMethodWithTheCallingWindowAndItsTrust) {
  RunningApp app;
  // A function static runs once per process, so repeating this test in the same process does not
  // bind the name a second time.
  static bool bound = [] {
    BindAs("WindowProbe", std::make_shared<wintest::WindowProbe>());
    return true;
  }();
  ASSERT_TRUE(bound);
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  std::string secret = stateOf(*w)->secret;
  auto call = [&](int id) {
    return secret + R"({"t":"call","id":)" + std::to_string(id) +
           R"(,"k":"doc1","m":"WindowProbe.Who","a":[]})";
  };
  // The order matters: the commit gives the page its trust, dom-ready lets answers through to it,
  // and the call comes last so that it is judged with both in place.
  app.platform([&] {
    f->handler->NavigationCommitted("https://app.test/");
    f->handler->Message(secret + R"({"t":"dom-ready"})");
    f->handler->Message(call(1));
  });
  EXPECT_TRUE(pageGot(app, f,
                      R"({"t":"reply","id":1,"k":"doc1","ok":true,"v":"window )" +
                          std::to_string(w->ID()) + R"( trusted"})"));

  // A page of an origin that is not trusted is refused.
  app.platform([&] {
    f->handler->NavigationCommitted("https://elsewhere.test/");
    f->handler->Message(secret + R"({"t":"dom-ready"})");
    f->handler->Message(call(2));
  });
  // The refused call is still answered, with its own id and an error text, so the page's caller is
  // not left waiting.
  EXPECT_TRUE(pageGot(app, f,
                      std::string(R"({"t":"reply","id":2,"k":"doc1","ok":false,"e":")") +
                          kNotTrustedPageText + "\"}"));
}

TEST(BoundCalls, AnAnswerComesAfterTheMainThreadWorkItsMethodQueued) {
  RunningApp app;
  static bool bound = [] {
    BindAs("LaterProbe", std::make_shared<wintest::LaterProbe>());
    return true;
  }();
  ASSERT_TRUE(bound);
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto w = NewWindow(o);
  auto f = app.fake(w);
  f->takesLater = true;  // answers may go straight from their tasks
  std::string secret = stateOf(*w)->secret;
  // Gives the place of the first recorded call that contains the text, or -1. Comparing two places
  // tells which call reached the platform first.
  auto index = [&](const std::string& text) {
    auto calls = f->callsNow();
    for (size_t i = 0; i < calls.size(); i++)
      if (calls[i].find(text) != std::string::npos) return int(i);
    return -1;
  };
  const std::string answer = R"({"t":"reply","id":1,"k":"d","ok":true,"v":"asked"})";
  // The commit, the call and the wait share one turn of the main thread, for at most about half a
  // second. The queued title change cannot run meanwhile, so an answer sent too early would be
  // recorded ahead of it.
  app.platform([&] {
    f->handler->NavigationCommitted("https://app.test/");
    f->handler->Message(secret + R"({"t":"dom-ready"})");
    f->handler->Message(secret + R"({"t":"call","id":1,"k":"d","m":"LaterProbe.Retitle","a":[]})");
    // The main thread stays busy a while: an answer that did not wait for
    // the work its method queued arrives meanwhile.
    for (int i = 0; i < 100 && index(answer) < 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  for (int i = 0; i < 500 && index(answer) < 0; i++) {
    app.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Both texts must be found before they are compared: a missing title change would have the place
  // -1 and pass the "less than" check below without proof.
  ASSERT_GE(index(answer), 0);
  ASSERT_GE(index("SetTitle changed"), 0);
  EXPECT_LT(index("SetTitle changed"), index(answer));

  // A method that queues nothing still answers from its task while the
  // main thread is busy: the fast path stays.
  app.platform([&] {
    f->handler->Message(secret + R"({"t":"call","id":2,"k":"d","m":"LaterProbe.Quick","a":[]})");
    for (int i = 0; i < 2000 && index(R"("id":2,)") < 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Checked inside the same turn, while the main thread is still held. Outside it, an answer
    // that had waited for the main thread would pass as well.
    EXPECT_GE(index(R"({"t":"reply","id":2,"k":"d","ok":true,"v":"quick"})"), 0);
  });
}

TEST(BoundCalls, TheWindowServiceActsOnTheCallingWindow) {
  RunningApp app;
  WindowOptions o;
  o.Page.TrustedOrigins = {"https://app.test"};
  auto a = NewWindow(o);
  auto b = NewWindow(o);
  auto fa = app.fake(a);
  std::string secret = stateOf(*a)->secret;
  app.platform([&] {
    fa->handler->NavigationCommitted("https://app.test/");
    fa->handler->Message(secret + R"({"t":"dom-ready"})");
    // The message names no window. The service has to take it from the window whose handler
    // received the message, which is why the title of b must stay untouched.
    fa->handler->Message(secret +
                         R"({"t":"call","id":1,"k":"doc1","m":"kivo:window.SetTitle","a":["Hi"]})");
    fa->handler->Message(secret +
                         R"({"t":"call","id":2,"k":"doc1","m":"kivo:window.IsMaximized","a":[]})");
  });
  EXPECT_TRUE(pageGot(app, fa, R"({"t":"reply","id":1,"k":"doc1","ok":true,"v":null})"));
  EXPECT_TRUE(pageGot(app, fa, R"({"t":"reply","id":2,"k":"doc1","ok":true,"v":false})"));
  EXPECT_EQ(a->Title(), "Hi");
  EXPECT_NE(b->Title(), "Hi");
}

TEST(Schemes, RequestsAreServedWithTheCallingWindowAndTheSchemeIsTrusted) {
  RunningApp app;
  // Registered before the window is made, because the list of schemes is handed to the platform
  // with the window's options.
  registerSchemeHandler("app", [](http::ResponseWriter& w, const http::Request& r) {
    // The request's context carries the window that asked. The handler puts its number in the
    // body, so the test can tell that the right window was passed along.
    auto caller = r.Context->ValueAs<std::shared_ptr<Window>>(&callerKey);
    static_cast<void>(w.Write(caller ? "from " + std::to_string(caller->ID()) : "nobody"));
  });
  auto w = NewWindow({});
  auto f = app.fake(w);
  const auto& schemes = f->options->Schemes;
  EXPECT_NE(std::find(schemes.begin(), schemes.end(), "app"), schemes.end());
  EXPECT_NE(std::find(schemes.begin(), schemes.end(), "kivo"), schemes.end());
  // The address is written in capitals although the scheme was registered in lower case, so the
  // comparison must ignore case. No origin was listed for this window: the registration itself
  // brings the trust.
  EXPECT_TRUE(stateOf(*w)->isTrusted("APP://anything/x"));

  auto responder = std::make_shared<schemetest::Responder>();
  auto request = std::make_shared<platform::SchemeRequest>();
  request->Context = Context::Background();
  request->Method = "GET";
  request->URL = "app://anything/x";
  request->Responder = responder;
  app.platform([&] { f->handler->SchemeRequest(request); });
  // The answer is awaited on the test's thread and not inside app.platform, so the application's
  // thread stays free to serve the request.
  schemetest::Answer a = responder->wait();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "from " + std::to_string(w->ID()));
}

// A data store that counts how often it is closed. The counter is atomic because the application
// may close the store on its own thread while the test reads the number.
class CountingStore : public platform::DataStore {
 public:
  void Close() override { closes++; }
  std::atomic<int> closes{0};
};

TEST(Sessions, PagesShareTheirSessionsStoreUntilTheLastCloses) {
  RunningApp app;
  auto store = std::make_shared<CountingStore>();
  // Replaces the function that opens stores for the whole process, so that the session gets the
  // counting store. It must be taken back at the end, or later tests would be given this one too.
  openStore = [store](Session&) -> Result<std::shared_ptr<platform::DataStore>> {
    return std::shared_ptr<platform::DataStore>(store);
  };
  auto session = std::make_shared<Session>("private", true);
  WindowOptions o;
  o.Page.Session = session;
  auto w = NewWindow(o);
  EXPECT_EQ(app.fake(w)->options->DataStore, store);
  w->Page()->SetWindowOpenHandler(
      [](const WindowOpenRequest&) { return std::make_shared<WindowOptions>(); });
  platform::NewWindowRequest r;
  r.URL = "https://child.test/";
  auto child = std::static_pointer_cast<FakeWindow>(
      app.platform([&] { return app.fake(w)->handler->NewWindow(r); }));
  ASSERT_NE(child, nullptr);
  // The open handler returned plain options with no session, yet the child uses the same store: it
  // takes the session of the page that opened it.
  EXPECT_EQ(child->options->DataStore, store);
  w->Close();
  // The child still uses the store, so closing its opener must not close it. The count reaches 1
  // when the child goes, which also shows that the store is closed once and not once per page.
  EXPECT_EQ(store->closes, 0);
  // The test holds no Window for the child, just the platform's side of it, so it closes the child
  // by reporting that its page asked for it.
  app.platform([&] { child->handler->ClosedByPage(); });
  EXPECT_EQ(store->closes, 1);
  openStore = nullptr;
}

}  // namespace
}  // namespace kivo
