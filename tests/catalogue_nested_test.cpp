// The encodings inside bytes fields: embedded views, accessibility nodes and
// menus, written by the core and read by the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KivoHost/Wire/NestedWire.h"
#include "kivo/internal/mobile/wire/nested.h"

namespace {

namespace w = kivo::mobile::wire;
namespace h = KivoHost;
using B = std::vector<uint8_t>;

void Label(B& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// ---------------------------------------------------------------- menus

w::MenuItemDesc Item(int64_t id, std::string label) {
  w::MenuItemDesc it;
  it.ID = id;
  it.Label = std::move(label);
  return it;
}

w::MenuItemDesc Sub(std::string label, std::vector<w::MenuItemDesc> items) {
  w::MenuItemDesc it = Item(99, std::move(label));
  it.Submenu = std::make_shared<w::MenuDesc>(w::MenuDesc{std::move(items)});
  return it;
}

TEST(CatalogueMenu, SeparatorHiddenAndSubmenu) {
  w::MenuItemDesc sep;
  sep.Separator = true;
  sep.ID = 7;  // a separator's own number is not sent
  w::MenuItemDesc hidden = Item(3, "Hidden");
  hidden.Visible = false;
  w::MenuDesc m{{sep, hidden, Sub("Edit", {Item(5, "Copy")})}};

  B want{0x00, 0x00, 0x00, 0x00, 0x0A};
  Label(want, "Edit \xE2\x80\xBA Copy");
  want.insert(want.end(), {0x01, 0x00});
  B got = w::EncodeMenu(m).value();
  EXPECT_EQ(got, want);

  auto entries = h::decodeMenu(got);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, 0);
  EXPECT_EQ(entries[0].label, "");
  EXPECT_FALSE(entries[0].enabled);
  EXPECT_EQ(entries[1].id, 5);
  EXPECT_EQ(entries[1].label, "Edit \xE2\x80\xBA Copy");
  EXPECT_TRUE(entries[1].enabled);
  EXPECT_FALSE(entries[1].checked);
}

TEST(CatalogueMenu, DepthFirstWithPrefixesAndFlags) {
  w::MenuItemDesc off = Item(-2, "Off");
  off.Enabled = false;
  off.Checked = true;
  w::MenuItemDesc hiddenSub = Sub("Gone", {Item(8, "Never")});
  hiddenSub.Visible = false;
  w::MenuDesc m{{Sub("A", {Sub("B", {Item(1, "C")}), off}), hiddenSub, Item(70, "Z")}};

  B want{0x02};
  Label(want, "A \xE2\x80\xBA B \xE2\x80\xBA C");
  want.insert(want.end(), {0x01, 0x00, 0x03});  // -2 zig-zags to 3
  Label(want, "A \xE2\x80\xBA Off");
  want.insert(want.end(), {0x00, 0x01, 0x8C, 0x01});  // 70 zig-zags to 140
  Label(want, "Z");
  want.insert(want.end(), {0x01, 0x00});
  B got = w::EncodeMenu(m).value();
  EXPECT_EQ(got, want);

  auto entries = h::decodeMenu(got);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].id, -2);
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_TRUE(entries[1].checked);
  EXPECT_EQ(entries[2].id, 70);

  EXPECT_TRUE(w::EncodeMenu(w::MenuDesc{}).value().empty());
}

TEST(CatalogueMenu, AMenuInsideItselfIsRefusedAtOnce) {
  // A menu that holds itself twice would otherwise be walked 2^depth ways.
  auto self = std::make_shared<w::MenuDesc>();
  w::MenuItemDesc again = Item(99, "Again");
  again.Submenu = self;
  self->Items = {Item(1, "One"), again, again};
  auto got = w::EncodeMenu(*self);
  EXPECT_EQ(got.error().text(), "kivo: the menu contains itself");

  // Deeper down: A > B > A.
  auto a = std::make_shared<w::MenuDesc>();
  auto b = std::make_shared<w::MenuDesc>();
  w::MenuItemDesc toA = Item(0, "A"), toB = Item(0, "B");
  toA.Submenu = a;
  toB.Submenu = b;
  a->Items = {toB};
  b->Items = {Item(2, "Two"), toA};
  EXPECT_EQ(w::EncodeMenu(w::MenuDesc{{toA}}).error().text(), "kivo: the menu contains itself");

  // A hidden item is not walked, so a loop behind it is no loop.
  again.Visible = false;
  self->Items = {Item(1, "One"), again};
  EXPECT_TRUE(w::EncodeMenu(*self).ok());

  // Break the reference cycles, or the menus would never be freed.
  self->Items.clear();
  a->Items.clear();
}

TEST(CatalogueMenu, SharedAndDeepMenusAreRefusedWhenTooBig) {
  // One submenu shared by two items per level: legitimate while small (each
  // place gets its own entries), refused once the walk passes the item cap.
  auto level = std::make_shared<w::MenuDesc>(w::MenuDesc{{Item(1, "x")}});
  for (int depth = 0; depth < 2; depth++) {
    auto up = std::make_shared<w::MenuDesc>();
    w::MenuItemDesc in = Item(0, "s");
    in.Submenu = level;
    up->Items = {in, in};
    level = up;
  }
  auto small = w::EncodeMenu(*level);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(h::decodeMenu(*small).size(), 4u);
  for (int depth = 2; depth < 40; depth++) {
    auto up = std::make_shared<w::MenuDesc>();
    w::MenuItemDesc in = Item(0, "s");
    in.Submenu = level;
    up->Items = {in, in};
    level = up;
  }
  EXPECT_EQ(w::EncodeMenu(*level).error().text(), "kivo: the menu has more than 65536 items");

  // A chain of 64 submenus is fine; one more is refused.
  auto chain = [](int n) {
    w::MenuDesc m{{Item(1, "leaf")}};
    for (int i = 0; i < n; i++) m = w::MenuDesc{{Sub("m", {m.Items})}};
    return m;
  };
  EXPECT_TRUE(w::EncodeMenu(chain(63)).ok());
  EXPECT_EQ(w::EncodeMenu(chain(64)).error().text(),
            "kivo: the menu is nested more than 64 levels deep");
}

TEST(CatalogueMenu, HostReadsCutAndInvalidEntries) {
  // A last entry cut after its label reads as disabled and unchecked; an
  // invalid label is repaired.
  B b{0x02, 0x02, 0xFF, 0xFE, 0x01, 0x01, 0x04, 0x01, 'x'};
  auto entries = h::decodeMenu(b);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(entries[0].checked);
  EXPECT_EQ(entries[1].id, 2);
  EXPECT_EQ(entries[1].label, "x");
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_FALSE(entries[1].checked);
}

// ---------------------------------------------------------------- places

TEST(CataloguePlaces, ViewsWithCovers) {
  w::PlaceView a;
  a.ID = 4;
  a.Frame = {1, 2, 30, 40};
  a.Clip = {1, 2, 30, 20};
  a.Covers = {{5, 6, 7, 8}, {9, 10, 11, 12}};
  w::PlaceView b;
  b.ID = 6;
  b.Frame = {0, 0, 1, 1};
  b.Clip = {0, 0, 1, 1};
  B got = w::EncodePlaces(std::vector<w::PlaceView>{a, b});

  // Per view: ID, frame, clip, cover count, covers; no count in front.
  w::Writer want;
  auto box = [&](double x, double y, double wd, double ht) {
    for (double v : {x, y, wd, ht}) want.Float(v);
  };
  want.Int(4);
  box(1, 2, 30, 40);
  box(1, 2, 30, 20);
  want.Int(2);
  box(5, 6, 7, 8);
  box(9, 10, 11, 12);
  want.Int(6);
  box(0, 0, 1, 1);
  box(0, 0, 1, 1);
  want.Int(0);
  EXPECT_EQ(got, want.Buf);
  EXPECT_EQ(got.size(), 2 * (1 + 64 + 1) + 64u);

  auto views = h::decodePlaces(got);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].id, 4);
  EXPECT_EQ(views[0].frame.height, 40);
  EXPECT_EQ(views[0].clip.height, 20);
  ASSERT_EQ(views[0].covers.size(), 2u);
  EXPECT_EQ(views[0].covers[1].x, 9);
  EXPECT_EQ(views[0].covers[1].height, 12);
  EXPECT_EQ(views[1].id, 6);
  EXPECT_TRUE(views[1].covers.empty());

  EXPECT_TRUE(w::EncodePlaces({}).empty());
  EXPECT_TRUE(h::decodePlaces({}).empty());
}

TEST(CataloguePlaces, HostTrustsNoCount) {
  // A cover count far beyond the bytes: reading stops at the end instead of
  // making billions of covers.
  w::Writer wr;
  wr.Int(1);
  for (int i = 0; i < 8; ++i) wr.Float(1);
  wr.Int(int64_t{1} << 40);
  wr.Float(3);
  auto views = h::decodePlaces(wr.Buf);
  ASSERT_EQ(views.size(), 1u);
  ASSERT_EQ(views[0].covers.size(), 1u);
  EXPECT_EQ(views[0].covers[0].x, 3);
  EXPECT_EQ(views[0].covers[0].y, 0);

  wr.Reset();
  wr.Int(2);
  for (int i = 0; i < 8; ++i) wr.Float(1);
  wr.Int(-3);  // a negative count is no covers
  views = h::decodePlaces(wr.Buf);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(views[0].covers.empty());

  wr.Reset();
  wr.Int(2);
  wr.Float(5);
  B cut(wr.Buf.begin(), wr.Buf.begin() + 5);
  views = h::decodePlaces(cut);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].id, 2);
  EXPECT_EQ(views[0].frame.x, 0) << "a float cut short reads as zero";
}

// ---------------------------------------------------------------- accessibility

TEST(CatalogueAccessibility, RangedValueText) {
  struct Case {
    int64_t role;
    std::string value;
    double min, now, max;
    std::string want;
  } cases[] = {
      {7, "", 0, 5, 10, "50%"},
      {8, "", 0, 1, 3, "33%"},
      {34, "", 0, 1, 200, "1%"},  // 0.5 rounds away from zero
      {35, "", 10, 20, 20, "100%"},
      {7, "", -10, -11, 90, "-1%"},
      {8, "", 0, -0.001, 100, "0%"},                  // not "-0%"
      {35, "", 0, 1e17, 1, "10000000000000000000%"},  // beyond a 64-bit integer
      {7, "", 0, 0, 0, ""},                           // no range
      {8, "", 5, 1, 2, ""},                           // min above max
      {34, "loud", 0, 5, 10, "loud"},
      {1, "", 0, 5, 10, ""},  // not a ranged role
      {9, "", 0, 5, 10, ""},
      {7, "", 0, std::nan(""), 10, ""},
      {7, "", 0, std::numeric_limits<double>::infinity(), 10, ""},
  };
  for (const Case& c : cases) {
    w::AccessNode n;
    n.Role = c.role;
    n.Value = c.value;
    n.Min = c.min;
    n.Now = c.now;
    n.Max = c.max;
    EXPECT_EQ(w::AccessValueText(n), c.want) << "role " << c.role << " now " << c.now;
  }
}

TEST(CatalogueAccessibility, NodesThroughBothHalves) {
  w::AccessNode slider;
  slider.ID = 3;
  slider.Parent = 1;
  slider.Role = 7;
  slider.Label = "Volume";
  slider.Description = "d";
  slider.Bounds = {1, 2, 3, 4};
  slider.State = 2;
  slider.Actions = 12;
  slider.Level = -1;
  slider.Min = 0;
  slider.Now = 3;
  slider.Max = 4;
  w::AccessNode root;
  root.ID = 1;
  root.Role = 0;
  root.Label = "Root";
  root.Value = "v";
  B got = w::EncodeAccessNodes(std::vector<w::AccessNode>{root, slider});

  w::Writer want;
  want.Int(1);
  want.Int(0);
  want.Int(0);
  want.String("Root");
  want.String("v");
  want.String("");
  for (int i = 0; i < 4; ++i) want.Float(0);
  want.Int(0);
  want.Int(0);
  want.Int(0);
  want.Int(3);
  want.Int(1);
  want.Int(7);
  want.String("Volume");
  want.String("75%");
  want.String("d");
  for (double v : {1.0, 2.0, 3.0, 4.0}) want.Float(v);
  want.Int(2);
  want.Int(12);
  want.Int(-1);
  EXPECT_EQ(got, want.Buf);

  auto nodes = h::decodeAccessibilityNodes(got);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].label, "Root");
  EXPECT_EQ(nodes[0].value, "v");
  EXPECT_EQ(nodes[1].id, 3);
  EXPECT_EQ(nodes[1].parent, 1);
  EXPECT_EQ(nodes[1].role, 7);
  EXPECT_EQ(nodes[1].value, "75%");
  EXPECT_EQ(nodes[1].description, "d");
  EXPECT_EQ(nodes[1].bounds.width, 3);
  EXPECT_EQ(nodes[1].state, 2);
  EXPECT_EQ(nodes[1].actions, 12);
  EXPECT_EQ(nodes[1].level, -1);

  // No tree yet: empty bytes, no nodes.
  EXPECT_TRUE(w::EncodeAccessNodes({}).empty());
  EXPECT_TRUE(h::decodeAccessibilityNodes({}).empty());

  // A node cut inside its bounds keeps what was complete.
  B cut(got.begin(), got.begin() + 10);  // up to the value
  nodes = h::decodeAccessibilityNodes(cut);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].label, "Root");
  EXPECT_EQ(nodes[0].value, "v");
  EXPECT_EQ(nodes[0].bounds.x, 0);
}

}  // namespace

namespace {

// ------------------------------------------------- memory the host decoders hold

// Bytes a decoded list holds in its own storage (every string here is empty,
// so that is all of it).
template <class T>
size_t held(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

TEST(CatalogueHostDecoders, ListsHoldAFewBytesPerInputByte) {
  // 129 entries of the smallest encoding each: a list that grew by doubling
  // would hold room for 256.
  const B menu(129 * 4, 0), nodes(129 * 41, 0), places(129 * 66, 0);
  EXPECT_EQ(h::decodeMenu(menu).size(), 129u);
  EXPECT_LE(held(h::decodeMenu(menu)), 13 * menu.size());
  EXPECT_EQ(h::decodeAccessibilityNodes(nodes).size(), 129u);
  EXPECT_LE(held(h::decodeAccessibilityNodes(nodes)), 5 * nodes.size());
  EXPECT_EQ(h::decodePlaces(places).size(), 129u);
  EXPECT_LE(held(h::decodePlaces(places)), 2 * places.size());

  // One byte is one cut-off entry, never more.
  for (const B& tiny : {B{0}, B{0x7F}}) {
    EXPECT_EQ(h::decodeMenu(tiny).capacity(), 1u);
    EXPECT_EQ(h::decodeAccessibilityNodes(tiny).capacity(), 1u);
    EXPECT_EQ(h::decodePlaces(tiny).capacity(), 1u);
  }

  // A view that claims 2^62 covers and carries 129 of them.
  B claim{0x00};
  claim.insert(claim.end(), 64, 0);
  claim.insert(claim.end(), {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  claim.insert(claim.end(), 129 * 32, 0);
  auto views = h::decodePlaces(claim);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].covers.size(), 129u);
  EXPECT_LE(held(views[0].covers), 2 * claim.size());
}

}  // namespace
