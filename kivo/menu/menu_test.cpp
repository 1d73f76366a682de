/*
 * Checks the menu core on one thread against a recording backend and a fake window. Tests build
 * items by hand and pass them to NewMenu(), which numbers them and fills in types and role
 * defaults; they then look at the items, at coreOf() or at the platform snapshot. Clicks enter by
 * number, through clickMenuItem() or dispatchMenuItem(). A setter on a placed item queues a main
 * loop task, so loop.drain() has to run before the backend's updates are read. Application state,
 * locale, backend and item registry are global and outlive a test, hence the resets in the
 * fixture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "kivo/app/hooks.h"
#include "kivo/i18n/catalog.h"
#include "kivo/internal/l10n/l10n.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

// An empty label asks NewMenu() for the role's default; a given one is kept.
std::shared_ptr<MenuItem> item(std::string role, std::string label = "", std::string id = "") {
  auto it = std::make_shared<MenuItem>();
  it->Role = std::move(role);
  it->Label = std::move(label);
  it->ID = std::move(id);
  return it;
}

// An empty type is left for NewMenu() to settle: an item with a Submenu becomes "submenu".
std::shared_ptr<MenuItem> typed(std::string type, std::string id = "") {
  auto it = std::make_shared<MenuItem>();
  it->Type = std::move(type);
  it->ID = std::move(id);
  return it;
}

// Separators have no role to compare, so they appear as "-", which lets one comparison check both
// the order and the grouping.
std::vector<std::string> roles(const std::shared_ptr<Menu>& m) {
  std::vector<std::string> out;
  for (const auto& it : m->Items()) out.push_back(it->Type == "separator" ? "-" : it->Role);
  return out;
}

// Keeps what the core sends in order of arrival, so tests can check the sequence as well as the
// content. Plain vectors suffice because these tests start no threads.
class MenuBackend : public apptest::TestBackend {
 public:
  std::vector<std::shared_ptr<platform::MenuItem>> updates;
  std::vector<std::shared_ptr<platform::Menu>> appMenus;
  void UpdateMenuItem(std::shared_ptr<platform::MenuItem> it) override { updates.push_back(it); }
  void SetApplicationMenu(std::shared_ptr<platform::Menu> m) override { appMenus.push_back(m); }
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppForTesting();
    resetBackend();
    b = std::make_shared<MenuBackend>();
    // The lambda holds its own reference and returns the same object each time, so what the core
    // sends ends up in the backend the test inspects.
    SetBackendFactory([b = b] { return b; });
    // A KIVO_LOCALE inherited from the environment would choose the language of the role labels,
    // and the tests compare English ones such as "Copy".
    unsetenv("KIVO_LOCALE");
    resetLocaleForTesting();
    appState().name = "Demo";
  }
  void TearDown() override {
    // Runs first, so tasks this test queued meet its own backend and do not spill into the next
    // test.
    loop.drain();
    unsetenv("KIVO_LOCALE");
    resetLocaleForTesting();
    resetBackend();
  }
  std::shared_ptr<MenuBackend> b;
};

TEST_F(MenuTest, RoleDefaults) {
  auto copy = item("copy");
  auto app = item("appMenu");
  auto win = item("windowMenu");
  auto foo = item("foo");
  auto mine = item("copy", "Duplicate it");
  auto emptySub = item("editMenu");
  // Present but empty, which differs from not set: this item keeps an empty submenu, while the
  // plain editMenu below gets the nine default items.
  emptySub->Submenu.emplace();
  auto edit = item("editMenu");
  auto m = NewMenu({copy, app, win, foo, mine, emptySub, edit});

  EXPECT_EQ(copy->Label, "Copy");
  EXPECT_EQ(copy->Accelerator, "CmdOrCtrl+C");
  EXPECT_EQ(copy->Type, "normal");
  EXPECT_NE(coreOf(*copy).uid, 0u);
  EXPECT_EQ(app->Label, "Demo");
  EXPECT_TRUE(app->Hidden);
  EXPECT_EQ(app->Type, "submenu");
  EXPECT_EQ(roles(coreOf(*app).sub), (std::vector<std::string>{"about", "-", "services", "-", "hide",
                                                            "hideOthers", "unhide", "-", "quit"}));
  EXPECT_EQ(coreOf(*app).sub->Items()[0]->Label, "About Demo");
  EXPECT_EQ(win->Label, "Window");
  EXPECT_FALSE(win->Hidden);
  EXPECT_EQ(roles(coreOf(*win).sub), (std::vector<std::string>{"minimize", "close"}));
  // A role without defaults shows its own name as the label and gets no accelerator.
  EXPECT_EQ(foo->Label, "foo");
  EXPECT_EQ(foo->Accelerator, "");
  EXPECT_EQ(mine->Label, "Duplicate it");
  // roleLabel stays empty when the caller gave the label. Such an item is left alone when the
  // locale changes, as "Take" shows in RoleLabelsFollowTheShownLocale.
  EXPECT_TRUE(coreOf(*mine).roleLabel.empty());
  EXPECT_TRUE(coreOf(*emptySub).sub->Items().empty());
  EXPECT_EQ(coreOf(*edit).sub->Items().size(), 9u);

  // Placed again, an item keeps its number and what it has.
  uint64_t uid = coreOf(*copy).uid;
  copy->Accelerator = "F5";
  // Placing an item again must not restore role defaults: "F5" survives instead of going back to
  // "CmdOrCtrl+C". The parent moves to the menu that took the item last.
  auto other = NewMenu({copy});
  EXPECT_EQ(coreOf(*copy).uid, uid);
  EXPECT_EQ(copy->Accelerator, "F5");
  EXPECT_EQ(coreOf(*copy).parent.lock(), other);
  EXPECT_EQ(lookupMenuItem(uid), copy);
}

TEST_F(MenuTest, StructureOperations) {
  auto m = NewMenu({typed("normal", "a"), typed("normal", "")});
  // Positions are clamped to the list. With two items, -3 becomes the front; with three, 99
  // becomes the end.
  m->Insert(-3, typed("normal", "first"));
  m->Insert(99, typed("normal", "last"));
  auto parent = typed("", "p");
  parent->Submenu = {{typed("normal", "deep"), typed("normal", "")}};
  m->Append({parent});
  std::vector<std::string> ids;
  for (const auto& it : m->Items()) ids.push_back(it->ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "a", "", "last", "p"}));
  EXPECT_EQ(parent->Type, "submenu");
  // The lookup descends into submenus: "deep" is not an item of m itself.
  EXPECT_EQ(m->ItemByID("deep")->ID, "deep");
  EXPECT_EQ(m->ItemByID("nothing"), nullptr);

  // An empty ID is no ID. One item in m and one in the submenu have none, and both stay, so the
  // sizes remain 5 and 2.
  m->Remove({""});
  EXPECT_EQ(m->Items().size(), 5u);
  EXPECT_EQ(coreOf(*parent).sub->Items().size(), 2u);
  // One call removes at every depth: "a" takes m from 5 to 4 and "deep" takes the submenu from 2
  // to 1. The unknown "none" is ignored.
  m->Remove({"deep", "a", "none"});
  EXPECT_EQ(m->Items().size(), 4u);
  EXPECT_EQ(m->ItemByID("deep"), nullptr);
  EXPECT_EQ(coreOf(*parent).sub->Items().size(), 1u);
}

TEST_F(MenuTest, SnapshotFields) {
  auto plain = typed("checkbox", "c");
  plain->Checked = true;
  plain->Disabled = true;
  plain->BadgeColor = "  #ff000080 ";
  plain->BadgeTextColor = "   ";
  auto radio = typed("radio");
  auto sep = typed("separator");
  auto fromPlatform = typed("normal", "native-copy");
  // Set by hand to stand for an item that came from the platform. Its number and its ID, sent as
  // Name, go back in the snapshot so that the platform can run its own action.
  coreOf(*fromPlatform).native = 7;
  auto nativeWithClick = typed("normal", "n2");
  coreOf(*nativeWithClick).native = 8;
  // A click function replaces the platform action, so the snapshot must carry neither the number
  // nor the name, or both would run.
  nativeWithClick->Click = [](auto&, auto&) {};
  auto sub = typed("", "s");
  sub->Submenu = {{typed("normal")}};
  sub->Hidden = true;
  auto m = NewMenu({plain, radio, sep, fromPlatform, nativeWithClick, sub});
  auto s = snapshotMenu(m);
  ASSERT_EQ(s->Items.size(), 6u);
  EXPECT_FALSE(s->RightToLeft);
  const auto& c = *s->Items[0];
  // The wire ID is the item's uid narrowed to int; NumbersPastTheWireRangeAreNeverMisrouted covers
  // uids that do not fit.
  EXPECT_EQ(c.ID, static_cast<int>(coreOf(*plain).uid));
  EXPECT_EQ(c.Type, platform::MenuItemType::Checkbox);
  EXPECT_TRUE(c.Checked);
  EXPECT_FALSE(c.Enabled);
  EXPECT_TRUE(c.Visible);
  ASSERT_TRUE(c.BadgeColor);
  // Surrounding blanks are dropped and the last byte is alpha: 80 in hex is 128. A text of blanks
  // alone gives no colour, not black.
  EXPECT_EQ(*c.BadgeColor, (platform::Color{255, 0, 0, 128}));
  EXPECT_FALSE(c.BadgeTextColor);
  EXPECT_EQ(s->Items[1]->Type, platform::MenuItemType::Radio);
  EXPECT_EQ(s->Items[2]->Type, platform::MenuItemType::Separator);
  EXPECT_EQ(s->Items[3]->Native, 7);
  EXPECT_EQ(s->Items[3]->Name, "native-copy");
  EXPECT_EQ(s->Items[4]->Native, 0);
  EXPECT_EQ(s->Items[4]->Name, "");
  EXPECT_EQ(s->Items[5]->Type, platform::MenuItemType::Submenu);
  // A hidden item stays in the snapshot, marked invisible, together with its submenu.
  EXPECT_FALSE(s->Items[5]->Visible);
  ASSERT_TRUE(s->Items[5]->Submenu);
  EXPECT_EQ(s->Items[5]->Submenu->Items.size(), 1u);
  EXPECT_EQ(s->Items[5]->Submenu->Items[0]->Type, platform::MenuItemType::Normal);
}

TEST_F(MenuTest, BadgeColoursReadLikeWindowColours) {
  // Short hex doubles each digit, so #0f8 is 00 ff 88, or 0, 255, 136. An alpha of 0.5 is 127.5 of
  // 255 and rounds to 128. "transparent" is a colour with alpha 0, unlike text that is not
  // understood, which yields none.
  const struct {
    const char* text;
    std::optional<platform::Color> want;
  } cases[] = {
      {"  #ff000080 ", platform::Color{255, 0, 0, 128}},
      {"#0f8", platform::Color{0, 255, 136, 255}},
      {"rgb(0, 128, 255)", platform::Color{0, 128, 255, 255}},
      {"rgba(10, 20, 30, 0.5)", platform::Color{10, 20, 30, 128}},
      {"transparent", platform::Color{0, 0, 0, 0}},
      {"   ", std::nullopt},
      {"#12", std::nullopt},
      {"light-dark(#fff, #000)", std::nullopt},  // a pair, not one colour
      {"red", std::nullopt},
  };
  for (const auto& c : cases) {
    auto it = typed("normal");
    it->BadgeColor = c.text;
    auto s = snapshotMenu(NewMenu({it}));
    const auto& got = s->Items[0]->BadgeColor;
    EXPECT_EQ(got != nullptr, c.want.has_value()) << c.text;
    // EXPECT_EQ carries on after a failure, so both sides are checked before they are
    // dereferenced.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST_F(MenuTest, NumbersPastTheWireRangeAreNeverMisrouted) {
  // The first uid that does not fit the int of the wire. Cast down, it could turn into another
  // number, so the snapshot sends 0 and disables the item; inside the core the full uid still
  // finds it.
  setNextMenuUIDForTesting(uint64_t(INT_MAX) + 1);
  auto big = typed("normal");
  auto m = NewMenu({big});
  EXPECT_EQ(coreOf(*big).uid, uint64_t(INT_MAX) + 1);
  auto s = snapshotMenu(m);
  EXPECT_EQ(s->Items[0]->ID, 0);
  EXPECT_FALSE(s->Items[0]->Enabled);
  EXPECT_EQ(lookupMenuItem(coreOf(*big).uid), big);
  // Negative and zero numbers from the wire find nothing.
  dispatchMenuItem(0, nullptr);
  // Converted to uint64_t without a check, -5 would become 2^64 - 5, a possible uid, so negatives
  // must be turned away before the lookup.
  dispatchMenuItem(-5, nullptr);
  // Back to numbers the wire carries; nothing alive holds the ones between.
  m.reset();
  big.reset();
  setNextMenuUIDForTesting(10'000'000);
}

// The item's submenu holds the item, so a plain descent would never end; NewMenu() has to stop the
// process instead. It runs only in the child process of EXPECT_DEATH.
void selfContaining() {
  auto self = typed("", "loop");
  self->Label = "Loop";
  self->Submenu = {{self}};
  NewMenu({self});
}

// The loop closes two levels down, a to b to a, behind an ordinary sibling. The message names the
// item met again, "A", and not the one that holds it.
void indirectlyContaining() {
  auto a = typed("", "a");
  auto b = typed("", "b");
  a->Label = "A";
  a->Submenu = {{b}};
  b->Submenu = {{typed("normal"), a}};
  NewMenu({a});
}

// contextItems() copies platform menus before NewMenu() sees them, so it needs a cycle check of
// its own.
void cyclicPlatformMenu() {
  auto p = std::make_shared<platform::MenuItem>();
  p->Label = "Self";
  p->Submenu = std::make_shared<platform::Menu>();
  p->Submenu->Items.push_back(p);
  contextItems({p});
}

// EXPECT_DEATH runs the call in a child process and searches its error output for the pattern, so
// the part of a message that is given is enough.
TEST(MenuCycles, AnItemInsideItselfIsRefused) {
  EXPECT_DEATH(selfContaining(), "kivo: menu item \"Loop\" contains itself through its submenu");
  EXPECT_DEATH(indirectlyContaining(), "kivo: menu item \"A\" contains itself");
  EXPECT_DEATH(cyclicPlatformMenu(),
               "kivo: platform menu item \"Self\" contains itself through its submenu");
}

TEST(MenuCycles, SharedItemsArePreparedOnceEach) {
  // Forty levels, each holding the level below twice: 2^40 paths, 40 items.
  auto leaf = typed("normal", "leaf");
  auto level = leaf;
  // Each round adds one item that refers to the level below twice. A repeat is not a cycle: the
  // check must refuse an item found beneath itself, yet accept one already prepared by another
  // path, and visit it once. Following every path would not finish.
  for (int i = 0; i < 40; ++i) {
    auto up = typed("");
    up->Submenu = {{level, level}};
    level = up;
  }
  auto m = NewMenu({level});
  EXPECT_EQ(leaf->Type, "normal");
  EXPECT_NE(coreOf(*leaf).uid, 0u);
}

TEST_F(MenuTest, RadioGroupsAndCheckboxes) {
  auto a = typed("radio");
  auto bb = typed("radio");
  auto c = typed("radio");
  auto box = typed("checkbox");
  a->Checked = true;
  c->Checked = true;
  box->Checked = true;
  // The separator ends the radio group: a and bb form one, c another. Picking bb therefore clears
  // a and leaves c checked. The checkbox simply toggles.
  auto m = NewMenu({a, bb, typed("separator"), c, box});
  clickMenuItem(coreOf(*bb).uid, nullptr, nullptr);
  EXPECT_FALSE(a->IsChecked());
  EXPECT_TRUE(bb->IsChecked());
  EXPECT_TRUE(c->IsChecked());
  clickMenuItem(coreOf(*box).uid, nullptr, nullptr);
  EXPECT_FALSE(box->IsChecked());

  // One task per change, with the item first and then its group.
  loop.drain();
  // Picking bb sends bb and a, and the toggle sends box. c did not change and gets no update.
  ASSERT_EQ(b->updates.size(), 3u);
  EXPECT_EQ(b->updates[0]->ID, static_cast<int>(coreOf(*bb).uid));
  EXPECT_TRUE(b->updates[0]->Checked);
  EXPECT_EQ(b->updates[1]->ID, static_cast<int>(coreOf(*a).uid));
  EXPECT_FALSE(b->updates[1]->Checked);
  EXPECT_EQ(b->updates[2]->ID, static_cast<int>(coreOf(*box).uid));

  // An item never placed just changes.
  auto loose = typed("normal");
  // Its uid is still 0, so there is nothing the backend could know it by and no task is queued.
  loose->SetEnabled(false);
  EXPECT_FALSE(loose->IsEnabled());
  loop.drain();
  EXPECT_EQ(b->updates.size(), 3u);
}

TEST_F(MenuTest, ADisabledSubmenuDisablesWhatIsUnderIt) {
  int clicks = 0;
  auto onClick = [&](const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>&) {
    clicks++;
  };
  auto leaf = typed("normal", "leaf");
  leaf->Click = onClick;
  auto box = typed("checkbox", "box");
  auto inner = typed("", "inner");
  inner->Submenu = {leaf, box};
  auto outer = typed("", "outer");
  outer->Submenu = {inner};
  // Only the outermost item is disabled. leaf, box and inner keep their own flags, so whatever is
  // disabled below comes from looking at the parents.
  outer->Disabled = true;
  auto free = typed("normal", "free");
  free->Click = onClick;
  auto m = NewMenu({outer, free});

  // The encoding: every item below the disabled submenu is disabled.
  auto s = snapshotMenu(m);
  ASSERT_EQ(s->Items.size(), 2u);
  EXPECT_FALSE(s->Items[0]->Enabled);
  const auto& innerSnap = *s->Items[0]->Submenu->Items[0];
  EXPECT_FALSE(innerSnap.Enabled);
  EXPECT_FALSE(innerSnap.Submenu->Items[0]->Enabled);
  EXPECT_FALSE(innerSnap.Submenu->Items[1]->Enabled);
  EXPECT_TRUE(s->Items[1]->Enabled);

  // A click the host reports anyway does nothing: no handler, no check.
  dispatchMenuItem(static_cast<int>(coreOf(*leaf).uid), nullptr);
  // Refused before the toggle, otherwise the box would end up checked although the host should not
  // have offered it.
  dispatchMenuItem(static_cast<int>(coreOf(*box).uid), nullptr);
  dispatchMenuItem(static_cast<int>(coreOf(*free).uid), nullptr);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(box->IsChecked());
  // An item disabled itself does nothing either.
  free->Disabled = true;
  dispatchMenuItem(static_cast<int>(coreOf(*free).uid), nullptr);
  EXPECT_EQ(clicks, 1);

  // An update of an item under it says disabled too; enabling the submenu
  // brings the items back, in the update and for clicks.
  loop.drain();
  b->updates.clear();
  // Two changes before one drain: leaf is relabelled while outer is still disabled, then outer is
  // enabled.
  leaf->SetLabel("Leaf");
  outer->SetEnabled(true);
  loop.drain();
  ASSERT_EQ(b->updates.size(), 2u);
  // Still disabled although outer was enabled before the drain: an update is a snapshot from the
  // moment of the change, not from when its task runs.
  EXPECT_FALSE(b->updates[0]->Enabled);
  EXPECT_TRUE(b->updates[1]->Enabled);
  // The update of a submenu item carries the whole tree below it, here outer, inner, leaf, so the
  // items underneath need no updates of their own.
  EXPECT_TRUE(b->updates[1]->Submenu->Items[0]->Submenu->Items[0]->Enabled);
  dispatchMenuItem(static_cast<int>(coreOf(*leaf).uid), nullptr);
  EXPECT_EQ(clicks, 2);
}

TEST(Zoom, Steps) {
  // A value between steps goes to its neighbours: 0.3 gives 0.33 and 0.25. 1.0005 counts as the
  // step 1.0, or zooming out would only reach 1.0. At the ends, 5.0 and 0.25, the value stays.
  const struct {
    double from, in, out;
  } cases[] = {
      {1.0, 1.1, 0.9}, {1.0005, 1.1, 0.9}, {5.0, 5.0, 4.0}, {0.3, 0.33, 0.25}, {0.25, 0.33, 0.25},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoomInFrom(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoomOutFrom(c.from), c.out) << c.from;
  }
}

// Logs each action as text, in order. The state fields are only what a test sets: an action such
// as maximize() does not change them, so a case depends on its starting values alone.
struct fakeMenuWindow : menuWindow {
  bool native = true, content = false, conn = false;
  double z = 1;
  bool devOpen = false, full = false, maxed = false;
  std::vector<std::string> calls;
  std::shared_ptr<Window> host;
  bool hasNative() override { return native; }
  bool isContent() override { return content; }
  bool hasConnection() override { return conn; }
  std::function<void()> devToolsHook() override {
    // Captures this, so the hook must not be called after the window is gone.
    return [this] { calls.push_back("hook"); };
  }
  void editCommand(const std::string& n) override { calls.push_back("edit " + n); }
  void eval(const std::string& s) override { calls.push_back("eval " + s); }
  void reload(bool i) override { calls.push_back(i ? "reload hard" : "reload"); }
  double zoom() override { return z; }
  // std::to_string gives six decimals, "1.100000"; four characters keep "1.10", enough to tell the
  // steps apart.
  void setZoom(double v) override { calls.push_back("zoom " + std::to_string(v).substr(0, 4)); }
  bool isDevToolsOpened() override { return devOpen; }
  void openDevTools() override { calls.push_back("open devtools"); }
  void closeDevTools() override { calls.push_back("close devtools"); }
  bool isFullScreen() override { return full; }
  void setFullScreen(bool on) override { calls.push_back(on ? "full on" : "full off"); }
  bool isMaximized() override { return maxed; }
  void maximize() override { calls.push_back("maximize"); }
  void unmaximize() override { calls.push_back("unmaximize"); }
  void minimize() override { calls.push_back("minimize"); }
  void close() override { calls.push_back("close"); }
  std::shared_ptr<Window> clickWindow() override { return host; }
  std::shared_ptr<Menu> menu() override { return nullptr; }
  void setNativeMenu(std::shared_ptr<platform::Menu>) override {}
};

TEST(PerformRole, Table) {
  // For a page, editing roles become execCommand calls, some under another name: alignCenter runs
  // justifyCenter. Core-drawn content gets the role name unchanged. Reload and zoom do nothing
  // there, and with a connection the dev tools go through the content's hook.
  const struct {
    const char* role;
    bool content;
    bool conn;
    const char* want;  // empty: nothing
  } cases[] = {
      {"undo", false, false, "eval document.execCommand(\"undo\")"},
      {"pasteAndMatchStyle", false, false, "eval document.execCommand(\"paste\")"},
      {"alignCenter", false, false, "eval document.execCommand(\"justifyCenter\")"},
      {"strikethrough", false, false, "eval document.execCommand(\"strikeThrough\")"},
      {"pasteAndMatchStyle", true, false, "edit pasteAndMatchStyle"},
      {"alignCenter", true, false, "edit alignCenter"},
      {"reload", false, false, "reload"},
      {"forceReload", false, false, "reload hard"},
      {"reload", true, false, ""},
      {"zoomIn", true, false, ""},
      {"zoomIn", false, false, "zoom 1.10"},
      {"zoomOut", false, false, "zoom 0.90"},
      {"resetZoom", false, false, "zoom 1.00"},
      {"toggleDevTools", false, false, "open devtools"},
      {"toggleDevTools", true, true, "hook"},
      {"togglefullscreen", false, false, "full on"},
      {"zoom", false, false, "maximize"},
      {"minimize", false, false, "minimize"},
      {"close", false, false, "close"},
      {"save", false, false, ""},
      {"foo", false, false, ""},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    // A new window for each case, so its log holds the calls of that role only.
    fakeMenuWindow w;
    w.content = c.content;
    w.conn = c.conn;
    performRole(c.role, &w);
    std::vector<std::string> want;
    if (*c.want) want.push_back(c.want);
    EXPECT_EQ(w.calls, want) << c.role << (c.content ? " (content)" : "");
  }
  // Without a platform window, nothing.
  fakeMenuWindow gone;
  // A window whose platform side is gone and a null window are both accepted and ignored.
  gone.native = false;
  performRole("minimize", &gone);
  performRole("minimize", nullptr);
  EXPECT_TRUE(gone.calls.empty());
}

TEST_F(MenuTest, RoleRunsBeforeTheClickFunction) {
  fakeMenuWindow w;
  auto it = item("minimize");
  std::vector<std::string> order;
  // Captures by reference on purpose of ownership: a copy of it inside its own Click would keep
  // the item alive, and the lookup after the resets would still find it.
  it->Click = [&](const std::shared_ptr<MenuItem>& self, const std::shared_ptr<Window>&) {
    // Copies the log as it is when the click function runs; "minimize" is in it only if the role
    // went first.
    order = w.calls;
    order.push_back(self == it ? "click" : "wrong item");
  };
  auto m = NewMenu({it});
  clickMenuItem(coreOf(*it).uid, nullptr, &w);
  EXPECT_EQ(order, (std::vector<std::string>{"minimize", "click"}));
  // A dropped item's number finds nothing.
  uint64_t uid = coreOf(*it).uid;
  // The registry does not own items. Once the menu and the test let go, the uid finds nothing and
  // a late click is ignored.
  m.reset();
  it.reset();
  EXPECT_EQ(lookupMenuItem(uid), nullptr);
  clickMenuItem(uid, nullptr, &w);
}

TEST(MenuRegistry, PrunesAtMultiplesOf256Above256) {
  // Items that are dropped at once: only pruning keeps the registry small.
  bool pruned257 = false, pruned512 = false;
  size_t maxSize = 0;
  for (int i = 0; i < 1100; ++i) {
    // Sizes are compared around each registration because entries from earlier tests shift the
    // count, so the round number says nothing about the size.
    size_t before = menuRegistrySize();
    // Menu and item die at the end of the statement, but the entry in the registry stays until a
    // prune.
    NewMenu({typed("normal")});
    size_t after = menuRegistrySize();
    maxSize = std::max(maxSize, after);
    // The registration that makes 257 must leave all 257 in place; the one that reaches 512 must
    // bring the size below that.
    if (before + 1 == 257 && after != 257) pruned257 = true;
    if (before + 1 == 512 && after < 512) pruned512 = true;
  }
  EXPECT_FALSE(pruned257);
  EXPECT_TRUE(pruned512);
  EXPECT_LE(maxSize, 512u + 256u);
}

// ---- context menus

std::shared_ptr<platform::MenuItem> pitem(int native, std::string label, bool visible = true) {
  auto p = std::make_shared<platform::MenuItem>();
  p->Native = native;
  p->Label = std::move(label);
  p->Name = "native-" + std::to_string(native);
  p->Enabled = true;
  p->Visible = visible;
  return p;
}

TEST_F(MenuTest, ContextMenuRules) {
  platform::ContextMenu req;
  req.Items = {pitem(1, "Copy"), pitem(2, "Look Up")};
  // Default leaves the menu to the platform, and only an untouched menu gets it. A hidden item
  // still counts among those handed back, hence 2. Removing the menu or preventing the event shows
  // nothing: no default and no items.
  const struct {
    const char* name;
    std::function<void(ContextMenuEvent&)> listener;
    bool wantDefault;
    size_t wantItems;  // of the menu handed back
  } cases[] = {
      {"changes nothing", [](ContextMenuEvent&) {}, true, 0},
      {"hides an item", [](ContextMenuEvent& e) { e.Menu->Items()[1]->SetVisible(false); }, false,
       2},
      {"adds an item",
       [](ContextMenuEvent& e) {
         auto mine = typed("normal", "mine");
         mine->Label = "Mine";
         e.Menu->Append({mine});
       },
       false, 3},
      {"sets no menu", [](ContextMenuEvent& e) { e.Menu = nullptr; }, false, 0},
      {"prevents", [](ContextMenuEvent& e) { e.PreventDefault(); }, false, 0},
  };
  for (const auto& c : cases) {
    contextFlow flow;
    std::shared_ptr<Menu> kept;
    flow.fire = c.listener;
    flow.keep = [&](std::shared_ptr<Menu> m) { kept = m; };
    auto res = contextMenu(flow, req);
    EXPECT_EQ(res.Default, c.wantDefault) << c.name;
    EXPECT_EQ(res.Menu ? res.Menu->Items.size() : 0u, c.wantItems) << c.name;
    if (res.Menu) {
      EXPECT_EQ(res.Menu->Items[0]->Native, 1) << c.name;
      // Number and name survive the trip through MenuItem, so the platform can still match its own
      // action.
      EXPECT_EQ(res.Menu->Items[0]->Name, "native-1") << c.name;
    }
  }
  loop.drain();
}

TEST_F(MenuTest, ContextMenuShowsARepeatedActionOnce) {
  platform::ContextMenu req;
  auto sep = std::make_shared<platform::MenuItem>();
  sep->Type = platform::MenuItemType::Separator;
  sep->Visible = true;
  req.Items = {pitem(1, "Copy"), sep, pitem(1, "Copy")};
  contextFlow flow;
  // The listener changes nothing, yet dropping the repeat makes the list differ from the
  // platform's, so Default is false. keep is left empty and must be checked before use, as calling
  // an empty std::function throws.
  flow.fire = [](ContextMenuEvent&) {};
  auto res = contextMenu(flow, req);
  EXPECT_FALSE(res.Default);
  ASSERT_TRUE(res.Menu);
  // The repeat goes, then the trailing separator is tidied away.
  ASSERT_EQ(res.Menu->Items.size(), 1u);
  EXPECT_EQ(res.Menu->Items[0]->Label, "Copy");
}

TEST_F(MenuTest, ContextMenuTakesTheStoredTargetOnlyNearby) {
  // The stored point is in page units and is multiplied by the zoom; the distance allowed is 2
  // times the zoom, the limit itself included.
  const struct {
    double zoom;
    double reqX;
    bool pointer;
    bool complete;
    bool taken;
  } cases[] = {
      {1, 13, true, false, false},  // 3 units away at zoom 1: limit 2
      {1, 12, true, false, true},
      {2, 24, true, false, true},  // stored 10 scaled to 20: 4 away, limit 4
      {2, 25, true, false, false},
      {1, 500, false, false, true},  // not opened by a pointer
      {1, 10, true, true, false},    // the request is complete
  };
  for (const auto& c : cases) {
    contextFlow flow;
    flow.stored = std::make_shared<storedTarget>();
    flow.stored->target.LinkURL = "https://example.test/";
    flow.stored->target.Editable = true;
    flow.stored->target.FrameURL = "https://frame.test/";
    flow.stored->X = 10;
    flow.stored->Y = 10;
    flow.zoom = c.zoom;
    platform::ContextMenu req;
    req.Pointer = c.pointer;
    req.Complete = c.complete;
    req.X = c.reqX;
    // Y matches the scaled stored point exactly, so X alone decides the distance.
    req.Y = 10 * c.zoom;
    ContextMenuEvent seen;
    flow.fire = [&](ContextMenuEvent& e) { seen = e; };
    contextMenu(flow, req);
    EXPECT_EQ(seen.LinkURL.empty(), !c.taken) << c.zoom << " " << c.reqX;
    EXPECT_EQ(seen.Editable, c.taken) << c.zoom << " " << c.reqX;
    // The frame address is not copied from the stored target, even when the rest is taken.
    EXPECT_EQ(seen.FrameURL, "");
    // Cleared whether it was used or not, so an old target cannot attach itself to a later
    // request.
    EXPECT_EQ(flow.stored, nullptr);
  }
}

TEST_F(MenuTest, ContentPopupItemsReportThePlatformID) {
  platform::Menu content;
  auto a = pitem(0, "Open");
  a->ID = 41;
  a->Accelerator = "Ctrl+O";
  auto sep = std::make_shared<platform::MenuItem>();
  sep->Type = platform::MenuItemType::Separator;
  auto sub = pitem(0, "More");
  sub->Type = platform::MenuItemType::Submenu;
  sub->Submenu = std::make_shared<platform::Menu>();
  auto inner = pitem(0, "Deep");
  inner->ID = 43;
  inner->Type = platform::MenuItemType::Checkbox;
  inner->Enabled = false;
  sub->Submenu->Items.push_back(inner);
  content.Items = {a, sep, sub};
  std::vector<int> picked;
  // The new items get uids of their own; the platform IDs 41 and 43 live on only in the click
  // functions that call pick.
  auto m = NewMenu(contentMenuItems(content, [&](int id) { picked.push_back(id); }));
  auto items = m->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Type, "normal");
  EXPECT_EQ(items[0]->Accelerator, "Ctrl+O");
  EXPECT_TRUE(items[0]->ID.empty());
  EXPECT_EQ(items[1]->Type, "separator");
  EXPECT_EQ(items[2]->Type, "submenu");
  auto deep = coreOf(*items[2]).sub->Items()[0];
  EXPECT_EQ(deep->Type, "checkbox");
  EXPECT_TRUE(deep->Disabled);
  clickMenuItem(coreOf(*items[0]).uid, nullptr, nullptr);
  clickMenuItem(coreOf(*deep).uid, nullptr, nullptr);  // disabled: nothing
  EXPECT_EQ(picked, (std::vector<int>{41}));
  deep->SetEnabled(true);
  clickMenuItem(coreOf(*deep).uid, nullptr, nullptr);
  EXPECT_EQ(picked, (std::vector<int>{41, 43}));
  // The platform's own action is not sent for an item with a click.
  EXPECT_EQ(snapshotMenu(m)->Items[0]->Native, 0);
}

// ---- locale

TEST_F(MenuTest, RoleLabelsFollowTheShownLocale) {
  // Only three German texts are added. {app} is replaced by the application's name, so "Über
  // {app}" becomes "Über Demo".
  ASSERT_TRUE(
      l10n::Catalog()
          ->Add(i18n::MemFS({{"de.json", R"({"menuCopy":"Kopieren","menuPaste":"Einsetzen",)"
                                         R"("menuAbout":"Über {app}"})"}}))
          .ok());
  setAppLanguages({"en", "de"});
  setenv("KIVO_LOCALE", "en", 1);
  updateLocale(false);
  auto copy = item("copy");
  auto paste = item("paste");
  auto about = item("about");
  auto own = item("copy", "Take");
  auto m = NewMenu({copy, paste, about, own});
  // Set after placement, over a default label. From here on the text is the caller's, and the
  // German "Einsetzen" must not replace it.
  paste->SetLabel("Put");
  EXPECT_EQ(copy->Label, "Copy");
  EXPECT_EQ(about->Label, "About Demo");
  appState().ready = true;
  appState().menu = m;
  loop.drain();
  // Drops the update queued by SetLabel(), so that only those of the locale change are counted.
  b->updates.clear();

  setenv("KIVO_LOCALE", "de", 1);
  resetLocaleForTesting();
  setAppLanguages({"en", "de"});
  updateLocale(false);
  EXPECT_EQ(copy->Label, "Kopieren");
  EXPECT_EQ(coreOf(*copy).roleLabel, "Kopieren");
  EXPECT_EQ(about->Label, "Über Demo");
  EXPECT_EQ(paste->Label, "Put");
  EXPECT_EQ(own->Label, "Take");
  // The application menu first, then each relabelled item.
  ASSERT_EQ(b->appMenus.size(), 1u);
  EXPECT_EQ(b->appMenus[0]->Items[0]->Label, "Kopieren");
  // One each for copy and about; paste and own kept their text. Nothing drains the loop here, so
  // the updates must have arrived by the time updateLocale() returns.
  ASSERT_EQ(b->updates.size(), 2u);
  // Either place is accepted, as the order of the two updates is not fixed.
  EXPECT_EQ(b->updates[0]->Label == "Kopieren" || b->updates[1]->Label == "Kopieren", true);
  EXPECT_EQ(roleDefaults("copy").label, "Kopieren");
  appState().menu = nullptr;
  setAppLanguages({});
}

}  // namespace
}  // namespace kivo
