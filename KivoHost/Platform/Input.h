// The platform's raw input as a view receives it (touches, key presses), and
// the system parties that listen to a text view and to accessibility: the
// input delegate and the accessibility notices. The headless model records
// what they are told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

class PointerInteraction;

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

// A view that takes the platform's raw input: the platform finds it above
// the view under the pointer and plays touches, hovering, scrolling, key
// presses and the text-input system's edits to it.
class InputResponder {
 public:
  virtual ~InputResponder() = default;
  // `changed` are the touches of this phase, `current` all live ones.
  virtual void touches(TouchPhase phase, const std::vector<Touch>& changed,
                       const std::vector<Touch>& current, double now) = 0;
  // A pointer over the view without a button down; running false: it left.
  virtual void hovered(Point p, bool running, double now) = 0;
  // A scroll gesture: begins, then reports its total translation so far.
  virtual void wheelBegan() = 0;
  virtual void wheeled(Point translation, Point location) = 0;
  // Returns true when the press goes on to the next responder.
  virtual bool press(const Press& p, bool down) = 0;
  // Whether the last press was taken by the view's owner (so the text-input
  // system leaves it alone).
  virtual bool pressTaken() const = 0;
  // The text-input system: only while the view takes text.
  virtual bool takesText() const = 0;
  virtual void insertText(const std::string& s) = 0;
  virtual void deleteBackward() = 0;
  virtual void setMarkedText(const std::string& s, int64_t location, int64_t length) = 0;
  virtual void unmarkText() = 0;
  // The view's pointer interaction, when it shapes the pointer.
  virtual PointerInteraction* pointerInteraction() { return nullptr; }
  // The standard edit actions ("cut", "copy", "paste", "selectAll") the
  // view's edit menu offers, and the user's choice of one.
  virtual bool canPerformEditAction(const std::string&) const { return false; }
  virtual void performEditAction(const std::string&) {}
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
  static void post(AccessibilityNotice n) {
    if (observer()) observer()(n);
    posted().push_back(std::move(n));
  }
  // The platform's assistive technologies, told of every notice.
  static std::function<void(const AccessibilityNotice&)>& observer() {
    static std::function<void(const AccessibilityNotice&)> o;
    return o;
  }
};

}  // namespace KivoHost
