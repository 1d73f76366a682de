#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kivo/internal/platform/records.h"

namespace kivo::platform {

// Readable failures for the rectangles compared below.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.X << ", " << r.Y << ", " << r.Width << ", " << r.Height << "}";
}
void PrintTo(const FlyoutPlacement& p, std::ostream* os) {
  PrintTo(p.Bounds, os);
  *os << (p.FlippedX ? " flipped x" : "") << (p.FlippedY ? " flipped y" : "");
}

namespace {

TEST(FlyoutGravities, EverySide) {
  struct Case {
    uint8_t side, align;
    FlyoutGravities want;
  } cases[] = {
      {Flyout::Below, Flyout::AlignStart, {{-1, +1}, {-1, -1}, 0, +6}},
      {Flyout::Below, Flyout::AlignCenter, {{0, +1}, {0, -1}, 0, +6}},
      {Flyout::Above, Flyout::AlignEnd, {{+1, -1}, {+1, +1}, 0, -6}},
      {Flyout::Right, Flyout::AlignCenter, {{+1, 0}, {-1, 0}, +6, 0}},
      {Flyout::Left, Flyout::AlignStart, {{-1, -1}, {+1, -1}, -6, 0}},
  };
  for (const auto& c : cases) {
    Flyout f;
    f.Side = c.side;
    f.Align = c.align;
    f.Gap = 6;
    EXPECT_EQ(f.Gravities(), c.want) << "side " << int(c.side) << " align " << int(c.align);
  }
}

TEST(FlyoutPlace, FlipsAndPushesInside) {
  const Rect area{0, 0, 1000, 800};
  struct Case {
    const char* name;
    uint8_t side, align;
    int gap;
    Rect anchor;
    Size size;
    FlyoutPlacement want;
  } cases[] = {
      {"below fits",
       Flyout::Below,
       Flyout::AlignCenter,
       8,
       {500, 100, 101, 40},
       {201, 300},
       {{450, 148, 201, 300}, false, false}},
      {"near the bottom: flipped above the anchor",
       Flyout::Below,
       Flyout::AlignCenter,
       8,
       {500, 700, 101, 40},
       {201, 300},
       {{450, 392, 201, 300}, false, true}},
      {"fits neither way: stays below, pushed up inside",
       Flyout::Below,
       Flyout::AlignCenter,
       8,
       {500, 700, 101, 40},
       {201, 750},
       {{450, 50, 201, 750}, false, false}},
      {"taller than the area: starts at its top and is cut",
       Flyout::Below,
       Flyout::AlignCenter,
       8,
       {500, 700, 101, 40},
       {201, 900},
       {{450, 0, 201, 800}, false, false}},
      {"centred on an anchor at the right edge: pushed left, not flipped",
       Flyout::Below,
       Flyout::AlignCenter,
       8,
       {950, 100, 40, 20},
       {200, 100},
       {{800, 128, 200, 100}, false, false}},
      {"to the right near the right edge: flipped to the left",
       Flyout::Right,
       Flyout::AlignStart,
       4,
       {900, 100, 50, 30},
       {200, 100},
       {{696, 100, 200, 100}, true, false}},
      {"above at the top: flipped below",
       Flyout::Above,
       Flyout::AlignEnd,
       5,
       {300, 20, 80, 30},
       {120, 200},
       {{260, 55, 120, 200}, false, true}},
  };
  for (const auto& c : cases) {
    Flyout f;
    f.Side = c.side;
    f.Align = c.align;
    f.Gap = c.gap;
    EXPECT_EQ(f.Place(c.anchor, c.size, area), c.want) << c.name;
  }
}

TEST(FlyoutPlace, AreaNotAtTheOriginAndSizeAtLeastOne) {
  Flyout f;  // below, aligned at the start
  const Rect area{100, 200, 300, 200};
  // An anchor left of the area: pushed right to the area's start.
  EXPECT_EQ(f.Place({20, 250, 10, 10}, {50, 40}, area), (FlyoutPlacement{{100, 260, 50, 40}}));
  // A zero-sized pop-over keeps a size of 1.
  EXPECT_EQ(f.Place({150, 250, 10, 10}, {0, 0}, area).Bounds, (Rect{150, 260, 1, 1}));
}

// Coordinates near the ends of int: the sums and products of the placement
// must not overflow (they are computed wider), so the answers stay those of
// the same geometry anywhere else.
TEST(FlyoutPlace, CoordinatesAtTheEndsOfInt) {
  constexpr int top = std::numeric_limits<int>::max();
  Flyout f;
  f.Side = Flyout::Below;
  f.Gap = 8;
  const Rect area{top - 1000, top - 1000, 1000, 1000};
  // Below the anchor would end past the largest int: flipped above.
  EXPECT_EQ(f.Place({top - 500, top - 50, 40, 20}, {100, 200}, area),
            (FlyoutPlacement{{top - 500, top - 258, 100, 200}, false, true}));
  // Fits neither way: pushed back inside, against the area's end.
  EXPECT_EQ(f.Place({top - 500, top - 50, 40, 20}, {100, 990}, area),
            (FlyoutPlacement{{top - 500, top - 990, 100, 990}, false, false}));
}

TEST(WorkAreaFor, OverlapTiesAndNearestDisplay) {
  const Display a{1, "A", {0, 0, 1000, 800}, {0, 25, 1000, 775}, 2, 0, true, true};
  const Display b{2, "B", {1000, 0, 1000, 800}, {1000, 25, 1000, 775}, 1, 0, false, false};
  const std::vector<Display> both{a, b};
  struct Case {
    const char* name;
    Rect r;
    Rect want;
  } cases[] = {
      {"inside one display", {100, 100, 200, 200}, a.WorkArea},
      {"more on the second display", {950, 100, 200, 100}, b.WorkArea},
      {"equal overlap: the first", {900, 100, 200, 100}, a.WorkArea},
      {"only in the menu-bar strip of a: nearest bounds", {1500, 0, 10, 20}, b.WorkArea},
      {"touching an edge is no overlap: nearest by centre", {-50, 100, 50, 100}, a.WorkArea},
      {"far below the second display", {1500, 2000, 10, 10}, b.WorkArea},
      {"centre equally near both: the first", {990, 2000, 20, 10}, a.WorkArea},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkAreaFor(c.r, both), c.want) << c.name;
  EXPECT_EQ(WorkAreaFor({1500, 2000, 10, 10}, {b, a}), b.WorkArea);
  EXPECT_EQ(WorkAreaFor({900, 100, 200, 100}, {b, a}), b.WorkArea);
  EXPECT_EQ(WorkAreaFor({1, 2, 3, 4}, {}), Rect{});

  // Distances beyond 2^32 points: the far display is not taken for near.
  constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  const Display far{3, "far", {hi - 1, 0, 1, 1}, {hi - 1, 0, 1, 1}, 1, 0, false, false};
  const Display near{4, "near", {0, 0, 1, 1}, {0, 0, 1, 1}, 1, 0, false, false};
  EXPECT_EQ(WorkAreaFor({lo, 0, 0, 0}, {far, near}), near.WorkArea);
}

TEST(RectF, ContainsIncludesOnlyTheLeftAndTopEdges) {
  const RectF r{10, 20, 30, 40};
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_TRUE(r.Contains(39.999, 59.999));
  EXPECT_FALSE(r.Contains(40, 30));
  EXPECT_FALSE(r.Contains(20, 60));
  EXPECT_FALSE(r.Contains(9.999, 30));
  EXPECT_FALSE((RectF{0, 0, 0, 0}.Contains(0, 0)));
}

TEST(InsideCorners, ZeroRadiiAlwaysInside) {
  const std::array<double, 4> none{};
  for (auto [x, y] : std::vector<std::pair<double, double>>{
           {0, 0}, {100, 50}, {-5, -5}, {105, 60}, {0, 50}, {100, 0}}) {
    EXPECT_TRUE(InsideCorners(100, 50, x, y, none)) << x << "," << y;
  }
}

TEST(InsideCorners, EachCornerCutsItsOwnCircle) {
  struct Case {
    std::array<double, 4> radii;
    double x, y;
    bool want;
  } cases[] = {
      {{10, 10, 10, 10}, 0, 0, false},
      {{10, 10, 10, 10}, 100, 0, false},
      {{10, 10, 10, 10}, 100, 50, false},
      {{10, 10, 10, 10}, 0, 50, false},
      {{10, 10, 10, 10}, 2, 2, false},    // 11.3 from (10, 10)
      {{10, 10, 10, 10}, 3, 3, true},     // 9.9 from (10, 10)
      {{10, 10, 10, 10}, 98, 48, false},  // 11.3 from (90, 40)
      {{10, 10, 10, 10}, 50, 0, true},    // edge middle: beyond no centre on x
      {{10, 10, 10, 10}, 0, 25, true},
      {{10, 0, 0, 0}, 100, 0, true},  // only the top-left corner is round
      {{10, 0, 0, 0}, 1, 1, false},
      {{0, 0, 20, 0}, 99, 49, false},  // bottom-right only
      {{0, 0, 20, 0}, 1, 49, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsideCorners(100, 50, c.x, c.y, c.radii), c.want) << c.x << "," << c.y;
  }
}

TEST(WebViewPlacement, SizeScaleAndPagePoints) {
  WebViewPlacement p;
  p.Frame = {100, 50, 400, 300};
  p.Width = 800;
  p.Height = 600;
  EXPECT_EQ(p.Size(), (PageSize{800, 600}));
  EXPECT_EQ(p.Scale(), (PageSize{0.5, 0.5}));
  EXPECT_EQ(p.ToPage(300, 200), (PagePoint{400, 300}));

  p.Height = 0;  // both must be positive, else the frame's size
  EXPECT_EQ(p.Size(), (PageSize{400, 300}));
  EXPECT_EQ(p.Scale(), (PageSize{1, 1}));
  EXPECT_EQ(p.ToPage(300, 200), (PagePoint{200, 150}));

  p.Frame = {10, 10, 0, 0};  // nothing to scale by
  EXPECT_EQ(p.Scale(), (PageSize{1, 1}));

  EXPECT_FALSE(p.Rounded());
  p.Radii = {0, 0, -1, 0};
  EXPECT_TRUE(p.Rounded());
}

TEST(WebViewPlacement, AtHitTest) {
  WebViewPlacement p;
  p.Frame = {100, 50, 400, 300};
  p.Clip = {100, 50, 400, 300};
  p.Width = 800;
  p.Height = 600;
  p.Covers = {{200, 100, 50, 50}};
  struct Case {
    const char* name;
    double x, y;
    bool want;
  } square[] = {
      {"top-left edge of the clip", 100, 50, true},
      {"just inside the bottom-right", 499.9, 349.9, true},
      {"right edge of the clip", 500, 100, false},
      {"bottom edge of the clip", 200, 350, false},
      {"left of the clip", 99.9, 100, false},
      {"inside a cover", 210, 110, false},
      {"on a cover's right edge", 250, 110, true},
  };
  for (const auto& c : square) EXPECT_EQ(p.At(c.x, c.y), c.want) << c.name;

  // Radii are in page units: 20 page points are 10 window points here.
  p.Radii = {20, 0, 0, 0};
  struct Case rounded[] = {
      {"inside the clip but cut by the round corner", 100.5, 50.5, false},
      {"on the corner's circle centre", 110, 60, true},
      {"square corner stays square", 499.9, 50.1, true},
      {"a cover still blocks", 210, 110, false},
  };
  for (const auto& c : rounded) EXPECT_EQ(p.At(c.x, c.y), c.want) << c.name;

  // The clip can be smaller than the frame: its own right edge counts.
  p.Radii = {};
  p.Clip = {100, 50, 200, 300};
  EXPECT_TRUE(p.At(299, 60));
  EXPECT_FALSE(p.At(300, 60));
}

}  // namespace
}  // namespace kivo::platform
