// The accessibility tree of a core-drawn surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

// Accessibility enumerations. The words are what pages and platforms use.
enum class AccessPopup : uint8_t {
  None = 0,
  Menu = 1,
  Listbox = 2,
  Tree = 3,
  Grid = 4,
  Dialog = 5
};
enum class AccessCurrent : uint8_t {
  None = 0,
  True = 1,
  Page = 2,
  Step = 3,
  Location = 4,
  Date = 5,
  Time = 6,
};
enum class AccessAutoComplete : uint8_t { None = 0, Inline = 1, List = 2, Both = 3 };

// The word of a value; empty for none and for numbers without one.
std::string String(AccessPopup v);
std::string String(AccessCurrent v);
std::string String(AccessAutoComplete v);

// A role number with the properties platforms derive from it.
struct AccessRole {
  uint8_t Value = 0;

  bool Tabular() const;
  bool Ranged() const;
  // "polite", "assertive", or empty for no live region.
  std::string Live() const;
  bool Atomic() const;
  friend bool operator==(const AccessRole&, const AccessRole&) = default;
};

struct AccessTextRun {
  int Start = 0;
  int End = 0;
  std::string Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  std::array<uint8_t, 4> Color{};
  std::array<uint8_t, 4> Background{};
  std::string Link;
  int Heading = 0;
};

struct AccessLineBox {
  int Line = 0;
  int Count = 0;
  RectF Bounds;
};

struct AccessNode {
  uint64_t ID = 0;
  int Parent = 0;
  AccessRole Role;
  std::string Label;
  std::string Value;
  RectF Bounds;
  uint32_t States = 0;
  double Min = 0;
  double Max = 0;
  double Now = 0;
  double Step = 0;
  int SelStart = 0;
  int SelEnd = 0;
  std::string Placeholder;
  std::string Description;
  std::string KeyShortcuts;
  int Level = 0;
  AccessCurrent Current = AccessCurrent::None;
  AccessAutoComplete AutoComplete = AccessAutoComplete::None;
  int PosInSet = 0;
  int SetSize = 0;
  int RowCount = 0;
  int ColCount = 0;
  int RowIndex = 0;
  int ColIndex = 0;
  int RowSpan = 0;
  int ColSpan = 0;
  uint8_t Actions = 0;  // a set of AccessActionKind bits
  std::string RoleDescription;
  std::vector<uint64_t> Controls;
  std::vector<uint64_t> DescribedBy;
  std::vector<uint64_t> ErrorMessage;
  AccessPopup HasPopup = AccessPopup::None;
  std::shared_ptr<platform::WebView> WebView;
  std::vector<AccessTextRun> TextRuns;
  std::vector<AccessLineBox> LineBoxes;
};

struct AccessTree {
  std::vector<AccessNode> Nodes;
  uint64_t Focus = 0;
  std::vector<std::string> Announcements;
  std::vector<std::string> Alerts;
  std::string Selected;
};

}  // namespace kivo::platform
