// Window states and context menus through the window model, on a running
// application whose main thread is not the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kivo/app/hooks.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/state/state.h"
#include "kivo/window/window_testing.h"

namespace kivo {

// Readable failures for the states compared below.
void PrintTo(const WindowState& s, std::ostream* os) {
  *os << "{" << s.X << ", " << s.Y << ", " << s.Width << ", " << s.Height
      << (s.Maximized ? ", maximized" : "") << (s.FullScreen ? ", full screen" : "") << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using windowtest::RunningApp;

// A fresh state directory for one test, removed at its end.
struct stateDir {
  // The process id keeps test processes running side by side apart. Within one process the path is
  // the same for each test, so the directory is removed both before and after use.
  fs::path dir = fs::temp_directory_path() / ("kivo-wtrack-" + std::to_string(::getpid()));
  stateDir() { fs::remove_all(dir); }
  ~stateDir() { fs::remove_all(dir); }
  // Called before the test makes its first window with a StateKey, so that what the window saves
  // lands in dir.
  void use() {
    resetWindowStatesForTesting();
    std::lock_guard lock(appState().mu);
    appState().paths["userData"] = dir.string();
  }
  // Reads the file afresh at each call. If there is no file the text stays empty and is decoded as
  // such, so a test checks count() before it looks at an entry.
  WindowStates saved() {
    std::ifstream f(dir / "window-state.json");
    std::stringstream text;
    text << f.rdbuf();
    return decodeWindowStates(text.str()).states;
  }
};

// Follows one context menu from the platform's request through a page listener to the answer. The
// listener's own pointer is gone once it returns, so the lookup by number works only because the
// window keeps the menu that was shown.
TEST(WindowContextMenu, ListenerItemsStayFindableWhileShown) {
  RunningApp app;
  WindowOptions o;
  o.Hidden = true;
  auto w = NewWindow(o);
  auto handles = [&] {
    return app.platform([&] { return app.fake(w)->handler->HandlesContextMenu(); });
  };
  EXPECT_FALSE(handles());
  auto remove = w->Page()->OnContextMenu([](ContextMenuEvent& e) {
    auto mine = std::make_shared<MenuItem>();
    mine->Label = "Mine";
    e.Menu->Append({mine});
  });
  auto req = std::make_shared<platform::ContextMenu>();
  auto copy = std::make_shared<platform::MenuItem>();
  // Serves as a mark: finding 3 again in the answer shows that the platform's item came through,
  // ahead of the one the listener appended.
  copy->Native = 3;
  copy->Label = "Copy";
  copy->Enabled = copy->Visible = true;
  req->Items = {copy};
  auto res = app.platform([&] { return app.fake(w)->handler->ContextMenu(req); });
  EXPECT_FALSE(res.Default);
  ASSERT_TRUE(res.Menu);
  ASSERT_EQ(res.Menu->Items.size(), 2u);
  EXPECT_EQ(res.Menu->Items[0]->Native, 3);
  EXPECT_EQ(res.Menu->Items[1]->Label, "Mine");
  // Nothing but the window holds the listener's item now.
  auto added = lookupMenuItem(static_cast<uint64_t>(res.Menu->Items[1]->ID));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Label, "Mine");
  EXPECT_TRUE(handles());
  remove();
  // The handler claims the menu only while a listener is registered: false before, true with one,
  // false again after its removal.
  EXPECT_FALSE(handles());
  // Without listeners the platform shows its own menu.
  auto plain = app.platform([&] { return app.fake(w)->handler->ContextMenu(req); });
  EXPECT_TRUE(plain.Default);
}

TEST(WindowStateKey, ClosingSavesAndTheNextWindowIsPlacedThere) {
  fs::path dir = fs::temp_directory_path() / ("kivo-wstate-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    // Lives in an inner scope so that the application is gone before the directory is removed at
    // the end.
    RunningApp app;
    resetWindowStatesForTesting();
    {
      std::lock_guard lock(appState().mu);
      appState().paths["userData"] = dir.string();
    }
    WindowOptions o;
    o.Hidden = true;
    o.StateKey = "main";
    auto w = NewWindow(o);
    app.platform([&] {
      // The bounds are set without reporting a move, so the numbers found in the file must come
      // from the capture that the close itself makes.
      app.fake(w)->bounds = {40, 50, 640, 480};
      EXPECT_TRUE(app.fake(w)->handler->ShouldClose());
    });
    std::ifstream f(dir / "window-state.json");
    std::stringstream text;
    text << f.rdbuf();
    auto saved = decodeWindowStates(text.str());
    ASSERT_EQ(saved.states.count("main"), 1u) << text.str();
    EXPECT_EQ(saved.states["main"], (WindowState{40, 50, 640, 480}));

    resetWindowStatesForTesting();
    // The second window is restored with an empty display list. Only its size is checked, not its
    // position.
    app.backend->screen->displays = {};
    auto again = NewWindow(o);
    // These are the options the platform window was made with. The second window asks for no size
    // itself, so 640 by 480 can only come from the state saved under "main".
    EXPECT_EQ(app.fake(again)->options->Width, 640);
    EXPECT_EQ(app.fake(again)->options->Height, 480);
  }
  fs::remove_all(dir);
}

TEST(WindowStateKey, MovesAreCapturedOnceQuietAndAMaximizedCloseKeepsTheNormalBounds) {
  // Declared before the application and therefore destroyed after it, so the directory goes only
  // when nothing is running in it.
  stateDir d;
  RunningApp app;
  d.use();
  WindowOptions o;
  o.Hidden = true;
  o.StateKey = "moved";
  auto w = NewWindow(o);
  // Reads the state on the main thread, not on the test's.
  auto state = [&] { return app.platform([&] { return windowStateFor("moved"); }); };
  auto fake = app.fake(w);
  // A virtual clock that moves only with Advance, which lets the test stop one millisecond short
  // of the quiet time without sleeping.
  auto& timers = *app.backend->timers;
  // Captured at once when made.
  EXPECT_EQ(state(), (WindowState{0, 0, 800, 600}));

  // Ten moves 20 ms apart: each restarts the wait.
  for (int i = 1; i <= 10; i++) {
    app.platform([&] {
      fake->bounds = {10 * i, 20, 640, 480};
      fake->handler->Moved();
    });
    // The tenth round advances the clock too, so 20 ms have already passed since the last move
    // when the loop ends. The next 279 make 299, and one more completes the 300 ms wait.
    timers.Advance(20ms);
    // A capture may still be queued on the main loop when its timer has fired. Settling lets it
    // run before the state is read.
    app.settle();
  }
  timers.Advance(279ms);
  app.settle();
  EXPECT_EQ(state(), (WindowState{0, 0, 800, 600})) << "299 ms after the last move";
  timers.Advance(1ms);
  app.settle();
  // Only the last of the ten positions is recorded: x is 10 * 10 = 100.
  EXPECT_EQ(state(), (WindowState{100, 20, 640, 480}));
  EXPECT_EQ(timers.Pending(), 0u);

  // Maximized and closed before the quiet time is over: the close captures
  // at once and the pending capture is stopped.
  app.platform([&] {
    fake->maximized = true;
    fake->bounds = {0, 0, 1920, 1080};
    fake->handler->Maximized();
  });
  EXPECT_EQ(timers.Pending(), 1u);
  app.platform([&] { EXPECT_TRUE(fake->handler->ShouldClose()); });
  EXPECT_EQ(timers.Pending(), 0u);
  auto saved = d.saved();
  ASSERT_EQ(saved.count("moved"), 1u);
  // The window filled 1920 by 1080 when it closed, yet the bounds are those of the last normal
  // capture. Only the maximized flag is new, so a later restore has a size to return to.
  EXPECT_EQ(saved["moved"], (WindowState{100, 20, 640, 480, true}));
}

// A window opened maximized or full screen has had no normal bounds to report, so its first state
// is taken from the options it was made with.
TEST(WindowStateKey, ANewMaximizedOrFullScreenWindowRecordsItsOptions) {
  stateDir d;
  RunningApp app;
  d.use();
  platform::Display screen;
  screen.Bounds = {0, 0, 1920, 1080};
  screen.WorkArea = {0, 40, 1920, 1040};
  screen.Primary = true;
  // The factor leaves the expected numbers as they are: options, work area and states share one
  // unit.
  screen.ScaleFactor = 2;
  app.backend->screen->displays = {screen};
  // In the first case x is (1920 - 1000) / 2 = 460 and y is 40 + (1040 - 700) / 2 = 210, as the
  // work area starts 40 below the top of the screen.
  const struct {
    bool maximized, fullScreen;
    int x, y;
    WindowState want;
  } cases[] = {
      // Centred (no position given) on the primary work area.
      {true, false, 0, 0, {460, 210, 1000, 700, true, false}},
      {false, true, 30, 40, {30, 40, 1000, 700, false, true}},
      // Neither: what the platform window reports.
      {false, false, 30, 40, {0, 0, 800, 600}},
  };
  int n = 0;
  for (const auto& c : cases) {
    WindowOptions o;
    o.Hidden = true;
    // A key for each case, so that no window is restored from the state of the one before.
    o.StateKey = "opened-" + std::to_string(n++);
    o.Maximized = c.maximized;
    o.FullScreen = c.fullScreen;
    o.X = c.x;
    o.Y = c.y;
    o.Width = 1000;
    o.Height = 700;
    auto w = NewWindow(o);
    EXPECT_EQ(app.platform([&] { return windowStateFor(o.StateKey); }), c.want) << o.StateKey;
  }
  // Recorded states are saved with the next save.
  app.platform([] { saveWindowStates(); });
  EXPECT_EQ(d.saved()["opened-0"], cases[0].want);
}

// ---- menus on the core's windows

WindowOptions hidden() {
  WindowOptions o;
  o.Hidden = true;
  return o;
}

std::shared_ptr<MenuItem> roleItem(const std::string& role) {
  auto it = std::make_shared<MenuItem>();
  it->Role = role;
  return it;
}

// What the platform window was asked since `from` calls and `evals` scripts.
std::vector<std::string> askedSince(const windowtest::FakeWindow& f, size_t from, size_t evals) {
  // Both counts must have been taken earlier from the same window. Scripts are listed after the
  // calls, whatever order they really came in.
  std::vector<std::string> out(f.calls.begin() + static_cast<long>(from), f.calls.end());
  for (size_t i = evals; i < f.evals.size(); i++) out.push_back("eval " + f.evals[i]);
  return out;
}

TEST(WindowMenus, RolesActOnTheWindowTheyArePickedIn) {
  RunningApp app;
  const struct {
    const char* role;
    bool maximized;
    std::vector<std::string> want;
  } cases[] = {
      {"minimize", false, {"Minimize"}},
      {"zoom", false, {"Maximize"}},
      {"zoom", true, {"Unmaximize"}},
      {"togglefullscreen", false, {"SetFullScreen"}},
      {"reload", false, {"Reload"}},
      {"forceReload", false, {"Reload hard"}},
      {"toggleDevTools", false, {"OpenDevTools"}},
      {"copy", false, {"eval document.execCommand(\"copy\")"}},
      {"close", false, {"Close"}},
      {"foo", false, {}},
  };
  for (const auto& c : cases) {
    WindowOptions o;
    o.Hidden = true;
    auto w = NewWindow(o);
    auto fake = app.fake(w);
    auto it = roleItem(c.role);
    std::shared_ptr<Window> clicked;
    // A role does not replace the item's own callback: it is expected to run in each case, even
    // for the unknown role "foo", and to receive the window the pick was made in.
    it->Click = [&](const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>& in) {
      clicked = in;
    };
    auto m = NewMenu({it});
    auto asked = app.platform([&] {
      // Set before the pick because "zoom" depends on it: a normal window is maximized, a
      // maximized one is restored.
      fake->maximized = c.maximized;
      // Counted just before the pick, so that calls made while the window was being created stay
      // out of the result.
      size_t calls = fake->calls.size(), evals = fake->evals.size();
      fake->handler->MenuItemClicked(static_cast<int>(coreOf(*it).uid));
      return askedSince(*fake, calls, evals);
    });
    EXPECT_EQ(asked, c.want) << c.role;
    EXPECT_EQ(clicked, w) << c.role;
  }

  // A close that a listener prevents keeps the window.
  auto kept = NewWindow(hidden());
  kept->OnClose([](CloseEvent& e) { e.PreventDefault(); });
  auto close = roleItem("close");
  auto m = NewMenu({close});
  app.platform(
      [&] { app.fake(kept)->handler->MenuItemClicked(static_cast<int>(coreOf(*close).uid)); });
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(app.fake(kept)->count("Close"), 0);
  kept->Destroy();  // the quit at the end would be refused too
}

TEST(WindowMenus, TheApplicationsPickGoesToTheFocusedWindowAndMenusReachTheirWindows) {
  RunningApp app;
  auto a = NewWindow(hidden());
  auto b = NewWindow(hidden());
  // The application's handler is told no window with a pick, so the last focused one decides where
  // the role goes.
  app.platform([&] { app.fake(b)->handler->Focused(); });
  auto minimize = roleItem("minimize");
  auto menu = NewMenu({minimize});
  app.backend->ask<bool>([&](platform::AppHandler& h) {
    h.MenuItemClicked(static_cast<int>(coreOf(*minimize).uid));
    return true;
  });
  EXPECT_EQ(app.fake(a)->count("Minimize"), 0);
  EXPECT_EQ(app.fake(b)->count("Minimize"), 1);

  // SetMenu hands the window its menu; a change of the menu's structure
  // hands it again, and only to the window that has it.
  b->SetMenu(menu);
  EXPECT_EQ(app.fake(b)->count("SetMenu"), 1);
  menu->Append({roleItem("copy")});
  // Unlike SetMenu, whose call is counted straight away, the change made by Append is given time
  // to reach the window through the main loop.
  app.settle();
  EXPECT_EQ(app.fake(b)->count("SetMenu"), 2);
  EXPECT_EQ(app.fake(a)->count("SetMenu"), 0);
}

}  // namespace
}  // namespace kivo
