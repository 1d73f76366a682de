// A window whose content the core draws itself: the drawing layer's handle,
// frames paced by the display link, the platform's input turned into surface
// events (touches, hovering, scrolling, keys, the text-input protocol over a
// local copy of the core's text window), the edit menu, pointer shapes,
// accessibility elements, and the native views embedded in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/Accessibility.h"
#include "KivoHost/Platform/DisplayLink.h"
#include "KivoHost/Platform/DrawingLayer.h"
#include "KivoHost/Platform/EditMenu.h"
#include "KivoHost/Platform/Input.h"
#include "KivoHost/Platform/Magnifier.h"
#include "KivoHost/Platform/Pointer.h"
#include "KivoHost/Platform/TextTokenizer.h"
#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Replies.h"

namespace KivoHost {

enum class KeyboardType { Default, EmailAddress, NumberPad, DecimalPad, PhonePad, URL, WebSearch };
enum class ReturnKeyType { Default, Done, Go, Next, Search, Send };
enum class Autocapitalization { None, Words, Sentences, AllCharacters };
enum class TriState { Default, No, Yes };
enum class ContentType {
  None,
  Username,
  Password,
  NewPassword,
  OneTimeCode,
  EmailAddress,
  Name,
  TelephoneNumber,
  FullStreetAddress,
  PostalCode,
  CreditCardNumber
};

struct TextTraits {
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  Autocapitalization autocapitalizationType = Autocapitalization::Sentences;
  TriState autocorrectionType = TriState::Default;
  TriState spellCheckingType = TriState::Default;
  bool isSecureTextEntry = false;
  ContentType textContentType = ContentType::None;
  bool operator==(const TextTraits&) const = default;
};

struct SelectionRect {
  Rect box;
  bool starts = false, ends = false;
};

struct AccessElement {
  int64_t node = 0;
  int64_t actions = 0;
  Rect box;
  std::string label;
  std::optional<std::string> value;
  std::string hint;
  uint64_t traits = 0;
};

class SurfaceWindow : public HostWindow,
                      public PointerInteractionDelegate,
                      public InputResponder,
                      public AccessibilityContainer,
                      private TokenizedText {
 public:
  struct HeldView {
    std::weak_ptr<HostWindow> window;
    std::shared_ptr<View> clip;  // clips to its bounds; hidden until placed
    Rect box;
    std::vector<Rect> covers;
  };

  explicit SurfaceWindow(int64_t id, double framesPerSecond = 120);
  ~SurfaceWindow() override;

  // The drawing layer, handed to the core by address as the surface's handle.
  int64_t layerHandle() const {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<View*>(layer.get())));
  }

  // --- embedded views
  // Embeds a window: it goes into a new hidden clip view in the underlay.
  void hold(const std::shared_ptr<HostWindow>& w);
  // Lets an embedded window go: its clip view leaves the underlay.
  void release(const HostWindow& w);
  // Positions, clips and shows the held views.
  virtual void placeViews(const PlaceViewsCall& call);
  // Where a touch at `p` (surface coordinates) goes: a view of an embedded
  // window, or this surface; null outside the surface.
  std::shared_ptr<View> hitTest(Point p, double timestamp);

  // --- lifecycle and frames
  void close() override;
  void requestFrame();
  std::unique_ptr<DisplayLink> link;

  // --- input
  void touches(TouchPhase phase, const std::vector<Touch>& changed,
               const std::vector<Touch>& current, double now) override;
  // phase: the recogniser's state; move while it runs, cancel at its end.
  void hovered(Point p, bool running, double now) override;
  void wheelBegan() override { wheelLast = {}; }
  void wheeled(Point translation, Point location) override;
  // Returns true when the press goes on to the base implementation.
  bool press(const Press& p, bool down) override;
  bool pressTaken() const override { return keyTaken; }
  bool takesText() const override { return editing && isFirstResponder; }

  // --- text input
  void setTextInput(const SetTextInputCall& c);
  bool hasText() const { return length > 0; }
  void insertText(const std::string& s) override;
  void deleteBackward() override;
  void replaceRange(int64_t lo, int64_t hi, const std::string& s);
  void setMarkedText(const std::string& s, int64_t location, int64_t len) override;
  void unmarkText() override;
  std::pair<int64_t, int64_t> selectedRange() const;
  void setSelectedRange(int64_t lo, int64_t hi);
  std::optional<std::pair<int64_t, int64_t>> markedRange() const;
  std::string textInRange(int64_t lo, int64_t hi);
  Rect rect(int64_t start, int64_t end);
  Rect caretRect(int64_t at);
  std::vector<SelectionRect> selectionRects(int64_t lo, int64_t hi);
  int64_t closestPosition(Point p);
  int64_t closestPosition(Point p, int64_t lo, int64_t hi);
  std::pair<int64_t, int64_t> characterRangeAt(Point p);
  // Positions moved through the text: none outside 0 ... length.
  std::optional<int64_t> position(int64_t from, int64_t offset) const;
  std::optional<int64_t> position(int64_t from, TextDirection d, int64_t offset);
  static int64_t farthest(int64_t lo, int64_t hi, TextDirection d);
  std::pair<int64_t, int64_t> characterRange(int64_t from, TextDirection d) const;
  // The system's string tokenizer for this view, made on first use.
  TextInputStringTokenizer& tokenizer();
  void resignFirstResponder();
  bool becomeFirstResponder();

  bool isFirstResponder = false;
  int reloads = 0;  // input-view reloads, for the keyboard
  TextInputDelegate inputDelegate;
  TextTraits traits;

  std::u16string text;
  int64_t base = 0, length = 0, selStart = 0, selEnd = 0, markStart = -1, markEnd = -1;
  Rect caret;
  bool editing = false, hasDocument = false;
  int64_t shows = 0, serial = 0;

  // --- edit menu, pointer, magnifier
  // The edit menu: keeps the core's actions (their names), takes the
  // keyboard focus and shows the menu at the point, arrow pointing down.
  void showEditMenu(const std::vector<std::string>& actions, double x, double y);
  bool canPerform(const std::string& action) const;
  void perform(const std::string& action);
  bool canPerformEditAction(const std::string& action) const override { return canPerform(action); }
  void performEditAction(const std::string& action) override { perform(action); }
  std::vector<std::string> menuActions;
  EditMenuInteraction editMenu;
  std::string pointerShape = "default";
  void setCursor(const std::string& name);
  PointerRegion regionForPointer(Point location) override;
  PointerShape styleForRegion(const PointerRegion& region) override;
  PointerInteraction pointer{this};
  PointerInteraction* pointerInteraction() override { return &pointer; }
  void showMagnifier(double x, double y);
  void hideMagnifier();
  std::shared_ptr<TextMagnifierSession> loupe;

  // --- accessibility
  const std::vector<AccessElement>& accessibilityElements();
  bool activate(const AccessElement& e);
  void increment(const AccessElement& e);
  void decrement(const AccessElement& e);
  bool escape();
  void accessibilityChanged(int64_t focus);
  // The elements as the platform's assistive technologies read them.
  std::vector<AccessibilityElementInfo> accessibilityElementInfos() override;
  bool accessibilityActivate(int64_t node) override;
  void accessibilityIncrement(int64_t node) override;
  void accessibilityDecrement(int64_t node) override;
  std::optional<std::vector<AccessElement>> elements;

  const std::shared_ptr<View> underlay;
  const std::shared_ptr<DrawingLayer> layer;
  std::vector<HeldView> held;

 protected:
  void didMoveToWindow() override;
  void layoutSubviews() override;

 private:
  // What the tokenizer reads: the local text window where it holds the
  // position, the core's text and layout otherwise.
  int64_t documentLength() override { return std::max<int64_t>(length, 0); }
  std::pair<int64_t, std::u16string> textAround(int64_t at) override;
  std::optional<std::pair<int64_t, int64_t>> lineAround(int64_t at) override;
  std::optional<int64_t> indexAt(Point p);
  std::unique_ptr<TextInputStringTokenizer> tokenizer_;
  void apply(const std::optional<Bytes>& reply);
  void fill(std::span<const uint8_t> nodes);
  void postChanged(int64_t focus);
  bool asking = false;  // waiting for the core's tree
  std::optional<int64_t> changedMeanwhile;
  std::map<uintptr_t, int64_t> fingers;
  int64_t nextFinger = 1;
  Point wheelLast;
  bool keyTaken = false;
  double pressedAt = -1;
  double refresh;
};

}  // namespace KivoHost
