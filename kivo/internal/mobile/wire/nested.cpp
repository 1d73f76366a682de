#include "kivo/internal/mobile/wire/nested.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kivo::mobile::wire {

namespace {

void WriteBox(Writer& w, const Box& b) {
  w.Float(b.X);
  w.Float(b.Y);
  w.Float(b.Width);
  w.Float(b.Height);
}

bool Ranged(int64_t role) { return role == 7 || role == 8 || role == 34 || role == 35; }

// The walk of a pop-up menu. Menus are shared objects, so a product can make
// one that holds itself, or one submenu in many places: the walk refuses a
// menu met again inside itself, and counts every item it passes so that a
// much-shared submenu cannot make it run for ever.
struct MenuWalk {
  Writer w;
  std::vector<const MenuDesc*> path;  // the menus being walked, outermost first
  size_t items = 0;
  Error err;

  bool walk(const MenuDesc& menu, const std::string& prefix) {
    if (std::find(path.begin(), path.end(), &menu) != path.end()) {
      err = Error::New("kivo: the menu contains itself");
      return false;
    }
    if (path.size() == kMenuDepthMax) {
      err = Error::New("kivo: the menu is nested more than " + std::to_string(kMenuDepthMax) +
                       " levels deep");
      return false;
    }
    path.push_back(&menu);
    for (const MenuItemDesc& it : menu.Items) {
      if (++items > kMenuItemsMax) {
        err =
            Error::New("kivo: the menu has more than " + std::to_string(kMenuItemsMax) + " items");
        return false;
      }
      if (!it.Visible) continue;
      if (it.Submenu) {
        if (!walk(*it.Submenu, prefix + it.Label + std::string(kSubmenuJoin))) return false;
        continue;
      }
      if (it.Separator) {
        w.Int(0);
        w.String("");
        w.Bool(false);
        w.Bool(false);
        continue;
      }
      w.Int(it.ID);
      w.String(prefix + it.Label);
      w.Bool(it.Enabled);
      w.Bool(it.Checked);
    }
    path.pop_back();
    return true;
  }
};

}  // namespace

ByteVec EncodePlaces(std::span<const PlaceView> views) {
  Writer w;
  for (const PlaceView& v : views) {
    w.Int(v.ID);
    WriteBox(w, v.Frame);
    WriteBox(w, v.Clip);
    w.Int(static_cast<int64_t>(v.Covers.size()));
    for (const Box& c : v.Covers) WriteBox(w, c);
  }
  return std::move(w.Buf);
}

std::string AccessValueText(const AccessNode& n) {
  if (!Ranged(n.Role) || !n.Value.empty() || !(n.Min < n.Max)) return n.Value;
  double pct = 100.0 * (n.Now - n.Min) / (n.Max - n.Min);
  // A NaN or an unbounded position (a NaN or infinite Now) has no percentage
  // to show.
  if (!std::isfinite(pct)) return n.Value;
  // Printed from the rounded double rather than through a 64-bit integer, so
  // that a position far outside the range still reads right; adding 0 turns
  // a rounded -0 into 0.
  char buf[400];  // the longest finite double printed whole has 309 digits
  std::snprintf(buf, sizeof buf, "%.0f%%", std::round(pct) + 0.0);
  return buf;
}

ByteVec EncodeAccessNodes(std::span<const AccessNode> nodes) {
  Writer w;
  for (const AccessNode& n : nodes) {
    w.Int(n.ID);
    w.Int(n.Parent);
    w.Int(n.Role);
    w.String(n.Label);
    w.String(AccessValueText(n));
    w.String(n.Description);
    WriteBox(w, n.Bounds);
    w.Int(n.State);
    w.Int(n.Actions);
    w.Int(n.Level);
  }
  return std::move(w.Buf);
}

Result<ByteVec> EncodeMenu(const MenuDesc& menu) {
  MenuWalk walk;
  if (!walk.walk(menu, "")) return walk.err;
  return std::move(walk.w.Buf);
}

}  // namespace kivo::mobile::wire
