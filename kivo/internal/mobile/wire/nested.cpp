#include "kivo/internal/mobile/wire/nested.h"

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

void WriteMenu(Writer& w, const MenuDesc& menu, const std::string& prefix, int depth) {
  // A menu that contains itself would recurse without end; no real menu is
  // this deep.
  if (depth > 64) return;
  for (const MenuItemDesc& it : menu.Items) {
    if (!it.Visible) continue;
    if (it.Submenu) {
      WriteMenu(w, *it.Submenu, prefix + it.Label + std::string(kSubmenuJoin), depth + 1);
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
}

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

ByteVec EncodeMenu(const MenuDesc& menu) {
  Writer w;
  WriteMenu(w, menu, "", 0);
  return std::move(w.Buf);
}

}  // namespace kivo::mobile::wire
