/*
 * Carries input, text editing and accessibility between the platform and the core, which owns the
 * document. An edit goes out through sendEvent, and apply stores the text state that comes back;
 * setTextInput stores the same fields when the core speaks first. Offsets count UTF-16 units of
 * the whole document: text holds a stretch of it starting at base, and length is the total.
 * Embedded windows sit in clips below the drawing layer and take touches once placeViews has shown
 * them. The accessibility list is fetched on demand and kept until the core announces a change.
 */
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Wire/Events.h"
#include "KivoHost/Wire/NestedWire.h"

namespace KivoHost {

namespace {

// A stray continuation byte, or a sequence cut short by the end of the input, becomes U+FFFD and
// uses up one byte, so the loop moves on and does not read past the end.
std::u16string toUTF16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F leaves
    // 3; the next byte adds 0x29, which gives 0xE9.
    uint32_t cp = n == 1 ? (c < 0x80 ? c : 0xFFFD) : c & (0xFFu >> (n + 1));
    for (size_t k = 1; k < n; k++) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    // Above U+FFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which splits into
    // D83D and DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
  }
  return out;
}

// The way back from toUTF16. A range that cuts a surrogate pair in two gives U+FFFD for the half,
// since UTF-8 has no form for a lone surrogate.
std::string toUTF8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      // The increment consumes the low half as well: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // half a pair
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

Rect atLeast(Rect r, double w, double h) {
  r.width = std::max(r.width, w);
  r.height = std::max(r.height, h);
  return r;
}

// The right and bottom edges are outside, so two touching rectangles do not both claim a point on
// their border, and an empty one contains nothing.
bool contains(const Rect& r, Point p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Names are matched exactly; one that is not in a table leaves the default of TextTraits in place.
TextTraits traitsFrom(const SetTextInputCall& c) {
  TextTraits t;
  static const std::pair<std::string_view, KeyboardType> keyboards[] = {
      {"email", KeyboardType::EmailAddress},
      {"number", KeyboardType::NumberPad},
      {"decimal", KeyboardType::DecimalPad},
      {"phone", KeyboardType::PhonePad},
      {"url", KeyboardType::URL},
      {"search", KeyboardType::WebSearch}};
  for (auto& [n, k] : keyboards)
    if (c.keyboard == n) t.keyboardType = k;
  static const std::pair<std::string_view, ReturnKeyType> returns[] = {
      {"done", ReturnKeyType::Done},
      {"go", ReturnKeyType::Go},
      {"next", ReturnKeyType::Next},
      {"search", ReturnKeyType::Search},
      {"send", ReturnKeyType::Send}};
  for (auto& [n, k] : returns)
    if (c.returnKey == n) t.returnKeyType = k;
  static const std::pair<std::string_view, Autocapitalization> caps[] = {
      {"none", Autocapitalization::None},
      {"words", Autocapitalization::Words},
      {"sentences", Autocapitalization::Sentences},
      {"characters", Autocapitalization::AllCharacters}};
  bool named = false;
  for (auto& [n, k] : caps)
    if (c.capitalize == n) {
      t.autocapitalizationType = k;
      named = true;
    }
  // Without a recognised name the keyboard decides: the default and search keyboards start
  // sentences with a capital, while email, number or any secure field gets none.
  if (!named) {
    bool prose =
        t.keyboardType == KeyboardType::Default || t.keyboardType == KeyboardType::WebSearch;
    t.autocapitalizationType =
        prose && !c.secure ? Autocapitalization::Sentences : Autocapitalization::None;
  }
  // Secure is tested first, so it wins over an explicit "on". Spell checking below follows the
  // result and is turned off along with correction.
  if (c.autocorrect == "off" || c.secure) {
    t.autocorrectionType = TriState::No;
  } else if (c.autocorrect == "on") {
    t.autocorrectionType = TriState::Yes;
  }
  t.spellCheckingType = t.autocorrectionType == TriState::No ? TriState::No : TriState::Default;
  t.isSecureTextEntry = c.secure;
  static const std::pair<std::string_view, ContentType> fills[] = {
      {"username", ContentType::Username},       {"password", ContentType::Password},
      {"newPassword", ContentType::NewPassword}, {"oneTimeCode", ContentType::OneTimeCode},
      {"email", ContentType::EmailAddress},      {"name", ContentType::Name},
      {"phone", ContentType::TelephoneNumber},   {"address", ContentType::FullStreetAddress},
      {"postalCode", ContentType::PostalCode},   {"creditCard", ContentType::CreditCardNumber}};
  for (auto& [n, k] : fills)
    if (c.autofill == n) t.textContentType = k;
  return t;
}

// An empty result means the key is not in the table; press then falls back to its characters and
// treats it as a key that types.
std::string keyName(const Key& k) {
  static const std::pair<int, std::string_view> named[] = {
      {40, "Enter"},     {41, "Escape"},     {42, "Backspace"}, {43, "Tab"},      {44, "Space"},
      {76, "Delete"},    {74, "Home"},       {77, "End"},       {75, "PageUp"},   {78, "PageDown"},
      {80, "ArrowLeft"}, {79, "ArrowRight"}, {82, "ArrowUp"},   {81, "ArrowDown"}};
  for (auto& [u, n] : named)
    if (k.hidUsage == u) return std::string(n);
  return {};
}

}  // namespace

SurfaceWindow::SurfaceWindow(int64_t id, double framesPerSecond)
    : HostWindow(id),
      underlay(std::make_shared<View>()),
      layer(std::make_shared<DrawingLayer>()),
      refresh(framesPerSecond) {
  autoresizingMask = View::FlexibleSize;
  link = std::make_unique<DisplayLink>(framesPerSecond, [this] {
    // The link pauses before the event goes out, so each request yields one frame. A requestFrame
    // the core makes while handling the event resumes the link; pausing afterwards would undo it.
    link->setPaused(true);
    sendEvent(Event::frame(this->id));
  });
  link->preferredFrameRateRange = {30, 120, 120};
}

SurfaceWindow::~SurfaceWindow() = default;

// Also called when the view leaves a window, which is ignored. The layer is added only once, but
// each arrival in a window reports the handle, size, scale and rate again.
void SurfaceWindow::didMoveToWindow() {
  if (!window()) return;
  // The drawing layer sits above the underlay of embedded views.
  if (layer->superview().get() != this) {
    layer->setFrame(bounds());
    layer->autoresizingMask = View::FlexibleSize;
    addSubview(layer);
  }
  Rect b = bounds();
  double scale = System::Shared().mainScreenScale();
  sendEvent(Event::surfaceChanged(id, layerHandle(), b.width, b.height, scale, refresh));
}

void SurfaceWindow::layoutSubviews() {
  layer->setFrame(bounds());
  HostWindow::layoutSubviews();
}

void SurfaceWindow::requestFrame() {
  // After close the link is gone and a late request does nothing.
  if (link) link->setPaused(false);
}

// The link is stopped first, so that no frame event follows surfaceDestroyed, and an editing
// session is ended while the core still knows the surface.
void SurfaceWindow::close() {
  hideMagnifier();
  if (link) {
    link->invalidate();
    link.reset();
  }
  if (isFirstResponder) {
    // Cleared before the event, so a resignFirstResponder that comes later returns at once and the
    // end is reported a single time.
    isFirstResponder = false;
    if (editing) sendEvent(Event::textInputEnded(id));
  }
  // The core holds the layer's address: tell it the layer goes before it
  // does.
  sendEvent(Event::surfaceDestroyed(id));
  removeFromSuperview();
}

// --- embedded views

void SurfaceWindow::hold(const std::shared_ptr<HostWindow>& w) {
  if (!w) return;
  // The underlay is added with the first embedded window, at index 0, which keeps it beneath the
  // drawing layer.
  if (!underlay->superview()) {
    underlay->setFrame(bounds());
    underlay->autoresizingMask = View::FlexibleSize;
    insertSubview(underlay, 0);
  }
  auto clip = std::make_shared<View>();
  clip->clipsToBounds = true;
  // Stays hidden until placeViews gives it a frame.
  clip->setHidden(true);
  clip->addSubview(w);
  underlay->addSubview(clip);
  held.push_back({w, clip, {}, {}});
}

// Compares addresses, so the window must still be alive here. Removing the clip takes the window
// inside it off the surface; a window that is not held is ignored.
void SurfaceWindow::release(const HostWindow& w) {
  auto it = std::find_if(held.begin(), held.end(),
                         [&](const HeldView& h) { return h.window.lock().get() == &w; });
  if (it == held.end()) return;
  it->clip->removeFromSuperview();
  held.erase(it);
}

// The call describes the whole arrangement: a held window it does not list is hidden, and later
// places are stacked above earlier ones. Places with an unknown id are skipped.
void SurfaceWindow::placeViews(const PlaceViewsCall& call) {
  auto toRect = [](const WireBox& b) { return Rect{b.x, b.y, b.width, b.height}; };
  std::vector<bool> placed(held.size());
  for (const auto& p : decodePlaces(call.places)) {
    for (size_t i = 0; i < held.size(); i++) {
      auto w = held[i].window.lock();
      if (!w || w->id != p.id) continue;
      auto& h = held[i];
      h.box = toRect(p.clip);
      h.covers.clear();
      for (const auto& c : p.covers) h.covers.push_back(toRect(c));
      h.clip->setFrame(h.box);
      // The window is a child of its clip, so its frame is made relative to it: a frame at x 90 in
      // a clip at x 100 lands at -10, and its first ten points are cut off.
      w->setFrame(toRect(p.frame).offset(-h.box.x, -h.box.y));
      w->reportSize();
      h.clip->setHidden(false);
      underlay->bringSubviewToFront(h.clip.get());
      placed[i] = true;
    }
  }
  for (size_t i = 0; i < held.size(); i++)
    if (!placed[i]) held[i].clip->setHidden(true);
}

// Null means outside the surface. A point in a shown clip goes to the embedded window unless a
// cover lies over it; in all other cases the surface itself takes it.
std::shared_ptr<View> SurfaceWindow::hitTest(Point p, double timestamp) {
  if (!contains(bounds(), p)) return nullptr;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    if (it->clip->hidden() || !contains(it->box, p)) continue;
    if (std::any_of(it->covers.begin(), it->covers.end(),
                    [&](const Rect& c) { return contains(c, p); }))
      continue;
    auto w = it->window.lock();
    if (!w) continue;
    // Several hit tests may carry the same timestamp; they report one press.
    if (timestamp != pressedAt) {
      pressedAt = timestamp;
      sendEvent(Event::viewPressed(id, p.x, p.y));
    }
    Rect inWindow = w->convertFrom({p.x, p.y, 0, 0}, this);
    Point q{inWindow.x, inWindow.y};
    // The deepest shown subview under the point, or the window itself.
    std::shared_ptr<View> hit = w;
    // Goes down one level at a time, the last subview first because it is on top. The point is
    // moved into each child's coordinates: (30, 40) in a child at (10, 10) becomes (20, 30).
    for (bool deeper = true; deeper;) {
      deeper = false;
      const auto& subs = hit->subviews();
      for (auto s = subs.rbegin(); s != subs.rend(); ++s) {
        Rect f = (*s)->frame();
        if ((*s)->hidden() || !contains(f, q)) continue;
        q = {q.x - f.x, q.y - f.y};
        hit = *s;
        deeper = true;
        break;
      }
    }
    return hit;
  }
  return shared_from_this();
}

// --- touches, hovering, scrolling, keys

void SurfaceWindow::touches(TouchPhase phase, const std::vector<Touch>& changed,
                            const std::vector<Touch>& current, double now) {
  if (phase == TouchPhase::Began) {
    // Touches the system stopped reporting are over.
    for (auto it = fingers.begin(); it != fingers.end();) {
      bool live = std::any_of(current.begin(), current.end(),
                              [&](const Touch& t) { return t.identity == it->first; });
      if (live) {
        ++it;
        continue;
      }
      // The cancel closes this finger for the core, which would otherwise go on counting it as
      // down.
      sendEvent(Event::touch(id, it->second, "cancel", "touch", 0, 0, 0, 0, now));
      it = fingers.erase(it);
    }
  }
  // Indexed by the value of the phase, so the names must stay in the order of TouchPhase.
  static const char* phases[] = {"down", "move", "up", "cancel"};
  const char* name = phases[static_cast<int>(phase)];
  for (const auto& t : changed) {
    // A finger keeps its number from its first report until it ends. The counter only goes up, so
    // a number that has ended is not given to the next finger.
    auto [it, fresh] = fingers.try_emplace(t.identity, nextFinger);
    if (fresh) nextFinger++;
    const char* kind = t.type == TouchType::Pencil ? "pen"
                       : (t.type == TouchType::Indirect || t.type == TouchType::IndirectPointer)
                           ? "mouse"
                           : "touch";
    sendEvent(Event::touch(id, it->second, name, kind, t.location.x, t.location.y, t.force, 1,
                           t.timestamp));
    // Erased after the event, which still needs the number.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) fingers.erase(it);
  }
}

// Hovering goes out as mouse pointer 0 without force; when it stops, the core gets a cancel.
void SurfaceWindow::hovered(Point p, bool running, double now) {
  sendEvent(Event::touch(id, 0, running ? "move" : "cancel", "mouse", p.x, p.y, 0, 0, now));
}

// The first point is a running total, and the event carries the step since the last call with its
// sign turned: from 10 to 25 sends -15.
void SurfaceWindow::wheeled(Point t, Point l) {
  sendEvent(Event::scroll(id, l.x, l.y, wheelLast.x - t.x, wheelLast.y - t.y, true, ""));
  wheelLast = t;
}

// False when the core handled the key, and also for a key without a name while editing; keyTaken
// tells the two apart. A press without a key gives true and sends nothing.
bool SurfaceWindow::press(const Press& p, bool down) {
  keyTaken = false;
  if (!p.hasKey) return true;
  std::string name = keyName(p.key);
  const bool named = !name.empty();
  if (!named) name = p.key.charactersIgnoringModifiers;
  unsigned f = p.key.modifierFlags;
  // The bits add up, so Shift with Command is 1 + 8 = 9.
  int64_t mods = ((f & ModShift) ? 1 : 0) | ((f & ModControl) ? 2 : 0) |
                 ((f & ModAlternate) ? 4 : 0) | ((f & ModCommand) ? 8 : 0);
  auto reply =
      KeyReply::decode(sendEvent(Event::key(id, down, name, p.key.characters, mods, false)));
  // A missing or unreadable reply counts as not handled.
  keyTaken = reply && reply->handled;
  if (keyTaken) return false;
  // While editing, a character key's text comes through the text input.
  return !(editing && !named);
}

// --- text input

bool SurfaceWindow::becomeFirstResponder() {
  isFirstResponder = true;
  return true;
}

// The event goes out only while editing; once the flag is cleared, a second call does nothing.
void SurfaceWindow::resignFirstResponder() {
  if (!isFirstResponder) return;
  isFirstResponder = false;
  if (editing) sendEvent(Event::textInputEnded(id));
}

void SurfaceWindow::setTextInput(const SetTextInputCall& c) {
  // The old values are kept because the decisions further down compare with them after the fields
  // have been overwritten.
  const bool wasActive = editing;
  const int64_t oldSerial = serial;
  editing = c.active;
  serial = c.serial;
  hasDocument = c.document;
  caret = atLeast({c.x, c.y, c.width, c.height}, 2, 1);

  TextTraits t = traitsFrom(c);
  const bool traitsChanged = !(t == traits);
  traits = t;

  auto units = toUTF16(c.text);
  const bool selChanged = c.selStart != selStart || c.selEnd != selEnd;
  const bool textChanged =
      !(c.base == base && c.length == length && units == text && c.markStart == markStart);
  // The will counters rise before the fields change and the did counters after, with the selection
  // nested inside the text. Moving the assignments out of this bracket would announce a change at
  // the wrong moment.
  if (textChanged) inputDelegate.textWillChange++;
  if (selChanged) inputDelegate.selectionWillChange++;
  text = std::move(units);
  base = c.base;
  length = c.length;
  selStart = c.selStart;
  selEnd = c.selEnd;
  markStart = c.markStart;
  markEnd = c.markEnd;
  if (selChanged) inputDelegate.selectionDidChange++;
  if (textChanged) inputDelegate.textDidChange++;

  if (c.active) {
    // A changed show flag goes through becomeFirstResponder even when the window already is the
    // responder. A reload is counted only when that did not happen and the serial or the traits
    // differ.
    if (!isFirstResponder || c.show != shows) {
      becomeFirstResponder();
    } else if (serial != oldSerial || traitsChanged) {
      reloads++;
    }
  } else if (wasActive && isFirstResponder) {
    isFirstResponder = false;  // the base resign: the core ended it
  }
  // Stored last, since the test above needs the previous value.
  shows = c.show;
}

// Replaces the whole local text state with the core's answer; without a readable one the old state
// stays. The inputDelegate counters are left alone, unlike in setTextInput.
void SurfaceWindow::apply(const std::optional<Bytes>& reply) {
  auto r = TextStateReply::decode(reply);
  if (!r) return;
  text = toUTF16(r->text);
  base = r->base;
  length = r->length;
  selStart = r->selStart;
  selEnd = r->selEnd;
  markStart = r->markStart;
  markEnd = r->markEnd;
  caret = atLeast({r->x, r->y, r->width, r->height}, 2, 1);
}

void SurfaceWindow::insertText(const std::string& s) {
  // The false flag says the two offsets are not set; replaceRange sends true with real ones.
  apply(sendEvent(Event::textReplace(id, false, 0, 0, s)));
}

void SurfaceWindow::deleteBackward() {
  // A negative markStart means there is no marked text. When there is some, deleting replaces it
  // with nothing instead of sending the delete command.
  if (markStart < 0) {
    apply(sendEvent(Event::textCommand(id, "deleteBackward")));
  } else {
    apply(sendEvent(Event::textMark(id, false, 0, 0, "", 0, 0)));
  }
}

void SurfaceWindow::replaceRange(int64_t lo, int64_t hi, const std::string& s) {
  if (lo > hi) std::swap(lo, hi);
  apply(sendEvent(Event::textReplace(id, true, lo, hi, s)));
}

void SurfaceWindow::setMarkedText(const std::string& s, int64_t location, int64_t len) {
  // The caller gives a start and a length within the new text, the core expects start and end:
  // location 1 with length 2 is sent as 1 and 3.
  apply(sendEvent(Event::textMark(id, false, 0, 0, s, location, location + len)));
}

void SurfaceWindow::unmarkText() { apply(sendEvent(Event::textUnmark(id))); }

// The stored ends may be reversed or lie beyond the text. With length 5, a selection from 9 to 2
// is returned as 2 to 5.
std::pair<int64_t, int64_t> SurfaceWindow::selectedRange() const {
  int64_t n = std::max<int64_t>(length, 0);
  int64_t a = std::clamp<int64_t>(selStart, 0, n), b = std::clamp<int64_t>(selEnd, 0, n);
  return {std::min(a, b), std::max(a, b)};
}

void SurfaceWindow::setSelectedRange(int64_t lo, int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  // An unchanged selection costs no round trip to the core.
  if (lo == selStart && hi == selEnd) return;
  apply(sendEvent(Event::textSelect(id, lo, hi)));
}

std::optional<std::pair<int64_t, int64_t>> SurfaceWindow::markedRange() const {
  if (markStart < 0) return std::nullopt;
  int64_t n = std::max<int64_t>(length, 0);
  int64_t a = std::clamp<int64_t>(markStart, 0, n), b = std::clamp<int64_t>(markEnd, 0, n);
  return std::pair{std::min(a, b), std::max(a, b)};
}

// Answers from the local stretch when it holds the whole range, otherwise asks the core. With base
// 100 and 50 units, 120 to 130 is cut out here, while 140 to 160 is asked for. No readable answer
// gives an empty string.
std::string SurfaceWindow::textInRange(int64_t lo, int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  // Differences taken unsigned: the core's offsets may be anywhere.
  if (lo >= base && static_cast<uint64_t>(hi) - static_cast<uint64_t>(base) <= text.size())
    return toUTF8(std::u16string_view(text).substr(static_cast<size_t>(lo - base),
                                                   static_cast<size_t>(hi - lo)));
  auto r = TextRangeReply::decode(sendEvent(Event::textRange(id, lo, hi)));
  return r ? r->text : std::string();
}

// Without a document, or when the core cannot place the range, the last known caret stands in.
Rect SurfaceWindow::rect(int64_t start, int64_t end) {
  if (hasDocument) {
    auto r = TextBoundsReply::decode(sendEvent(Event::textBounds(id, start, end)));
    if (r && r->ok) return atLeast({r->x, r->y, r->width, r->height}, 0, 1);
  }
  return caret;
}

Rect SurfaceWindow::caretRect(int64_t at) { return atLeast(rect(at, at), 2, 0); }

// If the core stops answering part way, the lines found so far are kept. A selection on one line
// has its single rectangle marked as both start and end.
std::vector<SelectionRect> SurfaceWindow::selectionRects(int64_t lo, int64_t hi) {
  std::vector<SelectionRect> out;
  if (!hasDocument) return out;
  if (lo > hi) std::swap(lo, hi);
  for (int64_t at = lo;;) {
    auto r = TextBoundsReply::decode(sendEvent(Event::textBounds(id, at, hi)));
    if (!r || !r->ok) break;
    out.push_back({{r->x, r->y, r->width, r->height}, false, false});
    // Each answer covers one line; the next starts where it ended. An
    // answer that does not move on ends the walk.
    if (r->end <= at || at >= hi) break;
    at = r->end;
    if (at >= hi) break;
  }
  if (!out.empty()) {
    out.front().starts = true;
    out.back().ends = true;
  }
  return out;
}

// Falls back to the end of the selection when the core gives no index, and keeps the result within
// the document either way.
int64_t SurfaceWindow::closestPosition(Point p) {
  int64_t at = selEnd;
  if (hasDocument) {
    auto r = TextIndexAtReply::decode(sendEvent(Event::textIndexAt(id, p.x, p.y)));
    if (r && r->ok) at = r->index;
  }
  return std::clamp<int64_t>(at, 0, std::max<int64_t>(length, 0));
}

int64_t SurfaceWindow::closestPosition(Point p, int64_t lo, int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  // The outer clamp has the last word: for the range 12 to 15 in a document of length 10 the
  // result is 10.
  return std::clamp<int64_t>(std::clamp(closestPosition(p), lo, hi), 0,
                             std::max<int64_t>(length, 0));
}

std::pair<int64_t, int64_t> SurfaceWindow::characterRangeAt(Point p) {
  int64_t at = closestPosition(p);
  // A length the core reports may be as large as the type holds: the end
  // is one past the position only where there is room for it.
  const int64_t end = std::max<int64_t>(length, 0);
  // With length 5, position 2 gives 2 to 3, and position 5 gives the empty range 5 to 5.
  return {at, at < end ? at + 1 : end};
}

// A target outside the document gives no position; it is not pulled back to the nearest end.
std::optional<int64_t> SurfaceWindow::position(int64_t from, int64_t offset) const {
  // Offsets from the system may be anything: no overflow on the way.
  int64_t to = 0;
  if (__builtin_add_overflow(from, offset, &to) || to < 0 || to > std::max<int64_t>(length, 0))
    return std::nullopt;
  return to;
}

std::optional<int64_t> SurfaceWindow::position(int64_t from, TextDirection d, int64_t offset) {
  switch (d) {
    case TextDirection::Right:
    case TextDirection::Forward:
      return position(from, offset);
    case TextDirection::Left:
    case TextDirection::Backward:
      // The smallest value has no positive counterpart, so negating it would overflow.
      if (offset == INT64_MIN) return std::nullopt;
      return position(from, -offset);
    case TextDirection::Up:
    case TextDirection::Down: {
      // Vertical moves go by geometry, in steps of this line's height from its middle. For a line
      // at y 100 with height 20, two steps down look at y 150, and the closest position there is
      // the answer.
      Rect r = rect(from, from);
      double h = std::max(r.height, 1.0);
      double dy = static_cast<double>(offset) * h * (d == TextDirection::Up ? -1 : 1);
      return closestPosition({r.x + r.width / 2, r.y + r.height / 2 + dy});
    }
  }
  return std::nullopt;
}

// Left and Up count as backward and give the lower end.
int64_t SurfaceWindow::farthest(int64_t lo, int64_t hi, TextDirection d) {
  if (lo > hi) std::swap(lo, hi);
  return d == TextDirection::Left || d == TextDirection::Up || d == TextDirection::Backward ? lo
                                                                                            : hi;
}

// Reaches from the position to the start of the document for a backward direction, to its end for
// the others.
std::pair<int64_t, int64_t> SurfaceWindow::characterRange(int64_t from, TextDirection d) const {
  if (d == TextDirection::Left || d == TextDirection::Up || d == TextDirection::Backward)
    return {0, from};
  return {from, std::max<int64_t>(length, 0)};
}

// Made on first use and kept. It reads through a reference to this window, so it must not outlive
// it.
TextInputStringTokenizer& SurfaceWindow::tokenizer() {
  TokenizedText& source = *this;
  if (!tokenizer_) tokenizer_ = std::make_unique<TextInputStringTokenizer>(source);
  return *tokenizer_;
}

// Returns the text together with the document offset of its first unit; callers have to subtract
// that offset before indexing. A position right at the end of the local stretch still counts as
// inside.
std::pair<int64_t, std::u16string> SurfaceWindow::textAround(int64_t at) {
  const int64_t n = std::max<int64_t>(length, 0);
  if (at >= base && static_cast<uint64_t>(at) - static_cast<uint64_t>(base) <= text.size())
    return {base, text};
  // Outside the local window: a stretch around the position from the core,
  // as long as the window reaches on each side of the selection.
  constexpr int64_t reach = 4096;
  int64_t lo = std::clamp<int64_t>(at, 0, n), hi = lo;
  lo = lo > reach ? lo - reach : 0;
  // Comparing the remaining distance avoids a sum that could overflow. At 6000 in a document of
  // 10000 units the stretch runs from 1904 to 10000, as fewer than 4096 remain.
  hi = n - hi > reach ? hi + reach : n;
  auto r = TextRangeReply::decode(sendEvent(Event::textRange(id, lo, hi)));
  if (!r) return {std::clamp<int64_t>(at, 0, n), {}};
  return {lo, toUTF16(r->text)};
}

// Unlike closestPosition this neither falls back nor clamps, so that lineAround can tell a failed
// lookup from a real index.
std::optional<int64_t> SurfaceWindow::indexAt(Point p) {
  auto r = TextIndexAtReply::decode(sendEvent(Event::textIndexAt(id, p.x, p.y)));
  if (!r || !r->ok) return std::nullopt;
  return r->index;
}

std::optional<std::pair<int64_t, int64_t>> SurfaceWindow::lineAround(int64_t at) {
  if (!hasDocument) return std::nullopt;
  auto b = TextBoundsReply::decode(sendEvent(Event::textBounds(id, at, at)));
  if (!b || !b->ok) return std::nullopt;
  // The line's ends are the positions closest to the view's two edges at
  // the height of the position's caret.
  double y = b->y + std::max(b->height, 1.0) / 2;
  auto lo = indexAt({0, y});
  // The right edge is asked for only when the left one had an answer.
  auto hi = lo ? indexAt({bounds().width, y}) : std::nullopt;
  // A layout that does not put the position on its own line is not one.
  if (!hi || *lo > at || *hi < at) return std::nullopt;
  return std::pair{*lo, *hi};
}

// --- pointer shapes and the magnifier

void SurfaceWindow::setCursor(const std::string& name) {
  pointerShape = name;
  // Makes the pointer ask for its style again, so the new shape need not wait for a movement.
  pointer.invalidate();
}

PointerRegion SurfaceWindow::regionForPointer(Point p) {
  // A small square: the shape is asked for again as soon as the pointer moves.
  return {{p.x - 1, p.y - 1, 2, 2}};
}

// A name not listed here gets the default shape.
PointerShape SurfaceWindow::styleForRegion(const PointerRegion&) {
  if (pointerShape == "text") return {PointerShape::VerticalBeam, 20, {}, 0};
  if (pointerShape == "none") return {PointerShape::Hidden, 0, {}, 0};
  if (pointerShape == "pointer") return {PointerShape::RoundedRect, 0, {-12, -12, 24, 24}, 12};
  return {};
}

void SurfaceWindow::showMagnifier(double x, double y) {
  // The first call opens the session at the point, and later ones move it along with the last
  // known caret. hideMagnifier ends it, after which the next call opens a new one.
  if (!loupe) {
    loupe = TextMagnifierSession::begin(shared_from_this(), {x, y});
    return;
  }
  loupe->move({x, y}, caret, true);
}

void SurfaceWindow::hideMagnifier() {
  if (!loupe) return;
  loupe->invalidate();
  loupe.reset();
}

// --- edit menu

void SurfaceWindow::showEditMenu(const std::vector<std::string>& actions, double x, double y) {
  // Stored before the menu is presented, because canPerform decides by this list which actions are
  // available.
  menuActions = actions;
  if (!isFirstResponder) becomeFirstResponder();
  editMenu.view = std::static_pointer_cast<View>(shared_from_this());
  editMenu.presentEditMenu({{x, y}, ArrowDirection::Down});
}

// An action has to be one of the four known here and also be named by the core for this menu;
// either list alone is not enough.
bool SurfaceWindow::canPerform(const std::string& action) const {
  static const std::string_view offered[] = {"cut", "copy", "paste", "selectAll"};
  if (std::find(std::begin(offered), std::end(offered), action) == std::end(offered)) return false;
  return std::find(menuActions.begin(), menuActions.end(), action) != menuActions.end();
}

void SurfaceWindow::perform(const std::string& action) {
  if (!canPerform(action)) return;
  apply(sendEvent(Event::textCommand(id, action)));
}

// --- accessibility

const std::vector<AccessElement>& SurfaceWindow::accessibilityElements() {
  // Asked again while the tree is being fetched (a call performed inside
  // the wait): the list being built, empty so far.
  if (elements) return *elements;
  elements.emplace();
  // While this is set, accessibilityChanged only notes the focus. Otherwise it would drop the list
  // that fill and the return below still use.
  asking = true;
  auto reply = AccessibilityTreeReply::decode(sendEvent(Event::accessibilityTree(id)));
  asking = false;
  // Without a readable reply the list stays empty, and is kept like a filled one.
  if (reply) fill(reply->nodes);
  // A change the core announced while it answered: its reply already holds
  // the new tree, so only the notice is left to give.
  if (auto f = std::exchange(changedMeanwhile, std::nullopt)) postChanged(*f);
  return *elements;
}

// Appends to the list, which the caller must have created.
void SurfaceWindow::fill(std::span<const uint8_t> nodes) {
  for (const auto& n : decodeAccessibilityNodes(nodes)) {
    // A node with role 0 and neither label nor value is left out, as it has nothing to read aloud.
    if (n.role == 0 && n.label.empty() && n.value.empty()) continue;
    AccessElement e;
    e.node = n.id;
    e.actions = n.actions;
    e.box = {n.bounds.x, n.bounds.y, n.bounds.width, n.bounds.height};
    e.label = n.label;
    if (!n.value.empty()) e.value = n.value;
    e.hint = n.description;
    switch (n.role) {
      case 1:
        e.traits |= TraitStaticText;
        break;
      case 2:
      case 4:
      case 5:
      case 6:
      case 18:
      case 31:
      case 40:
        e.traits |= TraitButton;
        break;
      case 3:
        e.traits |= TraitLink;
        break;
      case 7:
        e.traits |= TraitAdjustable;
        break;
      case 9:
        e.traits |= TraitRole9;
        break;
      case 10:
        e.traits |= TraitImage;
        break;
      case 43:
        e.traits |= TraitHeader;
        break;
      // Other roles add no trait, but the element stays in the list.
      default:
        break;
    }
    // The state is tested apart from the role and its bits combine: state 6 marks an element as
    // both not enabled and selected.
    if (n.state & 2) e.traits |= TraitNotEnabled;
    if (n.state & (4 | 16)) e.traits |= TraitSelected;
    elements->push_back(std::move(e));
  }
}

bool SurfaceWindow::activate(const AccessElement& e) {
  auto r =
      AccessibilityActionReply::decode(sendEvent(Event::accessibilityAction(id, e.node, "press")));
  return r && r->handled;
}

// Hands out copies, which stay valid when the list is dropped; the call fetches the tree if there
// is none yet.
std::vector<AccessibilityElementInfo> SurfaceWindow::accessibilityElementInfos() {
  std::vector<AccessibilityElementInfo> out;
  for (const auto& e : accessibilityElements())
    out.push_back({e.node, e.label, e.value, e.hint, e.traits, e.box});
  return out;
}

// An unknown node gives false and no action is sent.
bool SurfaceWindow::accessibilityActivate(int64_t node) {
  // Returning at once matters: the action may lead the core to announce a change, which drops the
  // list this loop walks. The same holds for the two loops below.
  for (const auto& e : accessibilityElements())
    if (e.node == node) return activate(e);
  return false;
}

void SurfaceWindow::accessibilityIncrement(int64_t node) {
  for (const auto& e : accessibilityElements())
    if (e.node == node) return increment(e);
}

void SurfaceWindow::accessibilityDecrement(int64_t node) {
  for (const auto& e : accessibilityElements())
    if (e.node == node) return decrement(e);
}

void SurfaceWindow::increment(const AccessElement& e) {
  sendEvent(Event::accessibilityAction(id, e.node, "increment"));
}

void SurfaceWindow::decrement(const AccessElement& e) {
  sendEvent(Event::accessibilityAction(id, e.node, "decrement"));
}

// True only when the core says it handled the back event.
bool SurfaceWindow::escape() {
  auto r = BackPressedReply::decode(sendEvent(Event::backPressed(id)));
  return r && r->handled;
}

void SurfaceWindow::accessibilityChanged(int64_t focus) {
  if (asking) {
    // Performed inside the wait for the tree: asking again from here would
    // wait inside that wait, and each answer could bring another change.
    changedMeanwhile = focus;
    return;
  }
  // Dropped before the notice, so that looking up the focus fetches the new tree. With focus 0
  // nothing is fetched until someone asks for the elements.
  elements.reset();
  postChanged(focus);
}

// The focus is passed on only when the tree has that node; otherwise the notice goes out with 0
// and names no element.
void SurfaceWindow::postChanged(int64_t focus) {
  int64_t to = 0;
  if (focus != 0) {
    for (const auto& e : accessibilityElements())
      if (e.node == focus) to = focus;
  }
  AccessibilityNotices::post({AccessibilityNotice::LayoutChanged, to, {}});
}

}  // namespace KivoHost
