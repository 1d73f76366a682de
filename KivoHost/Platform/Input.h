// The platform's raw input as a view receives it (touches, key presses), and
// the system parties that listen to a text view and to accessibility: the
// input delegate and the accessibility notices. The headless model records
// what they are told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

enum class TouchType { Direct, Indirect, Pencil, IndirectPointer };
enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct Touch {
  uintptr_t identity = 0;  // the same object for the whole of one touch
  TouchType type = TouchType::Direct;
  Point location;  // in the receiving view
  double force = 0;
  double timestamp = 0;
};

// Modifier flags of a key press.
enum KeyModifier : unsigned {
  ModShift = 1u << 17,
  ModControl = 1u << 18,
  ModAlternate = 1u << 19,
  ModCommand = 1u << 20,
};

struct Key {
  int hidUsage = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  unsigned modifierFlags = 0;
};

struct Press {
  bool hasKey = false;
  Key key;
};

// The system's text-input delegate of a text view: told before and after
// changes the view makes on its own.
struct TextInputDelegate {
  int textWillChange = 0, textDidChange = 0;
  int selectionWillChange = 0, selectionDidChange = 0;
};

// What the view posts to the accessibility system.
struct AccessibilityNotice {
  enum Kind { LayoutChanged, Announcement } kind = LayoutChanged;
  int64_t element = 0;  // the node to focus, 0 for none
  std::string text;
};

class AccessibilityNotices {
 public:
  static std::vector<AccessibilityNotice>& posted();
  static void post(AccessibilityNotice n) { posted().push_back(std::move(n)); }
};

}  // namespace KivoHost
