/*
 * Tracks magnifier sessions from construction to invalidation in one process-wide list of raw
 * pointers. Only begin tells the presenter; later moves just update the session's own state.
 */
#include "KivoHost/Platform/Magnifier.h"

#include <algorithm>

#include "KivoHost/Platform/View.h"

namespace KivoHost {

namespace {
std::vector<const TextMagnifierSession*>& onScreen() {
  static std::vector<const TextMagnifierSession*> all;
  return all;
}
}  // namespace

TextMagnifierSession::TextMagnifierSession(const std::shared_ptr<View>& view, Point at)
    : view_(view), point_(at) {
  onScreen().push_back(this);
}

std::shared_ptr<TextMagnifierSession> TextMagnifierSession::begin(const std::shared_ptr<View>& view,
                                                                  Point at) {
  auto session = std::make_shared<TextMagnifierSession>(view, at);
  // The session is already listed when the presenter hears of it.
  if (presenter()) presenter()(*session);
  return session;
}

std::function<void(TextMagnifierSession&)>& TextMagnifierSession::presenter() {
  static std::function<void(TextMagnifierSession&)> p;
  return p;
}

// The list does not own its sessions, so a dying one must leave it.
TextMagnifierSession::~TextMagnifierSession() { invalidate(); }

void TextMagnifierSession::move(Point to, Rect caretRect, bool trackingCaret) {
  if (!valid_) return;
  point_ = to;
  caret_ = caretRect;
  tracking_ = trackingCaret;
  moves_++;
}

// The `valid_` check makes a repeated call, such as the destructor's, do nothing.
void TextMagnifierSession::invalidate() {
  if (!valid_) return;
  valid_ = false;
  auto& all = onScreen();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Returns a copy of the list, but its pointers keep no session alive.
std::vector<const TextMagnifierSession*> TextMagnifierSession::running() { return onScreen(); }

}  // namespace KivoHost
