// Points, sizes, rectangles and colours of the seam, the displays, the
// placement of anchored pop-overs and of web views inside core-drawn windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kivo/internal/platform/types.h"

namespace kivo::platform {

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// In points.
struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectF {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  // Left and top edges belong to the rectangle, right and bottom do not, so
  // adjacent rectangles never both claim a point.
  bool Contains(double x, double y) const;
  friend bool operator==(const RectF&, const RectF&) = default;
};

struct Insets {
  double Top = 0;
  double Left = 0;
  double Bottom = 0;
  double Right = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// Each axis is -1, 0 or +1.
struct Gravity {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Gravity&, const Gravity&) = default;
};

struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Display {
  int64_t ID = 0;
  std::string Label;
  Rect Bounds;
  Rect WorkArea;
  double ScaleFactor = 0;
  int Rotation = 0;
  bool Internal = false;
  bool Primary = false;
  friend bool operator==(const Display&, const Display&) = default;
};

// The work area of the display that overlaps r the most (the first on ties);
// with no overlap, that of the display whose bounds lie nearest to r's
// centre; an empty Rect for no displays.
Rect WorkAreaFor(const Rect& r, const std::vector<Display>& displays);

// The two gravities of a flyout and the offset between anchor and pop-over.
struct FlyoutGravities {
  Gravity Anchor;
  Gravity Popover;
  int OffsetX = 0;
  int OffsetY = 0;
  friend bool operator==(const FlyoutGravities&, const FlyoutGravities&) = default;
};

struct FlyoutPlacement {
  Rect Bounds;
  bool FlippedX = false;
  bool FlippedY = false;
  friend bool operator==(const FlyoutPlacement&, const FlyoutPlacement&) = default;
};

struct Flyout {
  // Sides of the anchor.
  static constexpr uint8_t Below = 0, Above = 1, Right = 2, Left = 3;
  // Alignment along the side.
  static constexpr uint8_t AlignStart = 0, AlignCenter = 1, AlignEnd = 2;

  Rect Anchor;
  std::shared_ptr<platform::Tray> Tray;  // the tray icon it hangs from, or none
  uint8_t Side = 0;
  uint8_t Align = 0;
  int Gap = 0;
  bool Focusable = false;
  bool Popover = false;
  int Radius = 0;

  FlyoutGravities Gravities() const;
  // Places a pop-over of size next to anchor inside area, flipping to the
  // other side when only that side fits, then pushing it inside area.
  FlyoutPlacement Place(const Rect& anchor, const Size& size, const Rect& area) const;
};

// The start of a pop-over of length `length` along one axis (see
// Flyout::Place); flipped tells whether the mirrored position was used.
int flipPosition(int areaStart, int areaLength, int anchorStart, int anchorLength, int length,
                 int anchorGravity, int popGravity, int gap, bool* flipped);

// Whether a page point lies inside the rounded corners of a width x height
// page; radii are top-left, top-right, bottom-right, bottom-left.
bool InsideCorners(double width, double height, double x, double y,
                   const std::array<double, 4>& radii);

struct PageSize {
  double Width = 0;
  double Height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

struct PagePoint {
  double X = 0;
  double Y = 0;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

struct WebViewPlacement {
  std::shared_ptr<platform::WebView> WebView;
  RectF Frame;       // in window points
  RectF Clip;        // the visible part, in window points
  double Width = 0;  // the page's layout size; <= 0: the frame size
  double Height = 0;
  std::array<double, 4> Radii{};  // top-left, top-right, bottom-right, bottom-left
  double Opacity = 0;
  std::vector<RectF> Covers;  // drawn over the view: input does not reach it

  PageSize Size() const;
  // Frame size over page size, per axis; (1, 1) when the page size is not
  // positive.
  PageSize Scale() const;
  PagePoint ToPage(double x, double y) const;
  bool Rounded() const;
  // Hit test in window points.
  bool At(double x, double y) const;
};

}  // namespace kivo::platform
