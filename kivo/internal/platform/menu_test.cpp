/*
 * Checks the menu walks, the icon cache, the label joins and some small record helpers against
 * hand-worked results. The menu tests build trees of numbered items, run TidySeparators or Apply,
 * and compare the IDs left in each menu, which shows both what survived and in what order. The
 * tests keep their own pointers to nested menus, so these can be inspected after the call. The
 * cycle tests expect the process to die; the shared-submenu test finishes in reasonable time only
 * if each menu is walked once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/internal/platform/records.h"

namespace kivo::platform {
namespace {

// Sets Visible by hand because a MenuItem starts hidden, and TidySeparators neither counts nor
// removes hidden items.
std::shared_ptr<MenuItem> item(int id, bool visible = true) {
  auto it = std::make_shared<MenuItem>();
  it->ID = id;
  it->Label = "item " + std::to_string(id);
  it->Visible = visible;
  return it;
}

std::shared_ptr<MenuItem> sep(int id, bool visible = true) {
  auto it = item(id, visible);
  it->Type = MenuItemType::Separator;
  return it;
}

// Dereferences each entry unchecked, so the menus passed in must hold no null items.
std::vector<int> ids(const Menu& m) {
  std::vector<int> out;
  for (const auto& it : m.Items) out.push_back(it->ID);
  return out;
}

// In the first row 1 goes because no content precedes it, 3 stays, 4 goes as a repeat, hidden 5
// stays without ending the run, and 7 is kept at first, then erased as trailing: 2, 3, 5, 6
// remain.
TEST(MenuTidySeparators, Cases) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<MenuItem>> items;
    std::vector<int> want;
  } cases[] = {
      {"leading, doubled and trailing separators; a hidden one stays",
       {sep(1), item(2), sep(3), sep(4), sep(5, false), item(6), sep(7)},
       {2, 3, 5, 6}},
      {"only separators", {sep(1), sep(2), sep(3, false)}, {3}},
      {"hidden items do not count as content before a separator",
       {item(1, false), sep(2), item(3)},
       {1, 3}},
      {"trailing separator goes, hidden items behind it stay",
       {item(1), sep(2), item(3, false)},
       {1, 3}},
      {"a hidden item between two separators does not separate them",
       {item(1), sep(2), item(3, false), sep(4), item(5)},
       {1, 2, 3, 5}},
      {"nothing to tidy", {item(1), sep(2), item(3)}, {1, 2, 3}},
      {"empty", {}, {}},
  };
  for (auto& c : cases) {
    Menu m;
    m.Items = c.items;
    m.TidySeparators();
    EXPECT_EQ(ids(m), c.want) << c.name;
  }
}

TEST(MenuTidySeparators, TidiesSubmenusFirst) {
  auto sub = std::make_shared<Menu>();
  sub->Items = {sep(11), item(12), sep(13)};
  auto parent = item(1);
  parent->Type = MenuItemType::Submenu;
  parent->Submenu = sub;
  auto deeper = std::make_shared<Menu>();
  deeper->Items = {item(21), sep(22), sep(23)};
  // Items[1] is item 12. Its Type stays Normal, yet the walk enters deeper, because it follows the
  // Submenu pointer and not Type. There 23 goes as a repeat and then 22 as the trailing separator,
  // leaving 21.
  sub->Items[1]->Submenu = deeper;

  Menu m;
  m.Items = {parent, sep(2)};
  m.TidySeparators();
  EXPECT_EQ(ids(m), std::vector<int>{1});
  EXPECT_EQ(ids(*sub), std::vector<int>{12});
  EXPECT_EQ(ids(*deeper), std::vector<int>{21});
}

TEST(MenuApply, ReplacesEveryMatchWithAFreshCopy) {
  auto inner = std::make_shared<Menu>();
  inner->Items = {item(5), item(7)};
  auto holder = item(3);
  holder->Submenu = inner;
  // Held here so that the old object outlives its replacement in the menu and can be checked for
  // changes.
  auto deepMatch = item(7);
  auto innermost = std::make_shared<Menu>();
  innermost->Items = {deepMatch};
  inner->Items[0]->Submenu = innermost;

  Menu m;
  m.Items = {item(7), holder, item(9)};

  MenuItem changed = *item(7);
  changed.Label = "renamed";
  changed.Checked = true;
  m.Apply(changed);

  ASSERT_EQ(ids(m), (std::vector<int>{7, 3, 9}));
  EXPECT_EQ(m.Items[0]->Label, "renamed");
  EXPECT_TRUE(m.Items[0]->Checked);
  EXPECT_EQ(inner->Items[1]->Label, "renamed");
  EXPECT_EQ(innermost->Items[0]->Label, "renamed");
  EXPECT_EQ(deepMatch->Label, "item 7") << "the old item object must not be changed in place";
  EXPECT_NE(m.Items[0], inner->Items[1]) << "each match gets its own copy";
  EXPECT_EQ(m.Items[2]->Label, "item 9");

  changed.Label = "later";
  EXPECT_EQ(m.Items[0]->Label, "renamed") << "the copy does not follow the argument";
}

// A menu that holds itself is refused, not walked for ever; one submenu
// shared by many items is handled once.
std::shared_ptr<Menu> cyclicMenu() {
  auto m = std::make_shared<Menu>();
  auto it = std::make_shared<MenuItem>();
  it->ID = 1;
  it->Submenu = m;
  m->Items.push_back(it);
  return m;
}

TEST(MenuCycles, TidyAndApplyRefuseACycle) {
  EXPECT_DEATH(cyclicMenu()->TidySeparators(), "kivo: a menu contains itself through a submenu");
  MenuItem repl;
  // Must differ from the item's ID 1: Apply replaces a match without entering its submenu, so an
  // equal ID would never reach the cycle.
  repl.ID = 2;
  EXPECT_DEATH(cyclicMenu()->Apply(repl), "kivo: a menu contains itself through a submenu");
}

TEST(MenuCycles, SharedSubmenusAreWalkedOnce) {
  // Forty levels whose two items share one submenu: 2^40 paths.
  auto level = std::make_shared<Menu>();
  auto leaf = std::make_shared<MenuItem>();
  leaf->ID = 7;
  leaf->Visible = true;
  level->Items.push_back(leaf);
  for (int i = 0; i < 40; ++i) {
    auto up = std::make_shared<Menu>();
    for (int k = 0; k < 2; ++k) {
      auto it = std::make_shared<MenuItem>();
      // These IDs run from 100 to 139, clear of the leaf's 7, so Apply descends through every
      // level instead of replacing an item on the way.
      it->ID = 100 + i;
      it->Visible = true;
      it->Submenu = level;
      up->Items.push_back(it);
    }
    level = up;
  }
  level->TidySeparators();
  MenuItem repl;
  repl.ID = 7;
  repl.Label = "new";
  level->Apply(repl);
  // Following the first item of each level is enough, as both items point to the same menu object.
  auto* m = level.get();
  while (!m->Items.empty() && m->Items[0]->Submenu) m = m->Items[0]->Submenu.get();
  EXPECT_EQ(m->Items[0]->Label, "new");
}

TEST(MenuIcon, NativeMakesTheImageOnce) {
  MenuIcon icon;
  int made = 0;
  auto make = [&] {
    ++made;
    return std::any(42);
  };
  EXPECT_EQ(std::any_cast<int>(icon.Native(make)), 42);
  EXPECT_EQ(std::any_cast<int>(icon.Native(make)), 42);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(icon.made);

  // An empty image is a result too: it is not made again.
  MenuIcon blank;
  int calls = 0;
  blank.Native([&] {
    ++calls;
    return std::any();
  });
  blank.Native([&] {
    ++calls;
    return std::any();
  });
  // Native goes by its made flag and not by whether the std::any holds a value; a has_value() test
  // would call the second lambda and give 2.
  EXPECT_EQ(calls, 1);
}

TEST(MenuItemLabels, SubtitleAndBadge) {
  struct Case {
    std::string label, subtitle, badge;
    std::string withSubtitle, withBadge, withBoth;
  } cases[] = {
      {"Open", "", "", "Open", "Open", "Open"},
      {"Open", "recent", "", "Open \u2014 recent", "Open", "Open \u2014 recent"},
      {"Open", "", "3", "Open", "Open  3", "Open  3"},
      {"Open", "recent", "3", "Open \u2014 recent", "Open  3", "Open \u2014 recent  3"},
  };
  for (const auto& c : cases) {
    MenuItem it;
    it.Label = c.label;
    it.Subtitle = c.subtitle;
    it.Badge = c.badge;
    EXPECT_EQ(it.LabelWithSubtitle(), c.withSubtitle);
    EXPECT_EQ(it.LabelWithBadge(), c.withBadge);
    EXPECT_EQ(it.LabelWithSubtitleAndBadge(), c.withBoth);
  }
}

TEST(SmallRecords, PluginErrorTextSiteDataAndCaret) {
  EXPECT_EQ((PluginError{"NoPlugin", "no such plug-in"}.Text()), "NoPlugin: no such plug-in");
  EXPECT_EQ((PluginError{"", "failed"}.Text()), "failed");

  // All needs bits 0 to 4 and bit 31 and ignores the rest: 0x1f lacks bit 31, 0x8000000f lacks bit
  // 4.
  EXPECT_TRUE((SiteData{0x8000001fu}.All()));
  EXPECT_TRUE((SiteData{0xffffffffu}.All()));
  EXPECT_FALSE((SiteData{0x1fu}.All()));
  EXPECT_FALSE((SiteData{0x8000000fu}.All()));
  EXPECT_FALSE((SiteData{0}.All()));

  EXPECT_EQ((TextSelection{{2, 9}, false}.Caret()), 9);
  EXPECT_EQ((TextSelection{{2, 9}, true}.Caret()), 2);
}

}  // namespace
}  // namespace kivo::platform
