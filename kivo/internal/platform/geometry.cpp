#include <algorithm>
#include <cstdint>
#include <limits>

#include "kivo/internal/platform/geometry.h"

namespace kivo::platform {

bool RectF::Contains(double x, double y) const {
  return X <= x && x < X + W && Y <= y && y < Y + H;
}

FlyoutGravities Flyout::Gravities() const {
  const int a = static_cast<int>(Align) - 1;
  switch (Side) {
    case Above:
      return {{a, -1}, {a, +1}, 0, -Gap};
    case Right:
      return {{+1, a}, {-1, a}, +Gap, 0};
    case Left:
      return {{-1, a}, {+1, a}, -Gap, 0};
    default:  // Below
      return {{a, +1}, {a, -1}, 0, +Gap};
  }
}

namespace {

// Placement sums and products are taken in 64 bits: coordinates near the
// ends of int must neither overflow nor wrap into a "fit".
int toInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int flipPosition(int areaStart, int areaLength, int anchorStart, int anchorLength, int length,
                 int anchorGravity, int popGravity, int gap, bool* flipped) {
  *flipped = false;
  const int64_t start = areaStart, end = start + areaLength, len = length;
  const int64_t pos = int64_t{gap} + anchorStart + int64_t{anchorLength} * (anchorGravity + 1) / 2 -
                      len * (popGravity + 1) / 2;
  if (pos >= start && pos + len <= end) return toInt(pos);
  const int64_t mirrored = int64_t{anchorStart} + (1 - int64_t{anchorGravity}) * anchorLength / 2 -
                           gap - (1 - int64_t{popGravity}) * len / 2;
  if (mirrored >= start && mirrored + len <= end) {
    *flipped = true;
    return toInt(mirrored);
  }
  return toInt(pos);
}

namespace {

// Pushes [*start, *start + *length) inside [areaStart, areaStart + areaLength),
// cutting the length to what remains; never shorter than 1.
void pushInside(int areaStart, int areaLength, int* start, int* length) {
  const int64_t areaEnd = int64_t{areaStart} + areaLength;
  int64_t s = *start;
  const int64_t len = *length;
  if (s + len > areaEnd) s = areaEnd - len;
  if (s < areaStart) s = areaStart;
  *start = toInt(s);
  *length = toInt(std::max<int64_t>(1, std::min(len, areaEnd - s)));
}

}  // namespace

FlyoutPlacement Flyout::Place(const Rect& anchor, const Size& size, const Rect& area) const {
  const FlyoutGravities g = Gravities();
  FlyoutPlacement out;
  out.Bounds.Width = size.Width;
  out.Bounds.Height = size.Height;
  out.Bounds.X = flipPosition(area.X, area.Width, anchor.X, anchor.Width, size.Width, g.Anchor.X,
                              g.Popover.X, g.OffsetX, &out.FlippedX);
  out.Bounds.Y = flipPosition(area.Y, area.Height, anchor.Y, anchor.Height, size.Height, g.Anchor.Y,
                              g.Popover.Y, g.OffsetY, &out.FlippedY);
  pushInside(area.X, area.Width, &out.Bounds.X, &out.Bounds.Width);
  pushInside(area.Y, area.Height, &out.Bounds.Y, &out.Bounds.Height);
  return out;
}

namespace {

// Length of the overlap of [a, a + al) and [b, b + bl); may be negative.
int64_t overlap(int a, int al, int b, int bl) {
  const int64_t end = std::min<int64_t>(int64_t{a} + al, int64_t{b} + bl);
  const int64_t start = std::max<int64_t>(a, b);
  return end - start;
}

// Distance from p to the interval [start, start + length] along one axis.
int64_t gapTo(int64_t p, int start, int length) {
  if (p < start) return start - p;
  const int64_t end = int64_t{start} + length;
  if (p > end) return p - end;
  return 0;
}

}  // namespace

Rect WorkAreaFor(const Rect& r, const std::vector<Display>& displays) {
  const Display* best = nullptr;
  int64_t bestArea = 0;
  for (const auto& d : displays) {
    const int64_t ox = overlap(r.X, r.Width, d.WorkArea.X, d.WorkArea.Width);
    const int64_t oy = overlap(r.Y, r.Height, d.WorkArea.Y, d.WorkArea.Height);
    if (ox < 1 || oy < 1) continue;
    if (best == nullptr || ox * oy > bestArea) {
      best = &d;
      bestArea = ox * oy;
    }
  }
  if (best != nullptr) return best->WorkArea;

  const int64_t cx = int64_t{r.X} + r.Width / 2;
  const int64_t cy = int64_t{r.Y} + r.Height / 2;
  // Squared in double: an axis distance can pass 2^32, whose square
  // overflows 64 bits. Exact for every real screen distance.
  double bestDist = 0;
  for (const auto& d : displays) {
    const double dx = static_cast<double>(gapTo(cx, d.Bounds.X, d.Bounds.Width));
    const double dy = static_cast<double>(gapTo(cy, d.Bounds.Y, d.Bounds.Height));
    const double dist = dx * dx + dy * dy;
    if (best == nullptr || dist < bestDist) {
      best = &d;
      bestDist = dist;
    }
  }
  return best != nullptr ? best->WorkArea : Rect{};
}

bool InsideCorners(double width, double height, double x, double y,
                   const std::array<double, 4>& radii) {
  static constexpr double factors[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const double r = radii[i];
    if (!(r > 0)) continue;
    const double fx = factors[i][0], fy = factors[i][1];
    const double cx = fx * (width - 2 * r) + r;
    const double cy = fy * (height - 2 * r) + r;
    const bool beyondX = fx == 0 ? x < cx : x > cx;
    const bool beyondY = fy == 0 ? y < cy : y > cy;
    if (!beyondX || !beyondY) continue;
    const double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > r * r) return false;
  }
  return true;
}

PageSize WebViewPlacement::Size() const {
  if (Width > 0 && Height > 0) return {Width, Height};
  return {Frame.W, Frame.H};
}

PageSize WebViewPlacement::Scale() const {
  const PageSize s = Size();
  if (!(s.Width > 0) || !(s.Height > 0)) return {1, 1};
  return {Frame.W / s.Width, Frame.H / s.Height};
}

PagePoint WebViewPlacement::ToPage(double x, double y) const {
  const PageSize s = Scale();
  return {(x - Frame.X) / s.Width, (y - Frame.Y) / s.Height};
}

bool WebViewPlacement::Rounded() const {
  return std::any_of(Radii.begin(), Radii.end(), [](double r) { return r != 0; });
}

bool WebViewPlacement::At(double x, double y) const {
  if (!Clip.Contains(x, y)) return false;
  for (const auto& c : Covers) {
    if (c.Contains(x, y)) return false;
  }
  if (!Rounded()) return true;
  const PageSize s = Size();
  const PagePoint p = ToPage(x, y);
  return InsideCorners(s.Width, s.Height, p.X, p.Y, Radii);
}

}  // namespace kivo::platform
