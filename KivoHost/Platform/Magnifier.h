// The system's text magnifier (the loupe over a text view): a session starts
// at a point of a view, moves with the finger, optionally tracking the
// caret, and ends when invalidated. The platform shows at most what the
// running sessions say; the headless model keeps them for checks.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

class View;

class TextMagnifierSession {
 public:
  static std::shared_ptr<TextMagnifierSession> begin(const std::shared_ptr<View>& view, Point at);
  ~TextMagnifierSession();

  void move(Point to, Rect caretRect, bool trackingCaret);
  // Ends the session; the magnifier leaves the screen. Later moves do nothing.
  void invalidate();

  bool valid() const { return valid_; }
  Point point() const { return point_; }
  Rect caretRect() const { return caret_; }
  bool tracksCaret() const { return tracking_; }
  std::shared_ptr<View> view() const { return view_.lock(); }
  int moves() const { return moves_; }

  // The sessions on screen now.
  static std::vector<const TextMagnifierSession*> running();
  // The platform that shows the magnifier, told of every session begun.
  static std::function<void(TextMagnifierSession&)>& presenter();

  explicit TextMagnifierSession(const std::shared_ptr<View>& view, Point at);

 private:
  std::weak_ptr<View> view_;
  Point point_;
  Rect caret_;
  bool tracking_ = false;
  bool valid_ = true;
  int moves_ = 0;
};

}  // namespace KivoHost
