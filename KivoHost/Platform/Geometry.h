// Plain geometry and colour values of the host's platform layer, in points.
#pragma once

#include <cstdint>

namespace KivoHost {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  Size size() const { return {width, height}; }
  bool empty() const { return width <= 0 || height <= 0; }
  Rect offset(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;

  EdgeInsets operator+(const EdgeInsets& o) const {
    return {top + o.top, left + o.left, bottom + o.bottom, right + o.right};
  }
  bool operator==(const EdgeInsets&) const = default;
};

// A colour with channels from 0 to 1, as the platform's colour objects hold it.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;

  // The bridge's 0xRRGGBBAA form, red in the most significant byte.
  static Color FromRGBA(int64_t rgba) {
    auto ch = [&](int shift) { return static_cast<double>((rgba >> shift) & 0xFF) / 255.0; };
    return {ch(24), ch(16), ch(8), ch(0)};
  }
  bool operator==(const Color&) const = default;
};

}  // namespace KivoHost
