// Surface input through the C boundary: gestures, keys, the text-input
// protocol, the accessibility tree and cursors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "kivo/internal/mobile/window_fixture.h"
#include "kivo/internal/mobile/wire/nested.h"
#include "kivo/transfer/transfer.h"

namespace kivo::mobile::testing {
namespace {

using wire::EventOp;

// A surface event as text: its kind and the fields that are set.
std::string show(const platform::SurfaceEvent& e) {
  // The kind always leads and zero fields are left out, so an event at 0,0 prints no position: a
  // touch there is just "2 t". A wanted string without a field therefore means that field is zero
  // or empty.
  std::string out = std::to_string(e.Kind);
  char buf[64];
  // Each piece is copied to the output before the buffer is used again. With %g a coordinate of
  // -1000000 prints as "-1e+06", the spelling the gesture tests expect.
  auto add = [&](const char* fmt, auto... v) {
    std::snprintf(buf, sizeof buf, fmt, v...);
    out += buf;
  };
  if (e.X || e.Y) add("@%g,%g", e.X, e.Y);
  if (e.Button) add(" b%d", e.Button);
  if (e.Clicks) add(" c%d", e.Clicks);
  if (e.Touch) out += " t";
  if (e.Canceled) out += " cancel";
  if (e.Scale) add(" s%g", e.Scale);
  if (e.DX || e.DY) add(" d%g,%g", e.DX, e.DY);
  if (e.Precise) out += " p";
  if (e.Momentum) out += " mo";
  if (e.Key) add(" k%d", int{e.Key});
  if (e.Mods) add(" m%d", int{e.Mods});
  if (e.Repeat) out += " r";
  if (!e.Text.empty()) out += " '" + e.Text + "'";
  if (e.Caret) add(" ^%d", e.Caret);
  if (e.ID) add(" id%llu", static_cast<unsigned long long>(e.ID));
  if (e.Action) add(" a%d", int{e.Action});
  if (e.To) add(" to%d", e.To);
  return out;
}

// Builds a touch event. The arguments are not in wire order: the kind goes out before the
// position, and the buttons and time come last. The defaults suit a finger; mouse and pen tests
// pass their own kind and buttons.
B touch(int64_t id, int64_t pointer, const std::string& phase, double x, double y, double time,
        const std::string& kind = "touch", int64_t buttons = 0) {
  return ev(EventOp::Touch, [&](wire::Writer& w) {
    w.Int(id);
    w.Int(pointer);
    w.String(phase);
    w.String(kind);
    w.Float(x);
    w.Float(y);
    w.Float(0.5);
    w.Int(buttons);
    w.Float(time);
  });
}

// Turns UTF-8 into the UTF-16 units that Doc stores and counts in. The input must be well-formed,
// because the lead byte alone decides how many bytes are taken.
std::u16string u16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. Each byte that follows adds six more.
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; k++) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // Beyond the basic plane one character becomes two units. The bytes F0 9F 98 80 give
      // 0x1F600; less 0x10000 that is 0xF600, whose upper bits give 0xD83D and whose lower ten
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// The way back from u16, used to compare a Doc's text with plain literals and to answer
// TextForRange.
std::string u8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) {
      // The increment inside the expression takes the second unit as well, so the loop does not
      // meet it again as a lone half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // Reached by a low half with no high half before it, or by a high half that is the last
      // unit, as when a range is cut through a pair.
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

// A text field of the drawn content: UTF-16 offsets, a selection and an
// optional marked range; it clamps every range to its text.
class Doc : public platform::TextInputClient, public platform::TextSelectionSetter {
 public:
  // The caret is an offset in UTF-16 units, not in bytes or characters, and starts as an empty
  // selection.
  explicit Doc(std::string_view s, int caret) : text(u16(s)), sel{{caret, caret}} {}

  // The end is held against the start already clamped, so a reversed range becomes empty instead
  // of negative: {3, 1} in a longer text gives {3, 3}.
  platform::TextRange clamp(platform::TextRange r) const {
    int n = static_cast<int>(text.size());
    r.Start = std::clamp(r.Start, 0, n);
    r.End = std::clamp(r.End, r.Start, n);
    return r;
  }
  // Every unit is 10 wide, so the left edge is ten times the start offset: a caret at 6 sits at x
  // 60. Width and height stay the same however long the range is.
  std::optional<platform::RangeBounds> BoundsForRange(const platform::TextRange& r) override {
    if (noBounds) return std::nullopt;
    auto c = clamp(r);
    return platform::RangeBounds{{10.0 * c.Start, 5, 2, 20}, c};
  }
  // The reverse of BoundsForRange: x 30 is index 3. The vertical position plays no part.
  std::optional<int> IndexForPoint(double x, double) override { return static_cast<int>(x / 10); }
  std::optional<platform::TextRange> MarkedRange() override { return mark; }
  // A null range means the current selection. Afterwards the caret stands behind the inserted text
  // and any mark is gone: "," put at 5 in "hello world" leaves the caret at 6. The log records the
  // clamped range, not the one asked for.
  void ReplaceText(std::shared_ptr<platform::TextRange> range, const std::string& t) override {
    auto r = clamp(range ? *range : sel.Range);
    log.push_back("replace " + std::to_string(r.Start) + "-" + std::to_string(r.End) + " '" + t +
                  "'");
    auto add = u16(t);
    text.replace(static_cast<size_t>(r.Start), static_cast<size_t>(r.End - r.Start), add);
    int at = r.Start + static_cast<int>(add.size());
    sel.Range = {at, at};
    mark.reset();
  }
  platform::TextSelection Selection() override { return sel; }
  // Only records the call and a mark as long as the new text, starting at 0. The text and the
  // selection stay as they were, which the expectations of later replacements depend on.
  void SetMarkedText(std::shared_ptr<platform::TextRange> range, const std::string& t,
                     const platform::TextRange& selected) override {
    log.push_back(std::string("mark ") + (range ? "range" : "none") + " '" + t + "' " +
                  std::to_string(selected.Start) + "-" + std::to_string(selected.End));
    mark = platform::TextRange{0, static_cast<int>(u16(t).size())};
  }
  // Hands back the clamped range beside the text, so the caller learns what it really got when it
  // asked for too much.
  platform::RangeText TextForRange(const platform::TextRange& r) override {
    auto c = clamp(r);
    unitsRead += static_cast<size_t>(c.End - c.Start);
    return {u8(std::u16string_view(text).substr(static_cast<size_t>(c.Start),
                                                static_cast<size_t>(c.End - c.Start))),
            c};
  }
  void UnmarkText() override {
    log.push_back("unmark");
    mark.reset();
  }
  void SetTextSelection(const platform::TextRange& r) override { sel.Range = clamp(r); }

  std::u16string text;
  platform::TextSelection sel;
  std::optional<platform::TextRange> mark;
  // Makes BoundsForRange answer nothing, so that a test can see where the caret rectangle comes
  // from when the client has none.
  bool noBounds = false;
  // Replacements, marks and unmarks in the order they came; selection changes are not recorded.
  std::vector<std::string> log;
  size_t unitsRead = 0;  // what TextForRange handed out
};

// Reads a reply into its struct. Bytes left over or a read error fail the test, so the reply and
// the fields R visits must agree exactly. With no reply at all the test fails and a default R
// comes back, so the caller can go on.
template <class R>
R decodeReply(const Reply& got) {
  R out;
  EXPECT_TRUE(got.has_value());
  if (!got) return out;
  wire::Reader r(*got);
  out.Visit(fieldReader{r});
  EXPECT_TRUE(r.Err.ok());
  EXPECT_TRUE(r.Buf.empty()) << "bytes left over";
  return out;
}

// The fixture holds one surface window with its handler and wire id. Tests send events through
// event or text, then look at both directions: heard for what the content received, calls and sent
// for what the host was told.
class Input : public Mobile {
 protected:
  void SetUp() override {
    Mobile::SetUp();
    fresh();
  }
  // A new surface window becomes the one under test.
  void fresh() {
    platform::WindowOptions so;
    so.Surface = true;
    // LayerChangesAndSurfaceNotices sends this same handle first and counts on it being the layer
    // the window already has.
    layer = 0x5000;
    auto made = make("s", so);
    w = made.first;
    h = made.second;
    // The id must follow the new window, since the event helpers write it into what they send.
    id = wireNumber(w->id);
    // Drops the calls that creating the window made, so that a test's expectations begin from
    // nothing.
    forget();
  }
  // The surface events since the last call, as text.
  S heard() {
    // Empties the handler's list as it reads, so each event is reported once and a test can check
    // step by step. It also serves to throw away events a test does not care about.
    S out;
    for (const auto& e : h->surfaceEvents) out.push_back(show(e));
    h->surfaceEvents.clear();
    return out;
  }
  // The calls of one kind since the last forget.
  template <class M>
  std::vector<M> sent() {
    // The first byte of a raw call is its opcode. Other kinds are skipped, and nothing is cleared:
    // a second call sees the same messages again unless forget comes between.
    std::vector<M> out;
    for (const auto& c : rawCalls())
      if (c.at(0) == M::Opcode) out.push_back(decodeCall<M>(c));
    return out;
  }
  // Writes the window id first, as the text and accessibility events here expect, so callers add
  // only the fields that follow it.
  Reply text(EventOp op, const std::function<void(wire::Writer&)>& fields = {}) {
    return event(ev(op, [&](wire::Writer& wr) {
      wr.Int(id);
      if (fields) fields(wr);
    }));
  }
  // Makes the document the active text client. The message this sends to the host is forgotten, so
  // tests see only what their own events cause.
  void useDoc(const std::shared_ptr<Doc>& d, bool secure = false) {
    platform::TextInputState st;
    st.Active = true;
    st.Client = d;
    st.Traits.Secure = secure;
    w->s->SetTextInput(st);
    forget();
  }
  // Text input that is on but has no client: text then reaches the content as surface events
  // instead of edits.
  void activeNoClient() {
    platform::TextInputState st;
    st.Active = true;
    w->s->SetTextInput(st);
    forget();
  }

  std::shared_ptr<window> w;
  std::shared_ptr<Handler> h;
  int64_t id = 0;
};

// A finger down is heard as kinds 2 and 3, its release as 4 and 6. Taps count up when they are
// close in time and place: 0.25 after the last press and 10 points away still counts, 0.55 after
// it or 24 points away does not.
TEST_F(Input, TouchGestures) {
  struct step {
    int64_t pointer;
    const char* phase;
    double x, y, time;
  };
  // Pinch numbers come from the two fingers: at x 110 and 210 they are 100 apart, and moving the
  // second to 260 makes it 150, hence scale 1.5 around the middle, 185. For lost releases, a
  // finger last seen 8 earlier is kept and one last seen 19 earlier is dropped.
  struct {
    const char* name;
    bool devTools;
    std::vector<step> steps;
    S want;
  } cases[] = {
      {"taps close in time and place count up; a late one starts again",
       false,
       {{1, "down", 10, 10, 1.0},
        {1, "up", 10, 10, 1.05},
        {1, "down", 20, 10, 1.25},
        {1, "up", 20, 10, 1.3},
        {1, "down", 20, 10, 1.8},
        {1, "up", 20, 10, 1.85}},
       {"2@10,10 t", "3@10,10 c1 t", "4@10,10 c1 t", "6 t", "2@20,10 t", "3@20,10 c2 t",
        "4@20,10 c2 t", "6 t", "2@20,10 t", "3@20,10 c1 t", "4@20,10 c1 t", "6 t"}},
      {"a tap 24 points away is a new tap",
       false,
       {{1, "down", 0, 0, 1.0}, {1, "up", 0, 0, 1.0}, {1, "down", 24, 0, 1.1}},
       {"2 t", "3 c1 t", "4 c1 t", "6 t", "2@24,0 t", "3@24,0 c1 t"}},
      {"a second finger cancels the touch and pinches follow",
       false,
       {{1, "down", 100, 100, 1},
        {1, "move", 110, 100, 1},
        {2, "down", 210, 100, 1},
        {2, "move", 260, 100, 1},
        {2, "up", 260, 100, 1},
        {1, "up", 110, 100, 1}},
       {"2@100,100 t", "3@100,100 c1 t", "2@110,100 t", "4@-1e+06,-1e+06 t cancel", "6 t",
        "2@185,100 t", "8@185,100 t s1.5"}},
      {"moves and releases of fingers never down are ignored",
       false,
       {{7, "move", 1, 1, 1}, {7, "up", 1, 1, 1}, {7, "cancel", 1, 1, 1}},
       {}},
      {"a cancelled touch is released far away",
       false,
       {{1, "down", 5, 5, 1}, {1, "cancel", 5, 5, 1}},
       {"2@5,5 t", "3@5,5 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t"}},
      {"four fingers with developer tools press key 27",
       true,
       {{1, "down", 0, 0, 1}, {2, "down", 9, 0, 1}, {3, "down", 0, 9, 1}, {4, "down", 9, 9, 1}},
       {"2 t", "3 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t", "9 k27", "10 k27"}},
      {"four fingers without developer tools do nothing more",
       false,
       {{1, "down", 0, 0, 1}, {2, "down", 9, 0, 1}, {3, "down", 0, 9, 1}, {4, "down", 9, 9, 1}},
       {"2 t", "3 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t"}},
      {"a finger whose release was lost is forgotten when another comes down much later",
       false,
       {{1, "down", 5, 5, 1},
        {2, "down", 7, 7, 20},
        {2, "up", 7, 7, 20.1},
        {3, "down", 7, 7, 20.2},
        {3, "up", 7, 7, 20.3},
        {1, "up", 5, 5, 21}},
       {"2@5,5 t", "3@5,5 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t", "2@7,7 t", "3@7,7 c1 t",
        "4@7,7 c1 t", "6 t", "2@7,7 t", "3@7,7 c2 t", "4@7,7 c2 t", "6 t"}},
      {"a finger held still is not forgotten by one that comes soon",
       false,
       {{1, "down", 100, 100, 1}, {2, "down", 200, 100, 9}, {2, "move", 250, 100, 9}},
       {"2@100,100 t", "3@100,100 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t", "2@175,100 t",
        "8@175,100 t s1.5"}},
      {"a finger that comes down again lost its release",
       false,
       {{1, "down", 5, 5, 1}, {1, "down", 6, 6, 1.5}, {1, "up", 6, 6, 1.6}},
       {"2@5,5 t", "3@5,5 c1 t", "4@-1e+06,-1e+06 t cancel", "6 t", "2@6,6 t", "3@6,6 c1 t",
        "4@6,6 c1 t", "6 t"}},
  };
  for (const auto& c : cases) {
    // Click counts and known fingers live on between events, so each case needs a window of its
    // own. The developer tools flag is set after this, because the window is replaced here.
    fresh();
    w->devTools = c.devTools;
    for (const auto& s : c.steps) event(touch(id, s.pointer, s.phase, s.x, s.y, s.time));
    EXPECT_EQ(heard(), c.want) << c.name;
    // Gestures go to the content only; none of them may cause a call to the host.
    EXPECT_EQ(calls(), S{}) << c.name;
  }
}

TEST_F(Input, TheFingersKnownAreBoundedByAHand) {
  // Releases lost one after another: never more than ten fingers kept, and
  // the eleventh starts afresh as a touch of its own.
  for (int64_t p = 1; p <= 25; p++) {
    // The presses are 0.01 apart, far too close for a finger to be dropped for its age, so only
    // the limit on their number can remove any.
    event(touch(id, p, "down", 1, 1, 1 + 0.01 * static_cast<double>(p)));
    EXPECT_LE(w->s->fingers.size(), 10u);
    // Each known finger has its own entry in fingerSeen; the two must be cleared together or the
    // times of forgotten fingers would pile up.
    EXPECT_EQ(w->s->fingerSeen.size(), w->s->fingers.size());
  }
  heard();
  // Fingers 1 to 10 fill the hand, 11 starts afresh, 11 to 20 fill it again and 21 starts afresh,
  // so 21 to 25 are known here. Releasing 25 leaves four.
  event(touch(id, 25, "up", 1, 1, 2));
  event(touch(id, 26, "down", 1, 1, 2.1));
  EXPECT_EQ(w->s->fingers.size(), 5u);  // 21 to 24 and 26
}

// Mouse and pen events carry no touch mark, and a press comes without the move that goes before it
// for a finger.
TEST_F(Input, PointersAndScrolling) {
  event(touch(id, 1, "down", 3, 4, 0, "mouse", 2));
  event(touch(id, 1, "move", 5, 6, 0, "mouse", 2));
  // The release arrives with no buttons held, yet it must name button 1, so the button has to be
  // remembered from the press.
  event(touch(id, 1, "up", 5, 6, 0, "mouse", 0));
  event(touch(id, 1, "down", 1, 1, 0, "pen", 1));
  event(touch(id, 1, "hover", 2, 2, 0, "pen", 0));
  // Unlike a cancelled finger, a cancelled pen sends no far away release, only kind 6.
  event(touch(id, 1, "cancel", 2, 2, 0, "pen", 0));
  auto scroll = [&](const char* phase, bool precise) {
    return ev(EventOp::Scroll, [&](wire::Writer& wr) {
      wr.Int(id);
      // Position first, then the two distances, which must arrive with their signs unchanged. The
      // phase "momentum" sets the momentum mark and "changed" does not.
      for (double v : {1.0, 2.0, -3.0, 4.5}) wr.Float(v);
      wr.Bool(precise);
      wr.String(phase);
    });
  };
  event(scroll("momentum", true));
  event(scroll("changed", false));
  EXPECT_EQ(heard(), (S{"3@3,4 b1 c1", "2@5,6", "4@5,6 b1 c1", "3@1,1 c1", "2@2,2", "6",
                        "7@1,2 d-3,4.5 p mo", "7@1,2 d-3,4.5"}));
}

TEST_F(Input, KeysReplyWhatTheContentDid) {
  // The key numbers the handler claims to have used. They decide the one-byte reply: 1 for a press
  // it handled, 0 for the rest.
  h->keysHandled = {1, 50};
  auto key = [&](bool down, const char* name, int64_t mods, bool repeated) {
    return event(ev(EventOp::Key, [&](wire::Writer& wr) {
      wr.Int(id);
      wr.Bool(down);
      wr.String(name);
      wr.String("ignored");
      wr.Int(mods);
      wr.Bool(repeated);
    }));
  };
  EXPECT_EQ(key(true, "Enter", 0, false), (Reply{B{1}}));
  EXPECT_EQ(key(true, "a", 4, true), (Reply{B{1}}));
  // Letters are numbered in a row from 50 whatever their case: "a" is 50 and "Q", sixteen further
  // on, is 66. The handler does not claim 66, so the reply is 0.
  EXPECT_EQ(key(true, "Q", 0, false), (Reply{B{0}}));
  // A release answers 0 even for a key whose press was handled.
  EXPECT_EQ(key(false, "Enter", 0, false), (Reply{B{0}}));
  // A name with no key number still reaches the content, as a press with key 0, which prints as a
  // bare "9".
  EXPECT_EQ(key(true, "F13", 0, false), (Reply{B{0}}));
  EXPECT_EQ(heard(), (S{"9 k1", "9 k50 m4 r", "9 k66", "10 k1", "9"}));
  for (const auto& e : h->surfaceEvents) EXPECT_EQ(e.Key, e.PhysicalKey);
}

TEST_F(Input, TextEventsWithoutAClient) {
  activeNoClient();
  auto replace = [&](const std::string& t) {
    text(EventOp::TextReplace, [&](wire::Writer& wr) {
      wr.Bool(false);
      wr.Int(0);
      wr.Int(0);
      wr.String(t);
    });
  };
  auto mark = [&](const std::string& t, int64_t selStart) {
    text(EventOp::TextMark, [&](wire::Writer& wr) {
      wr.Bool(false);
      wr.Int(0);
      wr.Int(0);
      wr.String(t);
      wr.Int(selStart);
      wr.Int(selStart);
    });
  };
  auto del = [&](int64_t before, int64_t after) {
    return text(EventOp::TextDelete, [&](wire::Writer& wr) {
      wr.Int(before);
      wr.Int(after);
    });
  };
  auto command = [&](const std::string& c) {
    text(EventOp::TextCommand, [&](wire::Writer& wr) { wr.String(c); });
  };

  replace("\n");
  replace("\t");
  replace("");
  replace("hi");
  // A line feed and a tab become a press and release of their keys, empty text makes no event, and
  // other text arrives whole as kind 14.
  EXPECT_EQ(heard(), (S{"9 k1", "10 k1", "9 k4", "10 k4", "14 'hi'"}));

  // The host counts the caret in UTF-16 units, the content in characters. In the second mark,
  // offset 2 lies behind a pair that is one character, so the caret heard is 1.
  mark("ab", 1);
  mark("\xF0\x9F\x98\x80x", 2);  // one character outside the basic plane, then x
  EXPECT_EQ(heard(), (S{"15 'ab' ^1", "15 '\xF0\x9F\x98\x80x' ^1"}));
  // Ending a composition clears it with an empty kind 15 and then commits its text as kind 14.
  text(EventOp::TextUnmark);
  text(EventOp::TextUnmark);  // nothing marked any more
  EXPECT_EQ(heard(), (S{"15", "14 '\xF0\x9F\x98\x80x'"}));
  mark("ka", 2);
  replace("K");  // typing ends the composition first
  // The typed text takes the place of the composition: "ka" is cleared and never committed.
  EXPECT_EQ(heard(), (S{"15 'ka' ^2", "15", "14 'K'"}));

  // Counts far beyond any text are bounded; negative ones are none.
  auto got = decodeReply<wire::TextStateReply>(del(2, 1));
  EXPECT_EQ(heard(), (S{"9 k3", "10 k3", "9 k3", "10 k3", "9 k6", "10 k6"}));
  // A mark start of -1 stands for no marked text; 0 would be a real position.
  EXPECT_EQ(got.markStart, -1);
  EXPECT_EQ(got.text, "");
  del(-5, INT64_MAX);
  // The -5 counts as zero, and the huge count is cut to 4096 presses, each heard as a press and a
  // release: 8192 events.
  EXPECT_EQ(h->surfaceEvents.size(), 2u * 4096);
  heard();

  for (const char* c : {"up", "down", "left", "right", "tab", "newline", "deleteForward",
                        "deleteBackward", "selectAll"})
    command(c);
  // Each command becomes a key press and release, except "selectAll", which has no key here and
  // arrives as kind 18 with its name as text.
  EXPECT_EQ(heard(),
            (S{"9 k14", "10 k14", "9 k15", "10 k15", "9 k12", "10 k12", "9 k13", "10 k13", "9 k4",
               "10 k4", "9 k1", "10 k1", "9 k6", "10 k6", "9 k3", "10 k3", "18 'selectAll'"}));

  // Without a client the questions have empty answers.
  auto range = decodeReply<wire::TextRangeReply>(text(EventOp::TextRange, [](wire::Writer& wr) {
    wr.Int(0);
    wr.Int(5);
  }));
  EXPECT_EQ(range.text, "");
  auto bounds = decodeReply<wire::TextBoundsReply>(text(EventOp::TextBounds, [](wire::Writer& wr) {
    wr.Int(0);
    wr.Int(5);
  }));
  EXPECT_FALSE(bounds.ok);
  auto index = decodeReply<wire::TextIndexAtReply>(text(EventOp::TextIndexAt, [](wire::Writer& wr) {
    wr.Float(30);
    wr.Float(0);
  }));
  EXPECT_FALSE(index.ok);

  // Turning text input off drops the composition.
  mark("zz", 0);
  heard();
  w->s->SetTextInput({});
  EXPECT_EQ(w->s->marked, "");
}

TEST_F(Input, TextEventsWithAClient) {
  auto d = std::make_shared<Doc>("hello world", 5);
  useDoc(d);
  auto replace = [&](bool hasRange, int64_t s, int64_t e, const std::string& t) {
    return decodeReply<wire::TextStateReply>(text(EventOp::TextReplace, [&](wire::Writer& wr) {
      wr.Bool(hasRange);
      wr.Int(s);
      wr.Int(e);
      wr.String(t);
    }));
  };
  // Without a range the text goes in at the selection, and the two numbers sent with it are
  // ignored.
  auto got = replace(false, 0, 0, ",");
  EXPECT_EQ(u8(d->text), "hello, world");
  EXPECT_EQ(got.text, "hello, world");
  EXPECT_EQ(got.selStart, 6);
  EXPECT_EQ(got.length, 12);
  EXPECT_EQ(got.x, 60);  // the caret comes from the client
  replace(true, 0, 5, "HELLO");
  EXPECT_EQ(u8(d->text), "HELLO, world");
  // The line feed must not reach the document, which the text read further down confirms: it holds
  // only the line feed typed while composing.
  replace(false, 0, 0, "\n");  // a line feed outside composition is Enter
  EXPECT_EQ(heard(), (S{"9 k1", "10 k1"}));

  text(EventOp::TextMark, [](wire::Writer& wr) {
    wr.Bool(false);
    wr.Int(0);
    wr.Int(0);
    wr.String("ni");
    wr.Int(2);
    wr.Int(2);
  });
  EXPECT_EQ(d->log.back(), "mark none 'ni' 2-2");
  got = replace(false, 0, 0, "\n");  // while composing, the client takes it
  EXPECT_EQ(heard(), S{});
  // The caret is at 5 because "HELLO" was put over 0 to 5, and marking did not move it. The line
  // feed makes the text 13 units long.
  EXPECT_EQ(d->log.back(), "replace 5-5 '\n'");
  // The replacement has already removed the document's mark, but the unmark is still passed on to
  // the client.
  text(EventOp::TextUnmark);
  EXPECT_EQ(d->log.back(), "unmark");

  // The selection setter is optional and used when there.
  text(EventOp::TextSelect, [](wire::Writer& wr) {
    wr.Int(1);
    wr.Int(3);
  });
  EXPECT_EQ(d->sel.Range, (platform::TextRange{1, 3}));

  auto range = decodeReply<wire::TextRangeReply>(text(EventOp::TextRange, [](wire::Writer& wr) {
    wr.Int(0);
    wr.Int(100);
  }));
  // The end asked for, 100, comes back as 13, the length of the text.
  EXPECT_EQ(range.text, "HELLO\n, world");
  EXPECT_EQ(range.end, 13);
  auto bounds = decodeReply<wire::TextBoundsReply>(text(EventOp::TextBounds, [](wire::Writer& wr) {
    wr.Int(2);
    wr.Int(4);
  }));
  EXPECT_TRUE(bounds.ok);
  EXPECT_EQ(bounds.x, 20);
  EXPECT_EQ(bounds.end, 4);
  auto index = decodeReply<wire::TextIndexAtReply>(text(EventOp::TextIndexAt, [](wire::Writer& wr) {
    wr.Float(30);
    wr.Float(0);
  }));
  EXPECT_TRUE(index.ok);
  EXPECT_EQ(index.index, 3);
}

// Deleting works on the text around the caret, in UTF-16 units. "abcdef" with the caret at 3, one
// before and two after, loses units 2 to 5 and leaves "abf".
TEST_F(Input, DeletingAroundTheSelection) {
  struct {
    const char* name;
    // Literals are split after \x80 where a "b" follows, because "b" is a hex digit and would be
    // read as part of the escape.
    const char* text;
    // In units, so the caret behind the pair in the surrogate case is 3: one for "a" and two for
    // the pair. Deleting one unit before it would begin at 2, inside the pair, so the cut widens
    // to begin at 1.
    int caret;
    int64_t before, after;
    bool secure;
    const char* want;
    S keys;
  } cases[] = {
      {"before and after",
       "abcdef",
       3,
       1,
       2,
       false,
       "ab"
       "f",
       {}},
      {"ranges are clamped to the text", "abc", 1, 9, 9, false, "", {}},
      {"a surrogate pair is never split",
       "a\xF0\x9F\x98\x80"
       "b",
       3,
       1,
       0,
       false,
       "ab",
       {}},
      {"nor after the caret",
       "a\xF0\x9F\x98\x80"
       "b",
       1,
       0,
       1,
       false,
       "ab",
       {}},
      {"a secure field gets key presses",
       "secret",
       6,
       2,
       0,
       true,
       "secret",
       {"9 k3", "10 k3", "9 k3", "10 k3"}},
  };
  for (const auto& c : cases) {
    fresh();
    auto d = std::make_shared<Doc>(c.text, c.caret);
    useDoc(d, c.secure);
    text(EventOp::TextDelete, [&](wire::Writer& wr) {
      wr.Int(c.before);
      wr.Int(c.after);
    });
    // The secure case must leave the document as it was; its two deletions show up only as key
    // presses below.
    EXPECT_EQ(u8(d->text), c.want) << c.name;
    EXPECT_EQ(heard(), c.keys) << c.name;
  }
}

TEST_F(Input, TextStateGoesToTheHostOnlyWhenItChanges) {
  std::string big(10000, 'a');
  auto d = std::make_shared<Doc>(big, 5000);
  platform::TextInputState st;
  st.Active = true;
  st.Client = d;
  st.ShowKeyboard = 2;
  // The traits are numbers here and names on the wire: keyboard 1 is sent as "email", return key 5
  // as "send".
  st.Traits = {.Keyboard = 1,
               .ReturnKey = 5,
               .Capitalize = 3,
               .Autocorrect = 2,
               .Autofill = 10,
               .Multiline = true,
               .Secure = false};
  w->s->SetTextInput(st);
  auto got = sent<wire::SetTextInput>();
  ASSERT_EQ(got.size(), 1u);
  auto m = got[0];
  EXPECT_EQ(m.ID, id);
  EXPECT_TRUE(m.Active);
  EXPECT_EQ(m.Show, 2);
  EXPECT_EQ(m.Serial, 1);
  EXPECT_TRUE(m.Document);
  EXPECT_TRUE(m.Multiline);
  EXPECT_EQ(m.Keyboard, "email");
  EXPECT_EQ(m.ReturnKey, "send");
  EXPECT_EQ(m.Capitalize, "sentences");
  EXPECT_EQ(m.Autocorrect, "off");
  EXPECT_EQ(m.Autofill, "creditCard");
  // 4096 units each side of the selection.
  EXPECT_EQ(m.Base, 5000 - 4096);
  EXPECT_EQ(m.Text.size(), 2u * 4096);
  EXPECT_EQ(m.Length, 10000);
  EXPECT_EQ(m.SelStart, 5000);
  EXPECT_EQ(m.MarkStart, -1);
  // The caret rectangle is the client's: ten for each unit before 5000.
  EXPECT_EQ(m.X, 50000);

  forget();
  w->s->SetTextInput(st);  // the same state
  // Syncing compares with what the host was last told, so an unchanged state sends nothing however
  // often it runs.
  w->s->syncText();
  EXPECT_EQ(calls(), S{});

  // A text event's reply is what the host now knows: no echo follows.
  text(EventOp::TextReplace, [](wire::Writer& wr) {
    wr.Bool(false);
    wr.Int(0);
    wr.Int(0);
    wr.String("b");
  });
  w->s->syncText();
  EXPECT_EQ(calls(), S{});

  // A new client counts up; a trait number outside its table is the default;
  // no rectangle from the client falls back to the state's caret.
  auto d2 = std::make_shared<Doc>("x", 0);
  d2->noBounds = true;
  st.Client = d2;
  st.Traits.Keyboard = 200;
  st.Caret = {1, 2, 3, 4};
  w->s->SetTextInput(st);
  got = sent<wire::SetTextInput>();
  ASSERT_EQ(got.size(), 1u);
  // The serial tells the host that another document is behind the field, even if the rest of the
  // state looked the same.
  EXPECT_EQ(got[0].Serial, 2);
  EXPECT_EQ(got[0].Keyboard, "");
  EXPECT_EQ(got[0].Base, 0);
  EXPECT_EQ(got[0].Text, "x");
  // The document would have answered 5 and 20; 2 and 4 show that the state's own caret was used.
  EXPECT_EQ(got[0].Y, 2);
  EXPECT_EQ(got[0].Height, 4);
}

TEST_F(Input, TheTextWindowIsBoundedAroundTheSelection) {
  // Two million units with all of them selected, then a long selection in
  // the middle: the host gets the selection's ends and 16384 units at most.
  auto d = std::make_shared<Doc>(std::string(2000000, 'a'), 0);
  // Set directly, without an event, so the window learns of it only when it next reads the client.
  d->sel.Range = {0, 2000000};
  platform::TextInputState st;
  st.Active = true;
  st.Client = d;
  w->s->SetTextInput(st);
  auto got = sent<wire::SetTextInput>();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Base, 0);
  // The cap applies to the text sent, not to the selection: both ends are still reported in full
  // although the end lies far outside the window.
  EXPECT_EQ(got[0].Text.size(), 16384u);
  EXPECT_EQ(got[0].Length, 2000000);
  EXPECT_EQ(got[0].SelStart, 0);
  EXPECT_EQ(got[0].SelEnd, 2000000);

  d->sel.Range = {1000000, 1500000};
  auto reply = decodeReply<wire::TextStateReply>(text(EventOp::TextState));
  EXPECT_EQ(reply.base, 1000000 - 4096);
  EXPECT_EQ(reply.text.size(), 16384u);
  EXPECT_EQ(reply.selStart, 1000000);
  EXPECT_EQ(reply.selEnd, 1500000);

  // A short selection near the end keeps its context on both sides.
  d->sel.Range = {1999990, 1999995};
  reply = decodeReply<wire::TextStateReply>(text(EventOp::TextState));
  EXPECT_EQ(reply.base, 1999990 - 4096);
  // The window ends with the text: 4096 units before the selection, then the ten from 1999990 to
  // 2000000, of which five are selected.
  EXPECT_EQ(reply.text.size(), 4096u + 10);

  // The frame step's synchronisation reads no more than the window.
  d->sel.Range = {0, 2000000};
  // Counting starts here, so that reads made for the earlier messages do not add to the limit for
  // the ten syncs.
  d->unitsRead = 0;
  for (int i = 0; i < 10; i++) w->s->syncText();
  EXPECT_LE(d->unitsRead, 10u * 16384);
}

// One node of an encoded tree as text.
S decodeTree(const B& bytes) {
  S out;
  wire::Reader r(bytes);
  // Nodes follow one another with no count in front, so the end of the bytes ends the list. A read
  // error also stops the loop, and the check after it reports the failure.
  while (!r.Buf.empty() && r.Err.ok()) {
    // The reads must keep the order of the encoding; each has its own statement or declarator so
    // that none can run ahead of another.
    int64_t node = r.Int();
    int64_t parent = r.Int();
    std::string s = std::to_string(node) + "<" + std::to_string(parent);
    s += " role" + std::to_string(r.Int());
    s += " '" + r.String() + "'";
    s += " '" + r.String() + "'";
    s += " '" + r.String() + "'";
    char buf[64];
    double x = r.Float(), y = r.Float(), wd = r.Float(), ht = r.Float();
    std::snprintf(buf, sizeof buf, " %g,%g,%g,%g", x, y, wd, ht);
    s += buf;
    s += " s" + std::to_string(r.Int());
    s += " a" + std::to_string(r.Int());
    s += " l" + std::to_string(r.Int());
    out.push_back(s);
  }
  EXPECT_TRUE(r.Err.ok());
  return out;
}

TEST_F(Input, AccessibilityTree) {
  auto tree = std::make_shared<platform::AccessTree>();
  // All nodes are made before references to them are taken, since growing the list later could
  // leave those references dangling.
  tree->Nodes.resize(3);
  auto& n0 = tree->Nodes[0];
  n0.ID = 10;
  // Parents are indexes into the list, but the encoded tree names them by ID. The root's -1
  // becomes 0, and the second node, whose parent is left at index 0, is written with parent 10.
  n0.Parent = -1;
  n0.Role = {1};
  n0.Label = "root";
  auto& n1 = tree->Nodes[1];
  n1.ID = 20;
  n1.Role = {7};
  n1.Label = "volume";
  n1.Bounds = {1, 2, 3, 4};
  n1.States = 5;
  // With no value text of its own, this node gets one from its range: 5 of 10 is sent as "50%".
  // The third node has its own "loud", which is used instead.
  n1.Max = 10;
  n1.Now = 5;
  n1.Description = "loudness";
  n1.Level = 2;
  n1.Actions = 12;
  auto& n2 = tree->Nodes[2];
  n2.ID = 30;
  n2.Parent = 7;  // no such index
  n2.Role = {7};
  n2.Value = "loud";
  n2.Max = 10;
  tree->Focus = 20;
  tree->Announcements = {"saved"};

  // Off until the host first asks: nothing is sent for a tree.
  w->s->UpdateAccessibility(tree);
  EXPECT_EQ(calls(), S{});
  // The first question turns accessibility on: it answers with the tree given earlier and tells
  // the content once, as kind 23.
  auto reply = text(EventOp::AccessibilityTree);
  EXPECT_EQ(heard(), S{"23"});
  auto nodes = decodeReply<wire::AccessibilityTreeReply>(reply).nodes;
  EXPECT_EQ(decodeTree(nodes), (S{"10<0 role1 'root' '' '' 0,0,0,0 s0 a0 l0",
                                  "20<10 role7 'volume' '50%' 'loudness' 1,2,3,4 s5 a12 l2",
                                  "30<0 role7 '' 'loud' '' 0,0,0,0 s0 a0 l0"}));
  text(EventOp::AccessibilityTree);
  EXPECT_EQ(heard(), S{});  // turned on once

  // The same tree: announcements only.
  forget();
  w->s->UpdateAccessibility(tree);
  EXPECT_EQ(calls(), (S{"Announce"}));
  // Changed in place, in fields the old check missed.
  for (auto change : std::vector<std::function<void(platform::AccessTree&)>>{
           [](auto& t) { t.Nodes[1].Role = {8}; },
           [](auto& t) { t.Nodes[1].Parent = 2; },
           [](auto& t) { t.Nodes[1].Level = 3; },
           [](auto& t) { t.Nodes[2].Now = 6; },
           [](auto& t) { t.Focus = 30; },
       }) {
    // The tree is the same object each time, so comparing pointers would find nothing new; the
    // contents must be compared with what was kept from the last update. The third node's Now
    // counts too, although its Value is what the encoding shows.
    change(*tree);
    forget();
    w->s->UpdateAccessibility(tree);
    // Only this kind is picked out, because the tree still carries its announcement and that can
    // be sent again.
    auto changed = sent<wire::AccessibilityChanged>();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Focus, static_cast<int64_t>(tree->Focus));
  }
  // A tree cleared: the host hears of it and gets empty bytes.
  forget();
  w->s->UpdateAccessibility(nullptr);
  EXPECT_EQ(sent<wire::AccessibilityChanged>().size(), 1u);
  EXPECT_EQ(decodeReply<wire::AccessibilityTreeReply>(text(EventOp::AccessibilityTree)).nodes, B{});
}

// The host names an action and the content gets its number in an event of kind 24; the reply is 1
// when the action was passed on and 0 when it was not.
TEST_F(Input, AccessibilityActions) {
  auto action = [&](int64_t node, const char* name) {
    return text(EventOp::AccessibilityAction, [&](wire::Writer& wr) {
      wr.Int(node);
      wr.String(name);
    });
  };
  struct {
    const char* name;
    uint8_t kind;
  } known[] = {{"press", 0},          {"focus", 1},  {"increment", 2}, {"decrement", 3},
               {"scrollIntoView", 5}, {"expand", 6}, {"collapse", 7}};
  for (const auto& k : known) {
    EXPECT_EQ(action(4, k.name), (Reply{B{1}})) << k.name;
    ASSERT_EQ(h->surfaceEvents.size(), 1u);
    EXPECT_EQ(h->surfaceEvents[0].Kind, 24);
    EXPECT_EQ(h->surfaceEvents[0].ID, 4u);
    // Checked on the field itself, because "press" is number 0 and show leaves zeros out.
    EXPECT_EQ(h->surfaceEvents[0].Action, k.kind) << k.name;
    h->surfaceEvents.clear();
  }
  // An unknown name answers 0 and, as the last check on events shows, reaches no one. The same
  // holds for a window that is gone.
  EXPECT_EQ(action(4, "dance"), (Reply{B{0}}));
  w->s->gone = true;
  EXPECT_EQ(action(4, "press"), (Reply{B{0}}));
  EXPECT_EQ(heard(), S{});
  // A window without a surface answers with zeros.
  auto page = make("page").first;
  EXPECT_EQ(event(ev(EventOp::AccessibilityAction,
                     [&](wire::Writer& wr) {
                       wr.Int(wireNumber(page->id));
                       wr.Int(1);
                       wr.String("press");
                     })),
            (Reply{B{0}}));
}

TEST_F(Input, Cursors) {
  // The raw bytes below contain the window's id, so the test holds only if this is the first
  // window.
  ASSERT_EQ(id, 1);
  w->s->SetCursor(13);
  // The one place here where the cursor message is checked byte by byte: the opcode comes first,
  // and 0x07 is the length of "resizeX".
  EXPECT_EQ(rawCalls(), (std::vector<B>{{0x4A, 0x02, 0x07, 'r', 'e', 's', 'i', 'z', 'e', 'X'}}));
  forget();
  w->s->SetCursor(13);
  EXPECT_EQ(calls(), S{});
  struct {
    platform::Cursor c;
    const char* name;
  } cases[] = {{1, "pointer"},   {2, "text"},     {18, "text"},     {3, "move"},
               {4, "resizeX"},   {15, "resizeX"}, {16, "resizeX"},  {5, "resizeY"},
               {12, "resizeY"},  {14, "resizeY"}, {17, "resizeY"},  {8, "notAllowed"},
               {9, "crosshair"}, {10, "grab"},    {11, "grabbing"}, {22, "none"},
               {0, "default"},   {6, "default"},  {255, "default"}};
  for (const auto& c : cases) {
    forget();
    w->s->SetCursor(c.c);
    // Numbers 2 and 18 follow each other and are both "text", yet each must send a call: a repeat
    // is recognised by the number, not by the name. Numbers without a name of their own, such as
    // 255, give "default".
    auto got = sent<wire::SetCursor>();
    ASSERT_EQ(got.size(), 1u) << int{c.c};
    EXPECT_EQ(got[0].Cursor, c.name) << int{c.c};
  }
}

TEST_F(Input, LayerChangesAndSurfaceNotices) {
  auto changed = [&](int64_t handle, double refresh) {
    event(ev(EventOp::SurfaceChanged, [&](wire::Writer& wr) {
      wr.Int(id);
      wr.Int(handle);
      for (double v : {320.0, 480.0, 2.0, refresh}) wr.Float(v);
    }));
  };
  changed(0x5000, 0);  // the same layer: only a frame
  EXPECT_EQ(heard(), S{});
  EXPECT_EQ(calls(), (S{"RequestFrame{1}"}));
  // A rate of 0 from the host is replaced by 60.
  EXPECT_EQ(w->s->refresh, 60);
  w->s->pending = false;
  forget();
  // A different handle is what makes the content hear kind 30; the new rate is taken over in the
  // same event.
  changed(0x6000, 120);
  EXPECT_EQ(heard(), S{"30"});
  EXPECT_EQ(w->s->Native().Layer, 0x6000u);
  EXPECT_EQ(w->s->RefreshRate(), 120);
  // The answer is an empty reply, not a missing one, and it is the same when there is no layer
  // left to remove.
  EXPECT_EQ(event(ev(EventOp::SurfaceDestroyed, id)), (Reply{B{}}));
  EXPECT_EQ(w->s->Native().Layer, 0u);
  EXPECT_EQ(event(ev(EventOp::SurfaceDestroyed, id)), (Reply{B{}}));
  EXPECT_EQ(heard(), S{"30"});  // once: there was no layer the second time

  event(ev(EventOp::BackGesture, [&](wire::Writer& wr) {
    wr.Int(id);
    wr.String("began");
    wr.Float(0.25);
  }));
  event(ev(EventOp::ViewPressed, [&](wire::Writer& wr) {
    wr.Int(id);
    wr.Float(7);
    wr.Float(8);
  }));
  event(ev(EventOp::StackPopped, [&](wire::Writer& wr) {
    wr.Int(id);
    wr.Int(2);
  }));
  // Each notice reuses fields of the surface event: the back gesture's progress is in the scale
  // and its phase in the text, and the number sent with the popped stack is in To.
  EXPECT_EQ(heard(), (S{"34 s0.25 'began'", "31@7,8", "36 to2"}));
}

TEST_F(Input, DragsEndAtOnce) {
  platform::DragRequest r;
  int ended = 0;
  // Runs before StartDataDrag returns, as the count is checked with no event in between. The drag
  // is reported as cancelled and with an error, and no operation took place.
  r.Done = [&](const transfer::Result& res) {
    ended++;
    EXPECT_TRUE(res.Canceled);
    EXPECT_FALSE(res.Err.ok());
    EXPECT_EQ(res.Operation, 0);
  };
  w->s->StartDataDrag(r);
  w->s->StartDataDrag(r);  // not busy: the first one is over
  EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace kivo::mobile::testing
