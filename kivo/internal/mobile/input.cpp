// The input side of a core-drawn surface: touches, pointers, scrolling and
// keys into surface events, the text-input protocol with the host's
// keyboard, the accessibility tree, and the cursor.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "kivo/internal/mobile/window.h"
#include "kivo/internal/mobile/wire/nested.h"
#include "kivo/internal/platform/interfaces.h"
#include "kivo/transfer/transfer.h"

namespace kivo::mobile {

namespace {

// How far apart in time (seconds) and space (points) two taps still count
// as one multi-tap.
constexpr double kTapInterval = 0.3;
// Both limits are measured from the last release to the next press, and a value equal to the limit
// no longer counts.
constexpr double kTapSlop = 24;
// The text the host sees on each side of the selection, in UTF-16 units,
// and the most it ever sees at once: a long selection (all of a large
// document) is seen from its start, the window cut at kTextWindowMax units,
// so that neither SetTextInput nor a text event's reply carries the whole
// document, and the frame step reads no more of it than this. The host asks
// for any other part with TextRangeEvent.
constexpr int64_t kTextWindow = 4096;
// This comes to 16384 units.
constexpr int64_t kTextWindowMax = 4 * kTextWindow;
// Fingers down at most: a hand has ten. A "down" beyond them means releases
// were lost, and the fingers known so far are forgotten.
constexpr size_t kMaxFingers = 10;
// A finger the host has reported nothing of for this long (seconds) when
// another comes down lost its release: it is forgotten, so that one lost
// release does not turn every later tap into a two-finger gesture.
constexpr double kStaleFinger = 10;
// Key presses one delete event may ask for; the host never needs more than
// its own text window.
constexpr int64_t kDeleteMax = kTextWindow;
// Where a cancelled touch is released: far outside any content.
constexpr double kNowhere = -1000000;

// Several cursor numbers share one host name, and a number not listed falls back to "default".
std::string cursorName(platform::Cursor c) {
  switch (c) {
    case 1:
      return "pointer";
    case 2:
    case 18:
      return "text";
    case 3:
      return "move";
    case 4:
    case 13:
    case 15:
    case 16:
      return "resizeX";
    case 5:
    case 12:
    case 14:
    case 17:
      return "resizeY";
    case 8:
      return "notAllowed";
    case 9:
      return "crosshair";
    case 10:
      return "grab";
    case 11:
      return "grabbing";
    case 22:
      return "none";
    default:
      return "default";
  }
}

// A trait's name; a number outside the table is the platform default.
template <size_t N>
std::string traitName(const std::string_view (&names)[N], uint8_t n) {
  return n < N ? std::string(names[n]) : std::string();
}

// The position in each of these tables is the trait's number, so reordering entries changes what
// the host is told. Entry 0 is empty and stands for the platform default.
constexpr std::string_view keyboardNames[] = {"",      "email", "number", "decimal",
                                              "phone", "url",   "search"};
constexpr std::string_view returnNames[] = {"", "done", "go", "next", "search", "send"};
constexpr std::string_view capitalizeNames[] = {"", "none", "words", "sentences", "characters"};
constexpr std::string_view autocorrectNames[] = {"", "on", "off"};
constexpr std::string_view autofillNames[] = {
    "",     "username", "password", "newPassword", "oneTimeCode", "email",
    "name", "phone",    "address",  "postalCode",  "creditCard"};

// The kinds are the numbers the surface's action event carries, and 4 is not among them. An
// unknown name gives -1, which input answers as not handled.
int actionKind(std::string_view name) {
  static const struct {
    std::string_view name;
    int kind;
  } actions[] = {{"press", 0},          {"focus", 1},  {"increment", 2}, {"decrement", 3},
                 {"scrollIntoView", 5}, {"expand", 6}, {"collapse", 7}};
  for (const auto& a : actions)
    if (a.name == name) return a.kind;
  return -1;
}

// A wire offset as a client offset.
int clampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The number of code points in the UTF-8 text that lie before `units`
// UTF-16 code units of it.
int charsBefore(std::string_view s, int64_t units) {
  // For "a", an emoji and "b", 3 units give 2 characters: "a" brings seen to 1 and the emoji to 3.
  // An offset of 2, inside the emoji's pair, also gives 2, so it rounds up past the character.
  int chars = 0;
  int64_t seen = 0;
  for (size_t i = 0; i < s.size() && seen < units;) {
    auto c = static_cast<unsigned char>(s[i]);
    // A stray continuation byte counts as one character of length 1, so the loop moves on even in
    // malformed text.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    seen += len == 4 ? 2 : 1;
    i += len;
    chars++;
  }
  return chars;
}

// True when the text is exactly one code point outside the basic plane: a
// two-unit range around an offset that comes back as one such character
// means the offset falls between the halves of a surrogate pair.
bool oneAstral(std::string_view s) {
  return s.size() == 4 && static_cast<unsigned char>(s[0]) >= 0xF0;
}

// Measures between the two fingers with the lowest pointer numbers; with fewer than two the result
// is 0, which touch takes as no pinch distance yet.
double spread(const std::map<int64_t, std::pair<double, double>>& f) {
  if (f.size() < 2) return 0;
  auto a = f.begin()->second, b = std::next(f.begin())->second;
  return std::hypot(a.first - b.first, a.second - b.second);
}

// Offsets count UTF-16 units from the start of the document, not of text; base is where text
// begins. A mark of -1 to -1 means that nothing is being composed.
struct snapshot {
  std::string text;
  int64_t base = 0, length = 0, selStart = 0, selEnd = 0, markStart = -1, markEnd = -1;
  platform::RectF caret;
};

// Reads the client's current state for the host. With input inactive or no client, only the caret
// rectangle of the given state is filled in.
snapshot takeSnapshot(const platform::TextInputState& st) {
  snapshot s;
  s.caret = st.Caret;
  auto* c = st.Client.get();
  if (!st.Active || !c) return s;
  auto sel = c->Selection().Range;
  s.selStart = sel.Start;
  s.selEnd = sel.End;
  if (auto m = c->MarkedRange()) {
    s.markStart = m->Start;
    s.markEnd = m->End;
  }
  // Asking for a range at the far end relies on the client cutting it to the document, so
  // Actual.End is the document's length.
  s.length = c->TextForRange({INT_MAX, INT_MAX}).Actual.End;
  // A caret at 5000 gives the window 904 to 9096. A selection from 0 to 100000 would reach 104096,
  // but is cut at 16384. The sums are done in 64 bits so that an offset near INT_MAX cannot
  // overflow.
  const int64_t from = std::max<int64_t>(0, int64_t{sel.Start} - kTextWindow);
  const int64_t to = std::min(int64_t{sel.End} + kTextWindow, from + kTextWindowMax);
  auto win = c->TextForRange({clampInt(from), clampInt(to)});
  s.text = std::move(win.Text);
  // The client may return a slightly different range than asked for, so the base comes from what
  // it really returned.
  s.base = win.Actual.Start;
  // The client's own measure at the end of the selection takes precedence over the caret in the
  // state.
  if (auto b = c->BoundsForRange({sel.End, sel.End})) s.caret = b->Rect;
  return s;
}

wire::TextStateReply stateReply(const snapshot& s) {
  wire::TextStateReply r;
  r.text = s.text;
  r.base = s.base;
  r.length = s.length;
  r.selStart = s.selStart;
  r.selEnd = s.selEnd;
  r.markStart = s.markStart;
  r.markEnd = s.markEnd;
  r.x = s.caret.X;
  r.y = s.caret.Y;
  r.width = s.caret.W;
  r.height = s.caret.H;
  return r;
}

void putSnapshot(wire::SetTextInput& m, const snapshot& s) {
  m.X = s.caret.X;
  m.Y = s.caret.Y;
  m.Width = s.caret.W;
  m.Height = s.caret.H;
  m.Text = s.text;
  m.Base = s.base;
  m.Length = s.length;
  m.SelStart = s.selStart;
  m.SelEnd = s.selEnd;
  m.MarkStart = s.markStart;
  m.MarkEnd = s.markEnd;
}

// Comparing the encoded bytes covers every field that goes over the wire, so a new field needs no
// change here.
bool sameCall(const wire::Message& a, const wire::Message& b) {
  wire::Writer x, y;
  a.Encode(x);
  b.Encode(y);
  return x.Buf == y.Buf;
}

// Whether the host must hear of a new tree: any difference it could show.
bool treeChanged(const platform::AccessTree* was, const platform::AccessTree* now) {
  if (!was || !now) return was != now;
  if (was->Nodes.size() != now->Nodes.size() || was->Focus != now->Focus) return true;
  for (size_t i = 0; i < now->Nodes.size(); i++) {
    // Nodes are compared by position, so the same nodes in another order count as a change.
    // Announcements are left out because UpdateAccessibility sends them separately; a newly
    // encoded node field has to be added here.
    const auto &a = was->Nodes[i], &b = now->Nodes[i];
    if (a.ID != b.ID || a.Parent != b.Parent || a.Role != b.Role || a.Label != b.Label ||
        a.Value != b.Value || !(a.Bounds == b.Bounds) || a.States != b.States || a.Now != b.Now ||
        a.Min != b.Min || a.Max != b.Max || a.Actions != b.Actions ||
        a.Description != b.Description || a.Level != b.Level)
      return true;
  }
  return false;
}

wire::ByteVec encodeTree(const platform::AccessTree* t) {
  if (!t) return {};
  std::vector<wire::AccessNode> nodes;
  nodes.reserve(t->Nodes.size());
  for (size_t i = 0; i < t->Nodes.size(); i++) {
    const auto& n = t->Nodes[i];
    // The tree links parents by index while the host gets IDs, so the index is translated. One
    // that is out of range or names the node itself leaves Parent at its initial value.
    wire::AccessNode w;
    w.ID = static_cast<int64_t>(n.ID);
    // Parent is an index into the list; a root names itself or nothing.
    if (n.Parent >= 0 && static_cast<size_t>(n.Parent) < t->Nodes.size() &&
        static_cast<size_t>(n.Parent) != i)
      w.Parent = static_cast<int64_t>(t->Nodes[static_cast<size_t>(n.Parent)].ID);
    w.Role = n.Role.Value;
    w.Label = n.Label;
    w.Value = n.Value;
    w.Description = n.Description;
    w.Bounds = {n.Bounds.X, n.Bounds.Y, n.Bounds.W, n.Bounds.H};
    w.State = n.States;
    w.Actions = n.Actions;
    w.Level = n.Level;
    w.Min = n.Min;
    w.Now = n.Now;
    w.Max = n.Max;
    nodes.push_back(std::move(w));
  }
  return wire::EncodeAccessNodes(nodes);
}

platform::SurfaceEvent at(uint8_t kind, double x, double y, bool touch) {
  auto e = surfaceEvent(kind);
  e.X = x;
  e.Y = y;
  e.Touch = touch;
  return e;
}

}  // namespace

// --- operations of the content

void surface::SetCursor(platform::Cursor c) {
  // The surface holds its window weakly, so the window may already be gone; then there is nobody
  // to tell. A repeated cursor is dropped to spare a host call.
  auto win = w.lock();
  if (!win || c == cursor) return;
  cursor = c;
  auto m = forID<wire::SetCursor>(win->id);
  m.Cursor = cursorName(c);
  send(*win->b, m);
}

void surface::Haptic(const std::string& kind) {
  auto win = w.lock();
  if (!win) return;
  wire::Haptic m;
  m.Kind = kind;
  send(*win->b, m);
}

void surface::ShowEditMenu(const std::vector<std::string>& actions, double x, double y) {
  auto win = w.lock();
  if (!win) return;
  auto m = forID<wire::ShowMenu>(win->id);
  m.X = x;
  m.Y = y;
  m.Actions = actions;
  send(*win->b, m);
}

void surface::ShowMagnifier(double x, double y) {
  auto win = w.lock();
  if (!win) return;
  auto m = forID<wire::ShowMagnifier>(win->id);
  m.X = x;
  m.Y = y;
  send(*win->b, m);
}

void surface::HideMagnifier() {
  if (auto win = w.lock()) send(*win->b, forID<wire::HideMagnifier>(win->id));
}

void surface::StartDataDrag(const platform::DragRequest& request) {
  // The host has no drag source for drawn content: say so at once, or the
  // caller would wait for an end that never comes and refuse every later
  // drag as busy.
  static const Error unsupported = Error::New("kivo: drags are not supported on this platform");
  if (!request.Done) return;
  transfer::Result r;
  r.Canceled = true;
  r.Err = unsupported;
  request.Done(r);
}

// Takes over the content's input state and passes on what changed. Text still being composed is
// dropped when input ends, without an event to the content.
void surface::SetTextInput(const platform::TextInputState& state) {
  if (!state.Active && text.Active) marked.clear();
  // Raised before syncText so that the host can tell a new client from the old one even when both
  // hold the same text.
  if (state.Client != text.Client) textSerial++;
  text = state;
  syncText();
}

void surface::syncText() {
  auto win = w.lock();
  if (!win) return;
  auto m = forID<wire::SetTextInput>(win->id);
  m.Active = text.Active;
  m.Show = text.ShowKeyboard;
  m.Serial = textSerial;
  m.Document = text.Client != nullptr;
  m.Multiline = text.Traits.Multiline;
  m.Secure = text.Traits.Secure;
  m.Keyboard = traitName(keyboardNames, text.Traits.Keyboard);
  m.ReturnKey = traitName(returnNames, text.Traits.ReturnKey);
  m.Capitalize = traitName(capitalizeNames, text.Traits.Capitalize);
  m.Autocorrect = traitName(autocorrectNames, text.Traits.Autocorrect);
  m.Autofill = traitName(autofillNames, text.Traits.Autofill);
  putSnapshot(m, takeSnapshot(text));
  // The content may set its state often; a message equal to what the host already holds is not
  // sent. textSent is also updated by textEvent, whose reply carries the same snapshot.
  if (sameCall(m, textSent)) return;
  textSent = m;
  send(*win->b, m);
}

void surface::UpdateAccessibility(std::shared_ptr<platform::AccessTree> tree) {
  // A copy: the content may change its tree in place and give it again.
  std::shared_ptr<const platform::AccessTree> now =
      tree ? std::make_shared<const platform::AccessTree>(*tree) : nullptr;
  // The tree is kept even while accessibility is off, so that the host's first request for it can
  // be answered.
  auto was = std::exchange(access, now);
  auto win = w.lock();
  if (!accessOn || !win) return;
  if (treeChanged(was.get(), now.get())) {
    auto m = forID<wire::AccessibilityChanged>(win->id);
    m.Focus = now ? static_cast<int64_t>(now->Focus) : 0;
    send(*win->b, m);
  }
  if (!now) return;
  // Announcements go out with each update that has them, even if the nodes are the same as before.
  for (const auto& a : now->Announcements) {
    wire::Announce m;
    m.Text = a;
    send(*win->b, m);
  }
}

// --- host events

void surface::key(uint16_t code, bool down) { deliver(surfaceEvent(down ? 9 : 10, code)); }

void surface::pressKey(uint16_t code) {
  key(code, true);
  key(code, false);
}

void surface::type(const std::string& s) {
  // A composition is ended with an empty event 15 first; otherwise the marked text would remain
  // beside the text typed here.
  if (!marked.empty()) {
    marked.clear();
    deliver(surfaceEvent(15));
  }
  auto e = surfaceEvent(14);
  e.Text = s;
  deliver(e);
}

// Ends the current touch without a tap: the release lies far from any content and is marked
// Canceled. Clearing taps makes the next press count as 1, however soon it comes.
void surface::cancelTouch() {
  touching = false;
  auto e = at(4, kNowhere, kNowhere, true);
  e.Canceled = true;
  deliver(e);
  deliver(at(6, 0, 0, true));
  taps = 0;
}

// Runs before the new finger is recorded, as the new one would otherwise look like a finger
// already down.
void surface::forgetLostFingers(const wire::TouchEvent& ev) {
  // A press from a pointer that is already down proves that a release was lost, so all fingers are
  // dropped, not just that one.
  bool lost = fingers.count(ev.pointer) > 0 || fingers.size() >= kMaxFingers;
  for (auto it = fingers.begin(); it != fingers.end();) {
    // A finger last heard of at 5.0 is dropped by a press at 15.5, since 10.5 exceeds 10; at 14.0
    // it would stay.
    if (lost || ev.time - fingerSeen[it->first] > kStaleFinger) {
      // The content has seen this finger's press, so it must get a release before the finger is
      // forgotten.
      if (touching && it->first == primary) cancelTouch();
      fingerSeen.erase(it->first);
      it = fingers.erase(it);
    } else {
      ++it;
    }
  }
  pinchDist = fingers.size() == 2 ? spread(fingers) : 0;
}

// Turns pointer reports into surface events. One finger acts as the pointer, a second cancels that
// touch and starts a pinch, and further fingers add no pointer events of their own. Other
// pointers, such as a mouse, are handled first and keep no finger state.
void surface::touch(const wire::TouchEvent& ev) {
  const bool finger = ev.kind == "touch";
  if (!finger) {
    if (ev.phase == "down") {
      // The button is remembered from the press, because the release uses it instead of its own
      // buttons value. A mask of 2 or 3 gives button 1, and 1 gives button 0.
      mouseButton = (ev.buttons & 2) ? 1 : 0;
      auto e = at(3, ev.x, ev.y, false);
      e.Button = mouseButton;
      e.Clicks = 1;
      deliver(e);
    } else if (ev.phase == "up") {
      auto e = at(4, ev.x, ev.y, false);
      e.Button = mouseButton;
      e.Clicks = 1;
      deliver(e);
    } else if (ev.phase == "cancel") {
      deliver(surfaceEvent(6));
    } else {
      deliver(at(2, ev.x, ev.y, false));
    }
    return;
  }
  if (ev.phase == "down") {
    forgetLostFingers(ev);
    fingers[ev.pointer] = {ev.x, ev.y};
    fingerSeen[ev.pointer] = ev.time;
    auto win = w.lock();
    // With developer tools allowed, the fourth finger sends key 27 and starts no touch; the
    // fingers stay recorded until they lift.
    if (fingers.size() == 4 && win && win->devTools) {
      pressKey(27);
      return;
    }
    if (fingers.size() == 2) {
      pinchDist = spread(fingers);
      // Without this the first finger's release would still count as a tap after the pinch.
      if (touching) cancelTouch();
      return;
    }
    if (fingers.size() > 1) return;
    primary = ev.pointer;
    touching = true;
    // After a release at time 1.0 and point (100, 100), a press at 1.2 and (110, 110) is 0.2
    // seconds and about 14 points away, so taps goes from 1 to 2.
    const bool again = ev.time - lastTapTime < kTapInterval &&
                       std::hypot(ev.x - lastTapX, ev.y - lastTapY) < kTapSlop;
    taps = again ? taps + 1 : 1;
    // A finger does not hover, so the pointer is moved to the spot before it is pressed there.
    deliver(at(2, ev.x, ev.y, true));
    auto e = at(3, ev.x, ev.y, true);
    e.Clicks = taps;
    deliver(e);
    return;
  }
  auto f = fingers.find(ev.pointer);
  if (f == fingers.end()) return;  // never down
  fingerSeen[ev.pointer] = ev.time;
  if (ev.phase == "move") {
    f->second = {ev.x, ev.y};
    if (fingers.size() == 2) {
      double now = spread(fingers);
      // The scale is relative to the previous move, not to the start: distances of 100, 110 and
      // 121 give 1.1 twice. A zero distance is skipped, which avoids dividing by it and sending a
      // scale of 0.
      if (pinchDist > 0 && now > 0) {
        double cx = 0, cy = 0;
        for (const auto& [_, p] : fingers) {
          cx += p.first;
          cy += p.second;
        }
        cx /= static_cast<double>(fingers.size());
        cy /= static_cast<double>(fingers.size());
        deliver(at(2, cx, cy, true));
        auto e = at(8, cx, cy, true);
        e.Scale = now / pinchDist;
        deliver(e);
      }
      pinchDist = now;
    } else if (touching && ev.pointer == primary) {
      // After a pinch touching is false, so the finger left on the glass does not start dragging.
      deliver(at(2, ev.x, ev.y, true));
    }
    return;
  }
  if (ev.phase != "up" && ev.phase != "cancel") return;
  fingers.erase(f);
  fingerSeen.erase(ev.pointer);
  // When a third finger lifts, the distance is taken afresh from the two that remain, or their
  // next move would make the scale jump.
  pinchDist = fingers.size() == 2 ? spread(fingers) : 0;
  if (!touching || ev.pointer != primary) return;
  touching = false;
  if (ev.phase == "cancel") {
    // cancelTouch clears touching again, harmlessly.
    cancelTouch();
    return;
  }
  auto e = at(4, ev.x, ev.y, true);
  e.Clicks = taps;
  deliver(e);
  deliver(at(6, 0, 0, true));
  // Only a real release sets the reference for the next tap; the cancel branch has returned by
  // now.
  lastTapX = ev.x;
  lastTapY = ev.y;
  lastTapTime = ev.time;
}

// Handles the host keyboard's edits and questions. The three queries write their own reply and
// return, while the edits and TextState fall through to the end, which answers with the state
// after the change. Without a usable client, edits become key and text events for the content.
void surface::textEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) {
  using wire::EventOp;
  // A client whose input is not active is treated as absent.
  auto* c = text.Active ? text.Client.get() : nullptr;
  switch (static_cast<EventOp>(op)) {
    case EventOp::TextReplace: {
      wire::TextReplaceEvent ev;
      ev.Decode(r);
      const bool composing = c && c->MarkedRange().has_value();
      // A lone newline or tab acts as the Enter or Tab key, the codes 1 and 4 of keyCode. With a
      // range, or while the client is composing, it is text like any other.
      if (!ev.hasRange && !composing && (ev.text == "\n" || ev.text == "\t")) {
        pressKey(ev.text == "\n" ? 1 : 4);
      } else if (c) {
        // A null range leaves it to the client where the text goes.
        auto range = ev.hasRange ? std::make_shared<platform::TextRange>(
                                       platform::TextRange{clampInt(ev.start), clampInt(ev.end)})
                                 : nullptr;
        c->ReplaceText(range, ev.text);
      } else if (!ev.text.empty()) {
        type(ev.text);
      }
      break;
    }
    case EventOp::TextMark: {
      wire::TextMarkEvent ev;
      ev.Decode(r);
      if (c) {
        auto range = ev.hasRange ? std::make_shared<platform::TextRange>(
                                       platform::TextRange{clampInt(ev.start), clampInt(ev.end)})
                                 : nullptr;
        c->SetMarkedText(range, ev.text, {clampInt(ev.selStart), clampInt(ev.selEnd)});
      } else {
        // With no client to hold the composition it is kept here, so that TextUnmark can later
        // commit it as typed text.
        marked = ev.text;
        auto e = surfaceEvent(15);
        e.Text = ev.text;
        // The host counts UTF-16 units, while this event's caret counts code points.
        e.Caret = charsBefore(ev.text, ev.selStart);
        deliver(e);
      }
      break;
    }
    case EventOp::TextUnmark:
      r.Int();
      if (c) {
        c->UnmarkText();
      } else if (!marked.empty()) {
        // Emptied before type runs, which would otherwise send a second event 15 to end the same
        // composition.
        std::string was = std::exchange(marked, std::string());
        deliver(surfaceEvent(15));
        type(was);
      }
      break;
    case EventOp::TextDelete: {
      wire::TextDeleteEvent ev;
      ev.Decode(r);
      // A negative count becomes 0 and a huge one 4096, which bounds the key presses made below.
      const int64_t before = std::clamp<int64_t>(ev.before, 0, kDeleteMax);
      const int64_t after = std::clamp<int64_t>(ev.after, 0, kDeleteMax);
      // Without a client, or in a secure field, the deletion is made of Backspace (3) and Delete
      // (6) presses instead of edits to a range.
      if (!c || text.Traits.Secure) {
        for (int64_t i = 0; i < before; i++) pressKey(3);
        for (int64_t i = 0; i < after; i++) pressKey(6);
        break;
      }
      const int64_t length = c->TextForRange({INT_MAX, INT_MAX}).Actual.End;
      // Text after the selection goes first, as removing it does not shift the offsets before it.
      // The selected text itself is not part of either range.
      if (after > 0) {
        auto sel = c->Selection().Range;
        int64_t end = std::min<int64_t>(int64_t{sel.End} + after, length);
        // With "a", an emoji and "b" and the caret at 1, after = 1 puts end at 2, inside the pair.
        // The range 1 to 3 reads as one emoji, so end becomes 3 and the whole character goes.
        if (end < length && oneAstral(c->TextForRange({clampInt(end - 1), clampInt(end + 1)}).Text))
          end++;
        if (end > sel.End)
          c->ReplaceText(
              std::make_shared<platform::TextRange>(platform::TextRange{sel.End, clampInt(end)}),
              "");
      }
      if (before > 0) {
        auto sel = c->Selection().Range;
        int64_t start = std::max<int64_t>(int64_t{sel.Start} - before, 0);
        // The mirror case: in the same text with the caret at 3, before = 1 gives start 2, which
        // moves back to 1.
        if (start > 0 &&
            oneAstral(c->TextForRange({clampInt(start - 1), clampInt(start + 1)}).Text))
          start--;
        if (start < sel.Start)
          c->ReplaceText(std::make_shared<platform::TextRange>(
                             platform::TextRange{clampInt(start), sel.Start}),
                         "");
      }
      break;
    }
    case EventOp::TextSelect: {
      wire::TextSelectEvent ev;
      ev.Decode(r);
      // The cast gives null both for no client and for one that cannot set its selection; the
      // event then changes nothing, but the state is still sent back.
      if (auto* s = dynamic_cast<platform::TextSelectionSetter*>(c))
        s->SetTextSelection({clampInt(ev.start), clampInt(ev.end)});
      break;
    }
    case EventOp::TextCommand: {
      wire::TextCommandEvent ev;
      ev.Decode(r);
      static const struct {
        std::string_view name;
        uint16_t key;
      } commands[] = {{"up", 14}, {"down", 15},   {"left", 12},         {"right", 13},
                      {"tab", 4}, {"newline", 1}, {"deleteForward", 6}, {"deleteBackward", 3}};
      // Known commands become the key codes that keyCode uses; others stay 0 and go to the content
      // by name in event 18.
      uint16_t k = 0;
      for (const auto& cmd : commands)
        if (cmd.name == ev.command) k = cmd.key;
      if (k) {
        pressKey(k);
      } else {
        auto e = surfaceEvent(18);
        e.Text = ev.command;
        deliver(e);
      }
      break;
    }
    case EventOp::TextState:
      r.Int();
      break;
    case EventOp::TextRange: {
      wire::TextRangeEvent ev;
      ev.Decode(r);
      wire::TextRangeReply out;
      if (c) {
        auto got = c->TextForRange({clampInt(ev.start), clampInt(ev.end)});
        out.text = got.Text;
        out.start = got.Actual.Start;
        out.end = got.Actual.End;
      }
      out.Encode(reply);
      return;
    }
    case EventOp::TextBounds: {
      wire::TextBoundsEvent ev;
      ev.Decode(r);
      wire::TextBoundsReply out;
      if (c) {
        if (auto b = c->BoundsForRange({clampInt(ev.start), clampInt(ev.end)})) {
          out.ok = true;
          out.x = b->Rect.X;
          out.y = b->Rect.Y;
          out.width = b->Rect.W;
          out.height = b->Rect.H;
          // Tells the host where the measured range really ended, which may be before the end it
          // asked for.
          out.end = b->Actual.End;
        }
      }
      out.Encode(reply);
      return;
    }
    case EventOp::TextIndexAt: {
      wire::TextIndexAtEvent ev;
      ev.Decode(r);
      wire::TextIndexAtReply out;
      if (c) {
        if (auto i = c->IndexForPoint(ev.x, ev.y)) {
          out.ok = true;
          out.index = *i;
        }
      }
      out.Encode(reply);
      return;
    }
    default:
      return;
  }
  // The host now holds this state; the next synchronisation need not send
  // it back.
  auto snap = takeSnapshot(text);
  // Just the snapshot fields are refreshed, so a changed keyboard trait still differs from
  // textSent and gets sent.
  putSnapshot(textSent, snap);
  stateReply(snap).Encode(reply);
}

// Decodes one host event for this surface and passes it on. False means that the event is not one
// of the surface's, so the caller must deal with it.
bool surface::input(uint64_t op, wire::Reader& r, wire::Writer& reply) {
  using wire::EventOp;
  switch (static_cast<EventOp>(op)) {
    case EventOp::BackGesture: {
      wire::BackGestureEvent ev;
      ev.Decode(r);
      // The gesture has no fields of its own in the event: Text carries the phase and Scale the
      // progress.
      auto e = surfaceEvent(34);
      e.Text = ev.phase;
      e.Scale = ev.progress;
      deliver(e);
      return true;
    }
    case EventOp::ViewPressed: {
      wire::ViewPressedEvent ev;
      ev.Decode(r);
      deliver(at(31, ev.x, ev.y, false));
      return true;
    }
    case EventOp::StackPopped: {
      wire::StackPoppedEvent ev;
      ev.Decode(r);
      auto e = surfaceEvent(36);
      e.To = clampInt(ev.depth);
      deliver(e);
      return true;
    }
    case EventOp::SurfaceChanged: {
      wire::SurfaceChangedEvent ev;
      ev.Decode(r);
      // The new handle is stored before the content hears of the change. Event 30 is sent only
      // when an existing surface is replaced by another or lost, so the first surface and a repeat
      // of the same one skip it.
      auto old = std::exchange(handle, static_cast<uintptr_t>(ev.handle));
      // A rate of zero or less leaves the last known one in place.
      if (ev.refresh > 0) refresh = ev.refresh;
      if (old != 0 && old != handle) deliver(surfaceEvent(30));
      if (handle != 0) RequestFrame();
      return true;
    }
    case EventOp::SurfaceDestroyed:
      r.Int();
      // A second destroy, or one before there was a surface, sends nothing.
      if (handle != 0) {
        handle = 0;
        deliver(surfaceEvent(30));
      }
      return true;
    case EventOp::Touch: {
      wire::TouchEvent ev;
      ev.Decode(r);
      touch(ev);
      return true;
    }
    case EventOp::Scroll: {
      wire::ScrollEvent ev;
      ev.Decode(r);
      auto e = at(7, ev.x, ev.y, false);
      e.DX = ev.dx;
      e.DY = ev.dy;
      e.Precise = ev.precise;
      e.Momentum = ev.phase == "momentum";
      deliver(e);
      return true;
    }
    case EventOp::Key: {
      wire::KeyEvent ev;
      ev.Decode(r);
      // A key name that keyCode does not know is still delivered, with code 0.
      auto e = surfaceEvent(ev.down ? 9 : 10, static_cast<uint16_t>(keyCode(ev.key)));
      e.Mods = static_cast<uint8_t>(ev.mods);
      e.Repeat = ev.repeated;
      wire::KeyReply out;
      out.handled = deliver(e);
      out.Encode(reply);
      return true;
    }
    case EventOp::TextReplace:
    case EventOp::TextMark:
    case EventOp::TextUnmark:
    case EventOp::TextDelete:
    case EventOp::TextSelect:
    case EventOp::TextCommand:
    case EventOp::TextState:
    case EventOp::TextRange:
    case EventOp::TextBounds:
    case EventOp::TextIndexAt:
      textEvent(op, r, reply);
      return true;
    case EventOp::TextInputEnded:
      return true;
    case EventOp::AccessibilityTree: {
      r.Int();
      // The first request switches accessibility on, and from then on UpdateAccessibility reports
      // changes. Event 23 goes out before the tree is encoded, so a tree the content supplies
      // while handling it is already in this reply.
      if (!accessOn) {
        accessOn = true;
        deliver(surfaceEvent(23));
      }
      wire::AccessibilityTreeReply out;
      out.nodes = encodeTree(access.get());
      out.Encode(reply);
      return true;
    }
    case EventOp::AccessibilityAction: {
      wire::AccessibilityActionEvent ev;
      ev.Decode(r);
      int kind = actionKind(ev.action);
      wire::AccessibilityActionReply out;
      // A gone surface has no content left to act.
      if (kind >= 0 && !gone) {
        auto e = surfaceEvent(24);
        e.ID = static_cast<uint64_t>(ev.node);
        e.Action = static_cast<uint8_t>(kind);
        deliver(e);
        // Says that the action was passed on, not that the content acted on it, as the result of
        // deliver is not used.
        out.handled = true;
      }
      out.Encode(reply);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kivo::mobile
