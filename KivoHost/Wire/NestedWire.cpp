#include "KivoHost/Wire/NestedWire.h"

#include <algorithm>

#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost {

namespace {

WireBox readBox(WireReader& r) {
  WireBox b;
  b.x = r.float64();
  b.y = r.float64();
  b.width = r.float64();
  b.height = r.float64();
  return b;
}

}  // namespace

// Every loop below stops at the end of the bytes: each entry starts with a
// uvarint, which consumes at least one byte while any are left.
//
// An entry that is not the last one takes at least its smallest encoding
// (one byte per int, bool and empty string, eight per float), so the lists
// are sized from the bytes once: a decoded list never holds more than a few
// bytes of memory per input byte, however the input lies about itself.
namespace {
constexpr size_t kBoxBytes = 4 * 8;
constexpr size_t kPlaceMin = 1 + 2 * kBoxBytes + 1;  // id, frame, clip, cover count
constexpr size_t kNodeMin = 3 + 3 + kBoxBytes + 3;   // three ints, three strings, box, three ints
constexpr size_t kMenuEntryMin = 1 + 1 + 1 + 1;      // id, label, enabled, checked

size_t entriesAtMost(size_t bytes, size_t smallest) {
  return bytes == 0 ? 0 : bytes / smallest + 1;
}
}  // namespace

std::vector<PlacedView> decodePlaces(std::span<const uint8_t> places) {
  WireReader r(places);
  std::vector<PlacedView> out;
  out.reserve(entriesAtMost(places.size(), kPlaceMin));
  while (r.remaining() > 0) {
    PlacedView v;
    v.id = r.int64();
    v.frame = readBox(r);
    v.clip = readBox(r);
    int64_t n = r.int64();
    // The count is untrusted: covers are read only while bytes are left.
    if (n > 0) {
      v.covers.reserve(std::min(static_cast<size_t>(n), entriesAtMost(r.remaining(), kBoxBytes)));
    }
    for (int64_t i = 0; i < n && r.remaining() > 0; ++i) v.covers.push_back(readBox(r));
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<AccessibilityNode> decodeAccessibilityNodes(std::span<const uint8_t> nodes) {
  WireReader r(nodes);
  std::vector<AccessibilityNode> out;
  out.reserve(entriesAtMost(nodes.size(), kNodeMin));
  while (r.remaining() > 0) {
    AccessibilityNode n;
    n.id = r.int64();
    n.parent = r.int64();
    n.role = r.int64();
    n.label = r.string();
    n.value = r.string();
    n.description = r.string();
    n.bounds = readBox(r);
    n.state = r.int64();
    n.actions = r.int64();
    n.level = r.int64();
    out.push_back(std::move(n));
  }
  return out;
}

std::vector<MenuEntry> decodeMenu(std::span<const uint8_t> items) {
  WireReader r(items);
  std::vector<MenuEntry> out;
  out.reserve(entriesAtMost(items.size(), kMenuEntryMin));
  while (r.remaining() > 0) {
    MenuEntry e;
    e.id = r.int64();
    e.label = r.string();
    e.enabled = r.boolean();
    e.checked = r.boolean();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace KivoHost
