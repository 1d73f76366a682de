// Window states and context menus through the window model, on a running
// application whose main thread is not the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kivo/menu_internal.h"
#include "kivo/state.h"
#include "kivo/window_testing.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using windowtest::RunningApp;

// The menu holding the appended item is moved into the window's shownContextMenu while the request
// is answered. That reference alone keeps the item findable by number after the listener has
// returned.
TEST(WindowContextMenu, ListenerItemsStayFindableWhileShown) {
  RunningApp app;
  WindowOptions o;
  o.Hidden = true;
  auto w = NewWindow(o);
  auto remove = w->Page()->OnContextMenu([](ContextMenuEvent& e) {
    auto mine = std::make_shared<MenuItem>();
    mine->Label = "Mine";
    e.Menu->Append({mine});
  });
  auto req = std::make_shared<platform::ContextMenu>();
  auto copy = std::make_shared<platform::MenuItem>();
  // Lets the platform's own item be recognised in the answer, where it must stay ahead of the
  // appended one.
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
  remove();
  // Without listeners the platform shows its own menu.
  auto plain = app.platform([&] { return app.fake(w)->handler->ContextMenu(req); });
  EXPECT_TRUE(plain.Default);
}

TEST(WindowStateKey, ClosingSavesAndTheNextWindowIsPlacedThere) {
  fs::path dir = fs::temp_directory_path() / ("kivo-wstate-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    // The inner scope ends the application before its directory is removed.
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
      // No event goes with the change, so the saved numbers prove that closing captures the window
      // again before writing.
      app.fake(w)->bounds = {40, 50, 640, 480};
      EXPECT_TRUE(app.fake(w)->handler->ShouldClose());
    });
    std::ifstream f(dir / "window-state.json");
    std::stringstream text;
    text << f.rdbuf();
    auto saved = decodeWindowStates(text.str());
    ASSERT_EQ(saved.states.count("main"), 1u) << text.str();
    EXPECT_EQ(saved.states["main"], (WindowState{40, 50, 640, 480}));

    // Meant to leave the second window with nothing but the saved file to take its size from.
    resetWindowStatesForTesting();
    app.backend->screen->displays = {};
    auto again = NewWindow(o);
    // The same options are used again and name no size, so 640 comes from the state kept under
    // "main".
    EXPECT_EQ(app.fake(again)->options->Width, 640);
    EXPECT_EQ(app.fake(again)->options->Height, 480);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo
