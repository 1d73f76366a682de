// The pointer interaction of a view: the system asks its delegate for the
// region under the pointer and the shape to show there, and asks again only
// when the pointer leaves that region or the interaction is invalidated.
#pragma once

#include <optional>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

struct PointerRegion {
  Rect rect;
};

struct PointerShape {
  enum Kind { System, Hidden, VerticalBeam, RoundedRect } kind = System;
  double length = 0;  // VerticalBeam
  Rect rect;          // RoundedRect, relative to the pointer's position
  double cornerRadius = 0;
  bool operator==(const PointerShape&) const = default;
};

class PointerInteractionDelegate {
 public:
  virtual ~PointerInteractionDelegate() = default;
  virtual PointerRegion regionForPointer(Point location) = 0;
  virtual PointerShape styleForRegion(const PointerRegion& region) = 0;
};

class PointerInteraction {
 public:
  explicit PointerInteraction(PointerInteractionDelegate* delegate) : delegate_(delegate) {}

  // The current region is forgotten: the next pointer movement asks again.
  void invalidate() { region_.reset(); }

  // Played by the platform: the pointer is at `location` over the view.
  // Returns the shape shown there.
  const PointerShape& pointerMoved(Point location) {
    if (!region_ || !inside(region_->rect, location)) {
      region_ = delegate_->regionForPointer(location);
      shape_ = delegate_->styleForRegion(*region_);
      asked_++;
    }
    return shape_;
  }
  // The pointer left the view.
  void pointerExited() { region_.reset(); }

  const PointerShape& shape() const { return shape_; }
  const std::optional<PointerRegion>& region() const { return region_; }
  int asked() const { return asked_; }  // how often the delegate was asked

 private:
  static bool inside(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
  }
  PointerInteractionDelegate* delegate_;
  std::optional<PointerRegion> region_;
  PointerShape shape_;
  int asked_ = 0;
};

}  // namespace KivoHost
