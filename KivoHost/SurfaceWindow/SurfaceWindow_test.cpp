// The surface window on the headless platform: frames on the virtual clock,
// touches, scrolling, keys, the text-input client, the edit menu,
// accessibility elements and embedded views.
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Input.h"

namespace KivoHost::testing {
namespace {

// Each test starts with surface window 1 already open and an empty message log. The fixture plays
// the core: it makes calls by number through call(), keeps every message the host sends, and
// answers from the replies table.
class Surface : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    mainScene();
    // The first byte of a message is its opcode. Each message is logged before the table is
    // consulted, so a test can count a question whether or not it has a handler for it. Without a
    // handler the reply is an empty message, which is still a reply and not nullopt.
    setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      sent.emplace_back(m.begin(), m.end());
      auto it = replies.find(static_cast<EventOp>(m[0]));
      if (it == replies.end()) return Bytes{};
      // The handler gets the whole message with the opcode still in front, so handlers that decode
      // fields start at subspan(1).
      return it->second(m);
    });
    call(7, [](WireWriter& w) {
      w.int64(1);
      w.boolean(true);   // Surface
      w.boolean(false);  // OwnScene
    });
    s = host()->surface(1);
    // A fatal failure in SetUp keeps the test body from running, so tests may use s without
    // checking it.
    ASSERT_NE(s, nullptr);
    s->setFrame({0, 0, 300, 600});
    // The notices live outside the window, and opening it may have sent messages; both lists are
    // emptied so that tests can count from zero.
    AccessibilityNotices::posted().clear();
    sent.clear();
  }

  // The fields of one sent event after its opcode, as text.
  static std::string touchText(const Bytes& b) {
    // Fields are read by position, so a value the text leaves out must still be read to reach the
    // one after it.
    WireReader r(std::span<const uint8_t>(b).subspan(1));
    r.int64();
    int64_t pointer = r.int64();
    // Declarators are evaluated left to right, so phase is read before kind. Two reads passed as
    // arguments of one call would have no such guarantee.
    std::string phase = r.string(), kind = r.string();
    double x = r.float64(), y = r.float64();
    r.float64();
    int64_t buttons = r.int64();
    char buf[128];
    // %g drops trailing zeros, so 10.0 prints as 10 and the expected strings stay short, as in "1
    // down touch 10,20 b1".
    std::snprintf(buf, sizeof buf, "%lld %s %s %g,%g b%lld", static_cast<long long>(pointer),
                  phase.c_str(), kind.c_str(), x, y, static_cast<long long>(buttons));
    return buf;
  }
  std::vector<std::string> touchesSent() {
    std::vector<std::string> out;
    for (const auto& e : events(EventOp::Touch)) out.push_back(touchText(e));
    return out;
  }
  // Every call is built afresh, so a field that f leaves alone goes back to its default instead of
  // keeping the value of the call before. Marks of -1 mean that nothing is being composed.
  void textInput(const std::function<void(SetTextInputCall&)>& f) {
    SetTextInputCall c;
    c.id = 1;
    c.active = true;
    c.markStart = c.markEnd = -1;
    f(c);
    host()->setTextInput(c);
  }
  // Encodes the core's answer to an edit: the text, its base, the document length, the selection,
  // the mark and four trailing doubles. The field order must match what the surface decodes.
  static Bytes textState(const std::string& text, int64_t base, int64_t length, int64_t selStart,
                         int64_t selEnd, int64_t markStart) {
    WireWriter w;
    w.string(text);
    // The mark's end is not a parameter: it is -1 without a mark and the document length with one.
    for (int64_t v : {base, length, selStart, selEnd, markStart, markStart < 0 ? -1 : length})
      w.int64(v);
    for (double v : {1.0, 2.0, 0.0, 0.0}) w.float64(v);
    return w.buf;
  }
  // Encodes a TextBounds answer: a flag, a rectangle at x 10 that is 100 wide and 20 high, and the
  // offset where the answer ends. Tests below rely on its centre, x 60 and y + 10.
  static Bytes bounds(bool ok, double y, int64_t end) {
    WireWriter w;
    w.boolean(ok);
    for (double v : {10.0, y, 100.0, 20.0}) w.float64(v);
    w.int64(end);
    return w.buf;
  }

  std::shared_ptr<SurfaceWindow> s;
  // Read anew for each message, so a test can add, replace or erase an entry midway to change how
  // the core answers from then on.
  std::map<EventOp, std::function<std::optional<Bytes>(std::span<const uint8_t>)>> replies;
};

// A request lets the link run until its next refresh, which sends one Frame and pauses the link
// again. The virtual clock moves only when the test advances it.
TEST_F(Surface, FramesFollowTheDisplayLinkOnePerRequest) {
  const double period = s->link->period();
  EXPECT_DOUBLE_EQ(period, 1.0 / 120);
  auto request = [&] { call(72, [](WireWriter& w) { w.int64(1); }); };
  // Two requests before the same refresh must merge into one Frame.
  request();
  request();
  EXPECT_TRUE(events(EventOp::Frame).empty());  // not before the next refresh
  app->queue().advance(period);
  EXPECT_EQ(events(EventOp::Frame).size(), 1u);
  // Five more refresh periods pass with no new request, so the count must stay at one.
  app->queue().advance(period * 5);
  EXPECT_EQ(events(EventOp::Frame).size(), 1u);  // paused again
  EXPECT_TRUE(s->link->paused());
  request();
  app->queue().advance(period);
  EXPECT_EQ(events(EventOp::Frame).size(), 2u);
  // A request for an unknown window does nothing.
  call(72, [](WireWriter& w) { w.int64(99); });
  app->queue().advance(period);
  EXPECT_EQ(events(EventOp::Frame).size(), 2u);

  // Closing stops the link and tells the core the layer is gone.
  request();
  // A request is pending when the window closes, so an unchanged count of 2 proves that it was
  // dropped. The fixture still holds s, so the silence comes from closing and not from the
  // window's destruction.
  call(12, [](WireWriter& w) { w.int64(1); });
  app->queue().advance(period);
  EXPECT_EQ(events(EventOp::Frame).size(), 2u);
  EXPECT_EQ(events(EventOp::SurfaceDestroyed).size(), 1u);
}

TEST_F(Surface, ShowingAnnouncesTheLayer) {
  show(1);
  app->settle();
  // Showing may announce the layer more than once; the last announcement is the one that must hold
  // the final values.
  auto changed = events(EventOp::SurfaceChanged);
  ASSERT_FALSE(changed.empty());
  WireReader r(std::span<const uint8_t>(changed.back()).subspan(1));
  EXPECT_EQ(r.int64(), 1);
  EXPECT_EQ(r.int64(), s->layerHandle());
  EXPECT_GT(r.float64(), 0);  // width
  EXPECT_GT(r.float64(), 0);  // height
  EXPECT_EQ(r.float64(), 3);  // the device's scale
  // The refresh rate, matching the link period of 1/120 in the frame test.
  EXPECT_EQ(r.float64(), 120);
}

TEST_F(Surface, TouchesHoverAndScrolling) {
  // The identities stand for the platform's touches. The core sees small pointer numbers instead,
  // given out as touches begin: a is 1, b is 2, pen is 3 and pad is 4. The 1 that a gives up is
  // not used again for b.
  Touch a{.identity = 0xA, .location = {10, 20}, .timestamp = 1};
  Touch b{.identity = 0xB, .location = {30, 40}, .timestamp = 2};
  Touch pen{.identity = 0xC, .type = TouchType::Pencil, .location = {1, 1}};
  Touch pad{.identity = 0xD, .type = TouchType::IndirectPointer, .location = {2, 2}};
  s->touches(TouchPhase::Began, {a}, {a}, 1);
  s->touches(TouchPhase::Moved, {a}, {a}, 1);
  // a ended without being reported: it is cancelled when b begins.
  s->touches(TouchPhase::Began, {b}, {b}, 2);
  s->touches(TouchPhase::Ended, {b}, {b}, 2);
  // One call with two touches sends one event for each, in list order. The touch type picks the
  // kind: Pencil becomes "pen" and IndirectPointer becomes "mouse".
  s->touches(TouchPhase::Began, {pen, pad}, {pen, pad}, 3);
  s->touches(TouchPhase::Cancelled, {pen, pad}, {pen, pad}, 3);
  // Hovering uses pointer 0 with no button down; its end is sent as a cancel.
  s->hovered({5, 6}, true, 4);
  s->hovered({5, 6}, false, 4);
  // The cancel made up for a carries 0,0 and no button, while cancels the platform reports, for
  // pen and pad, keep their location and button.
  EXPECT_EQ(touchesSent(),
            (std::vector<std::string>{
                "1 down touch 10,20 b1", "1 move touch 10,20 b1", "1 cancel touch 0,0 b0",
                "2 down touch 30,40 b1", "2 up touch 30,40 b1", "3 down pen 1,1 b1",
                "4 down mouse 2,2 b1", "3 cancel pen 1,1 b1", "4 cancel mouse 2,2 b1",
                "0 move mouse 5,6 b0", "0 cancel mouse 5,6 b0"}));

  // Deltas add up to minus the total translation.
  s->wheelBegan();
  // Each translation is the total since wheelBegan, while the core wants steps. The totals (0,5),
  // (0,12), (-3,20) become the deltas (0,-5), (0,-7), (3,-8), which sum to (3,-20).
  for (Point t : {Point{0, 5}, Point{0, 12}, Point{-3, 20}}) s->wheeled(t, {50, 60});
  double dx = 0, dy = 0;
  auto scrolls = events(EventOp::Scroll);
  ASSERT_EQ(scrolls.size(), 3u);
  for (const auto& e : scrolls) {
    WireReader r(std::span<const uint8_t>(e).subspan(1));
    EXPECT_EQ(r.int64(), 1);
    EXPECT_EQ(r.float64(), 50);
    EXPECT_EQ(r.float64(), 60);
    dx += r.float64();
    dy += r.float64();
    EXPECT_TRUE(r.boolean());
    EXPECT_EQ(r.string(), "");
  }
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, -20);
}

TEST_F(Surface, KeysGoOnUnlessTheCoreTookThem) {
  bool handled = false;
  // Captures handled by reference, so this one handler answers each row below with that row's
  // value.
  replies[EventOp::Key] = [&](auto) { return Bytes{static_cast<uint8_t>(handled)}; };
  Press a{true, {4, "a", "a", 0}};
  Press left{true, {80, "", "", ModShift | ModCommand}};
  // passed is what press() returns: true lets the key go on to the platform. A key the core
  // handled stops here. While editing, an unhandled "a" stops too, but an arrow key without text
  // goes on.
  struct {
    bool editing, handled;
    Press p;
    bool passed;
  } cases[] = {
      {false, false, a, true},   {true, false, a, false}, {true, false, left, true},
      {true, true, left, false}, {false, true, a, false}, {true, false, Press{}, true},
  };
  for (const auto& c : cases) {
    // Set directly, so the rows test the key path without turning text input on.
    s->editing = c.editing;
    handled = c.handled;
    EXPECT_EQ(s->press(c.p, true), c.passed) << c.p.key.hidUsage << c.editing << c.handled;
  }
  auto keys = events(EventOp::Key);
  ASSERT_EQ(keys.size(), 5u);  // none for the press without a key
  // The third row's event, the left arrow. Its press carries no text, so the name "ArrowLeft" must
  // come from the key usage 80, and the text field after the name stays empty.
  WireReader r(std::span<const uint8_t>(keys[2]).subspan(1));
  EXPECT_EQ(r.int64(), 1);
  EXPECT_TRUE(r.boolean());
  EXPECT_EQ(r.string(), "ArrowLeft");
  EXPECT_EQ(r.string(), "");
  // Shift is 1 and Command is 8 on the wire.
  EXPECT_EQ(r.int64(), 1 | 8);
  EXPECT_FALSE(r.boolean());
}

TEST_F(Surface, TextInputStateAndTraits) {
  // The caret comes with width 0 and no height, and the surface raises it to at least 2 by 1.
  textInput([](auto& c) {
    c.serial = 1;
    c.text = "hello";
    c.length = 5;
    c.selStart = c.selEnd = 5;
    c.width = 0;
  });
  EXPECT_TRUE(s->isFirstResponder);
  EXPECT_EQ(s->caret.width, 2);
  EXPECT_EQ(s->caret.height, 1);
  EXPECT_EQ(s->inputDelegate.textDidChange, 1);
  // A copy of the counters, so that later notices show up as a difference from it.
  auto before = s->inputDelegate;
  int reloads = s->reloads;
  textInput([](auto& c) {  // the same state: nothing
    c.serial = 1;
    c.text = "hello";
    c.length = 5;
    c.selStart = c.selEnd = 5;
  });
  // Even the "will change" notices must stay away when nothing differs, since an input system told
  // of a change may drop what it has in progress.
  EXPECT_EQ(s->inputDelegate.textWillChange, before.textWillChange);
  EXPECT_EQ(s->inputDelegate.selectionWillChange, before.selectionWillChange);
  EXPECT_EQ(s->reloads, reloads);
  // The text and selection are the same as before, so the serial alone causes the reload.
  textInput([](auto& c) {  // a new serial reloads the input views
    c.serial = 2;
    c.text = "hello";
    c.length = 5;
    c.selStart = c.selEnd = 5;
  });
  EXPECT_EQ(s->reloads, reloads + 1);

  // Each row gives the call's strings and the traits expected from them. "number" turns
  // capitalization off; "off" stops both correction and spell checking; "on" asks for correction
  // but leaves spell checking at its default; secure wins over "on" and switches everything off.
  struct {
    const char *keyboard, *capitalize, *autocorrect;
    bool secure;
    Autocapitalization caps;
    TriState correct, spell;
  } cases[] = {
      {"search", "", "", false, Autocapitalization::Sentences, TriState::Default,
       TriState::Default},
      {"number", "", "", false, Autocapitalization::None, TriState::Default, TriState::Default},
      {"", "words", "off", false, Autocapitalization::Words, TriState::No, TriState::No},
      {"", "", "on", true, Autocapitalization::None, TriState::No, TriState::No},
      {"", "", "on", false, Autocapitalization::Sentences, TriState::Yes, TriState::Default},
  };
  for (const auto& c : cases) {
    textInput([&](auto& call) {
      call.keyboard = c.keyboard;
      call.capitalize = c.capitalize;
      call.autocorrect = c.autocorrect;
      call.secure = c.secure;
    });
    EXPECT_EQ(s->traits.autocapitalizationType, c.caps) << c.keyboard << c.capitalize;
    EXPECT_EQ(s->traits.autocorrectionType, c.correct) << c.autocorrect << c.secure;
    EXPECT_EQ(s->traits.spellCheckingType, c.spell) << c.autocorrect;
  }
  textInput([](auto& c) { c.autofill = "oneTimeCode"; });
  EXPECT_EQ(s->traits.textContentType, ContentType::OneTimeCode);

  // The core turning input off resigns without telling it back.
  sent.clear();
  // The log was cleared first, so a TextInputEnded found below could only come from this call.
  // Sending one would tell the core about its own decision.
  textInput([](auto& c) { c.active = false; });
  EXPECT_FALSE(s->isFirstResponder);
  EXPECT_TRUE(events(EventOp::TextInputEnded).empty());
}

TEST_F(Surface, TextProtocolAsksTheCoreAndKeepsItsAnswer) {
  // The surface holds just a window of the document: "abcdef" covers offsets 100 to 106 of 1000,
  // with the caret at 103.
  textInput([](auto& c) {
    c.document = true;
    c.text = "abcdef";
    c.base = 100;
    c.length = 1000;
    c.selStart = c.selEnd = 103;
  });
  // Inside the local window no question is asked.
  EXPECT_EQ(s->textInRange(101, 104), "bcd");
  // Offsets 101 to 104 lie at 1 to 4 in the local text once the base of 100 is taken off, which
  // gives "bcd".
  EXPECT_TRUE(sent.empty());
  // Offsets 0 to 3 lie before the window, so they must be asked for. The answer carries the text
  // and then the range it covers.
  replies[EventOp::TextRange] = [](auto) {
    WireWriter w;
    w.string("far");
    w.int64(0);
    w.int64(3);
    return w.buf;
  };
  EXPECT_EQ(s->textInRange(0, 3), "far");

  replies[EventOp::TextReplace] = [](auto) {
    return textState("abcXdef", 100, 1001, 104, 104, -1);
  };
  // The edit's reply is itself the new state: caret 104 and length 1001 are in place when
  // insertText returns, with no further call from the core.
  s->insertText("X");
  EXPECT_EQ(s->selectedRange(), (std::pair<int64_t, int64_t>{104, 104}));
  EXPECT_EQ(s->length, 1001);

  // Deleting backward: a command, or an emptied composition while composing.
  replies[EventOp::TextCommand] = [](auto) { return textState("abcdef", 100, 1000, 103, 103, -1); };
  s->deleteBackward();
  EXPECT_EQ(events(EventOp::TextCommand).size(), 1u);
  // Setting the marks by hand makes the surface believe that it is composing over 103 to 104,
  // which turns the next deletion into a TextMark with empty text.
  s->markStart = 103;
  s->markEnd = 104;
  s->deleteBackward();
  auto marks = events(EventOp::TextMark);
  ASSERT_EQ(marks.size(), 1u);
  WireReader r(std::span<const uint8_t>(marks[0]).subspan(1));
  EXPECT_EQ(r.int64(), 1);
  EXPECT_FALSE(r.boolean());
  // These two values are read just to reach the text behind them.
  r.int64();
  r.int64();
  EXPECT_EQ(r.string(), "");
  EXPECT_EQ(r.int64(), 0);
  EXPECT_EQ(r.int64(), 0);

  // Three lines: three questions; the first rectangle starts, the last ends.
  std::vector<std::pair<int64_t, int64_t>> asked;
  // Plays a layout whose lines hold 10 offsets each. The question is recorded before its answer is
  // built, so the first line gets y 20, the second 40 and the third 60.
  replies[EventOp::TextBounds] = [&](std::span<const uint8_t> m) {
    WireReader q(m.subspan(1));
    q.int64();
    int64_t from = q.int64(), to = q.int64();
    asked.push_back({from, to});
    return bounds(true, 20.0 * static_cast<double>(asked.size()), std::min<int64_t>(from + 10, to));
  };
  // Each question starts where the previous answer ended, at 0, 10 and 20, until an answer reaches
  // 30.
  auto rects = s->selectionRects(0, 30);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{{0, 30}, {10, 30}, {20, 30}}));
  EXPECT_TRUE(rects[0].starts);
  EXPECT_FALSE(rects[0].ends);
  EXPECT_TRUE(rects[2].ends);
  EXPECT_EQ(rects[1].box.y, 40);
  // A core that answers without moving on cannot make the walk loop.
  replies[EventOp::TextBounds] = [](auto) { return bounds(true, 0, 0); };
  // The answer ends at 0, where the question began, so the walk keeps that one rectangle and
  // stops.
  EXPECT_EQ(s->selectionRects(0, 30).size(), 1u);
  // No answer: the caret.
  replies.erase(EventOp::TextBounds);
  // With its entry erased the question gets an empty message, which holds no flag and no
  // rectangle.
  EXPECT_EQ(s->rect(0, 1), s->caret);
}

TEST_F(Surface, EditMenuOffersOnlyTheCoresActions) {
  // No text input was turned on before, so showing the menu must itself make the surface first
  // responder.
  s->showEditMenu({"copy", "selectAll", "bold"}, 5, 6);
  EXPECT_TRUE(s->isFirstResponder);
  ASSERT_TRUE(s->editMenu.presented.has_value());
  EXPECT_EQ(s->editMenu.presented->preferredArrowDirection, ArrowDirection::Down);
  // An action needs two things to be offered: the core listed it, and the surface knows it. "cut"
  // fails the first and "bold" the second.
  for (auto [action, offered] : std::vector<std::pair<std::string, bool>>{
           {"cut", false}, {"copy", true}, {"paste", false}, {"selectAll", true}, {"bold", false}})
    EXPECT_EQ(s->canPerform(action), offered) << action;
  s->perform("copy");
  // "paste" was not listed, so performing it must send nothing; the one command found below is
  // "copy".
  s->perform("paste");
  auto commands = events(EventOp::TextCommand);
  ASSERT_EQ(commands.size(), 1u);
  WireReader r(std::span<const uint8_t>(commands[0]).subspan(1));
  r.int64();
  EXPECT_EQ(r.string(), "copy");
}

TEST_F(Surface, AccessibilityElementsFromTheCoresTree) {
  // Writes one node. Nodes follow each other in one buffer with no separator, so a field too many
  // or too few would shift every node after it.
  auto node = [](WireWriter& w, int64_t id, int64_t role, const char* label, const char* value,
                 int64_t state) {
    w.int64(id);
    w.int64(0);
    w.int64(role);
    w.string(label);
    w.string(value);
    w.string("hint");
    for (double v : {1.0, 2.0, 3.0, 4.0}) w.float64(v);
    w.int64(state);
    w.int64(1);
    w.int64(0);
  };
  replies[EventOp::AccessibilityTree] = [&](auto) {
    WireWriter nodes;
    // With role 0 and neither label nor value there is nothing to read out, even though the node
    // has a hint. Node 4 also has role 0 but is kept for its label.
    node(nodes, 1, 0, "", "", 0);  // left out
    node(nodes, 2, 2, "OK", "", 2);
    node(nodes, 3, 7, "Volume", "50%", 4);
    node(nodes, 4, 0, "plain", "", 0);
    WireWriter w;
    w.bytes(nodes.buf);
    return w.buf;
  };
  replies[EventOp::AccessibilityAction] = [](auto) { return Bytes{1}; };
  const auto& els = s->accessibilityElements();
  ASSERT_EQ(els.size(), 3u);
  // Role 2 gives the button trait and state 2 the not-enabled one. In the next node role 7 gives
  // adjustable and state 4 selected.
  EXPECT_EQ(els[0].traits, TraitButton | TraitNotEnabled);
  // The core sends an empty string, which must become no value at all.
  EXPECT_FALSE(els[0].value.has_value());
  EXPECT_EQ(els[1].traits, TraitAdjustable | TraitSelected);
  EXPECT_EQ(els[1].value, "50%");
  EXPECT_EQ(els[1].hint, "hint");
  EXPECT_EQ(els[1].box, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(els[2].traits, 0u);
  s->accessibilityElements();
  EXPECT_EQ(events(EventOp::AccessibilityTree).size(), 1u);  // cached
  EXPECT_TRUE(s->activate(els[0]));

  // A change drops the cache and names the focus when it exists.
  call(75, [](WireWriter& w) {
    w.int64(1);
    w.int64(3);
  });
  // Id 77 is not in the tree, so its notice names element 0 instead.
  call(75, [](WireWriter& w) {
    w.int64(1);
    w.int64(77);
  });
  call(76, [](WireWriter& w) { w.string("Saved"); });
  auto& posted = AccessibilityNotices::posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].element, 3);
  EXPECT_EQ(posted[1].element, 0);
  EXPECT_EQ(posted[2].kind, AccessibilityNotice::Announcement);
  EXPECT_EQ(posted[2].text, "Saved");
  // One fetch for the first list and one for each of the two change calls, which need a new tree
  // to look up the focus. The announcement adds none.
  EXPECT_EQ(events(EventOp::AccessibilityTree).size(), 3u);
}

TEST_F(Surface, AChangeCallPerformedWhileTheTreeIsFetchedDoesNotReenter) {
  // The core answers the first request after the content made its first
  // tree, whose AccessibilityChanged the wait performs before the reply.
  replies[EventOp::AccessibilityTree] = [&](auto) {
    // Runs inside the handler, while accessibilityElements() still waits for its tree. A change
    // call that fetched at once would land here again, without end.
    call(75, [](WireWriter& w) {
      w.int64(1);
      w.int64(5);
    });
    // One node by hand: id 5, role 2, label "Go", empty value and hint, a box of ones and three
    // zeros.
    WireWriter nodes;
    nodes.int64(5);
    nodes.int64(0);
    nodes.int64(2);
    nodes.string("Go");
    for (int i = 0; i < 2; i++) nodes.string("");
    for (int i = 0; i < 4; i++) nodes.float64(1);
    for (int i = 0; i < 3; i++) nodes.int64(0);
    WireWriter w;
    w.bytes(nodes.buf);
    return w.buf;
  };
  ASSERT_EQ(s->accessibilityElements().size(), 1u);
  EXPECT_EQ(events(EventOp::AccessibilityTree).size(), 1u);
  auto& posted = AccessibilityNotices::posted();
  ASSERT_EQ(posted.size(), 1u);
  // The notice is not lost: it names element 5, which the surface first learns of from this very
  // reply.
  EXPECT_EQ(posted[0].element, 5);
}

TEST_F(Surface, CoversSendTouchesToTheSurface) {
  auto child = std::make_shared<HostWindow>(2);
  // Fills the child's top left corner, so a hit can land on it or beside it.
  auto inner = std::make_shared<View>(Rect{0, 0, 10, 10});
  child->addSubview(inner);
  s->hold(child);
  auto other = std::make_shared<HostWindow>(3);
  s->hold(other);
  // Each entry is a view id, its frame, its clip, a count of covers and that many cover boxes.
  WireWriter places;
  auto box = [&](double x, double y, double w, double h) {
    for (double v : {x, y, w, h}) places.float64(v);
  };
  places.int64(2);
  box(100, 100, 100, 100);  // frame
  box(100, 100, 100, 100);  // clip
  places.int64(1);
  box(150, 150, 50, 50);  // the surface draws over the lower right
  places.int64(42);       // an unknown view is skipped
  // The fields of an unknown view must still be read in full, or the next entry would start in the
  // wrong place.
  box(0, 0, 1, 1);
  box(0, 0, 1, 1);
  places.int64(0);
  PlaceViewsCall c;
  c.id = 1;
  c.places = places.buf;
  s->placeViews(c);
  EXPECT_FALSE(s->held[0].clip->hidden());
  EXPECT_TRUE(s->held[1].clip->hidden());  // no entry: hidden
  // The child sits inside its clip, so its frame is relative to it: 100,100 less the clip's
  // 100,100 gives 0,0.
  EXPECT_EQ(child->frame(), (Rect{0, 0, 100, 100}));

  // The point 105,105 is 5,5 in the child, inside inner's 10 by 10; 130,120 is 30,20, beside
  // inner, so the child itself is hit.
  EXPECT_EQ(s->hitTest({105, 105}, 1), inner);
  EXPECT_EQ(s->hitTest({130, 120}, 1), child);
  EXPECT_EQ(s->hitTest({160, 160}, 2).get(), s.get());  // under a cover
  EXPECT_EQ(s->hitTest({10, 10}, 3).get(), s.get());
  EXPECT_EQ(s->hitTest({-1, 10}, 4), nullptr);
  // The two hits on the child share time stamp 1 and count as one press. Hits on the surface
  // itself send none.
  EXPECT_EQ(events(EventOp::ViewPressed).size(), 1u);  // once per touch time stamp

  s->release(*child);
  // The same point as the first hit, which now falls through to the surface because the child is
  // gone.
  EXPECT_EQ(s->hitTest({105, 105}, 5).get(), s.get());
}

TEST_F(Surface, PointerShapeFollowsTheCursorAndIsAskedAgainAsThePointerMoves) {
  using K = PointerShape::Kind;
  // "pointer" is a 24-point square centred on the pointer with radius 12, in effect a circle. A
  // name without a shape of its own, such as "resizeX", gives the default shape.
  struct {
    const char* name;
    PointerShape shape;
  } cases[] = {
      {"text", {K::VerticalBeam, 20, {}, 0}},
      {"none", {K::Hidden, 0, {}, 0}},
      {"pointer", {K::RoundedRect, 0, {-12, -12, 24, 24}, 12}},
      {"resizeX", {}},
      {"default", {}},
  };
  for (const auto& c : cases) {
    call(74, [&](WireWriter& w) {
      w.int64(1);
      w.string(c.name);
    });
    // The call invalidates the interaction: the same spot is asked again.
    EXPECT_EQ(s->pointer.pointerMoved({50, 50}), c.shape) << c.name;
    // The region reaches one point to each side of the pointer: 50 - 1 = 49, and 2 wide.
    EXPECT_EQ(s->pointer.region()->rect, (Rect{49, 49, 2, 2})) << c.name;
  }
  int asked = s->pointer.asked();
  s->pointer.pointerMoved({50.5, 50.5});  // still inside the 2-point square
  EXPECT_EQ(s->pointer.asked(), asked);
  // 51.5 lies beyond the region's right edge at 51, so the shape is asked for once more.
  s->pointer.pointerMoved({51.5, 50});
  EXPECT_EQ(s->pointer.asked(), asked + 1);
  // A cursor for another window leaves this one alone.
  call(74, [&](WireWriter& w) {
    w.int64(9);
    w.string("text");
  });
  // The last cursor set for window 1 was "default". Had the call for window 9 reached this window,
  // a beam would come back here.
  EXPECT_EQ(s->pointer.pointerMoved({51.5, 50}), PointerShape{});
}

TEST_F(Surface, MagnifierStartsMovesWithTheCaretAndEnds) {
  auto showAt = [&](int64_t id, double x, double y) {
    call(79, [&](WireWriter& w) {
      w.int64(id);
      w.float64(x);
      w.float64(y);
    });
  };
  auto hide = [&] { call(80, [](WireWriter& w) { w.int64(1); }); };
  hide();  // none running: nothing to end
  showAt(1, 10, 20);
  ASSERT_NE(s->loupe, nullptr);
  // An own reference, so the session can still be examined after the surface lets go of it.
  auto first = s->loupe;
  EXPECT_EQ(first->point(), (Point{10, 20}));
  EXPECT_EQ(first->view(), s);
  EXPECT_EQ(first->moves(), 0);
  // The caret is set before the magnifier moves, and the move hands it on. Its width of 0 arrives
  // as 2, the surface's minimum, while the height of 18 is kept.
  textInput([](auto& c) {
    c.x = 30;
    c.y = 40;
    c.width = 0;
    c.height = 18;
  });
  showAt(1, 31, 41);
  EXPECT_EQ(s->loupe, first);  // moved, not started again
  EXPECT_EQ(first->point(), (Point{31, 41}));
  EXPECT_EQ(first->caretRect(), (Rect{30, 40, 2, 18}));
  EXPECT_TRUE(first->tracksCaret());
  showAt(7, 0, 0);  // another window's
  EXPECT_EQ(TextMagnifierSession::running().size(), 1u);
  hide();
  EXPECT_EQ(s->loupe, nullptr);
  EXPECT_FALSE(first->valid());
  EXPECT_TRUE(TextMagnifierSession::running().empty());
  // Closing the surface takes a running magnifier with it.
  showAt(1, 1, 1);
  // Makes sure a session is running, as the empty list after closing would otherwise prove
  // nothing.
  ASSERT_EQ(TextMagnifierSession::running().size(), 1u);
  call(12, [](WireWriter& w) { w.int64(1); });
  EXPECT_TRUE(TextMagnifierSession::running().empty());
}

TEST_F(Surface, TokenizerFindsUnitsInTheLocalText) {
  // "Hi there. Bye now.\n\nNext para" at document offset 10.
  textInput([](auto& c) {
    // 29 units from offset 10 to 39, so "there" is 13 to 18, "Bye" 20 to 23, the line feeds 28 and
    // 29, and "Next" starts at 30.
    c.text = "Hi there. Bye now.\n\nNext para";
    c.base = 10;
    c.length = 39;
    c.selStart = c.selEnd = 10;
  });
  using G = TextGranularity;
  using D = TextDirection;
  using R = std::optional<std::pair<int64_t, int64_t>>;
  // Kept across the second textInput below, so the tokenizer must read the surface's current text
  // and not a copy taken here.
  auto& t = s->tokenizer();
  // A position lies between two characters, and the direction picks which of them counts: 18 looks
  // back at the "e" of "there" but forward at the full stop, which belongs to no word.
  struct {
    int64_t at;
    G g;
    D d;
    R enclosing;
  } cases[] = {
      {13, G::Word, D::Forward, R{{13, 18}}},        // "there" from its start
      {18, G::Word, D::Forward, std::nullopt},       // the full stop after it
      {18, G::Word, D::Backward, R{{13, 18}}},       // from its end, looking back
      {13, G::Word, D::Backward, std::nullopt},      // the space before it
      {15, G::Word, D::Left, R{{13, 18}}},           // layout directions too
      {10, G::Sentence, D::Forward, R{{10, 19}}},    // "Hi there." without the space
      {20, G::Sentence, D::Right, R{{20, 28}}},      // "Bye now."
      {12, G::Paragraph, D::Forward, R{{10, 28}}},   // up to the line feed
      {29, G::Paragraph, D::Forward, std::nullopt},  // the empty line
      {30, G::Paragraph, D::Forward, R{{30, 39}}},
      {33, G::Line, D::Down, R{{30, 39}}},  // without a layout: hard lines
      {0, G::Document, D::Forward, R{{0, 39}}},
      {39, G::Document, D::Forward, std::nullopt},
      {11, G::Character, D::Forward, R{{11, 12}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.rangeEnclosingPosition(c.at, c.g, c.d), c.enclosing)
        << c.at << " " << static_cast<int>(c.g) << " " << static_cast<int>(c.d);
    EXPECT_EQ(t.isPositionWithinTextUnit(c.at, c.g, c.d), c.enclosing.has_value()) << c.at;
  }
  // Looking forward a boundary is a unit's end, and looking backward its start. So 18, the end of
  // "there", counts forward but not backward, and 13 the other way round.
  EXPECT_TRUE(t.isPositionAtBoundary(18, G::Word, D::Forward));
  EXPECT_FALSE(t.isPositionAtBoundary(18, G::Word, D::Backward));
  EXPECT_TRUE(t.isPositionAtBoundary(13, G::Word, D::Backward));
  EXPECT_FALSE(t.isPositionAtBoundary(14, G::Word, D::Forward));
  EXPECT_TRUE(t.isPositionAtBoundary(0, G::Document, D::Backward));
  // Moving by words and paragraphs; at the document's edge there is nowhere to go.
  EXPECT_EQ(t.positionFromPosition(13, G::Word, D::Forward), 18);
  EXPECT_EQ(t.positionFromPosition(18, G::Word, D::Forward), 23);  // past ". Bye"
  EXPECT_EQ(t.positionFromPosition(20, G::Word, D::Backward), 13);
  // Steps over the empty line at 29 to the start of the paragraph before it.
  EXPECT_EQ(t.positionFromPosition(30, G::Paragraph, D::Backward), 10);
  EXPECT_EQ(t.positionFromPosition(39, G::Word, D::Forward), std::nullopt);
  // The document's edges are known without its text, so the answer is 0 although the local copy
  // starts at 10.
  EXPECT_EQ(t.positionFromPosition(11, G::Document, D::Backward), 0);
  EXPECT_TRUE(sent.empty());  // all of it from the local copy

  // A surrogate pair is one character.
  textInput([](auto& c) {
    c.text = "a\xF0\x9F\x98\x80z";
    // Offsets count UTF-16 units: one each for "a" and "z" and two for the emoji, so the emoji
    // spans 1 to 3 and must not be split at 2.
    c.length = 4;
  });
  EXPECT_EQ(t.rangeEnclosingPosition(1, G::Character, D::Forward), (R{{1, 3}}));
  EXPECT_EQ(t.positionFromPosition(1, G::Character, D::Forward), 3);
}

TEST_F(Surface, TokenizerAsksTheCoreOutsideTheWindowAndForLaidOutLines) {
  // The local copy covers 10000 to 10005, far from the position 104 asked about first.
  textInput([](auto& c) {
    c.document = true;
    c.text = "local";
    c.base = 10000;
    c.length = 20000;
    c.selStart = c.selEnd = 10000;
  });
  std::vector<std::pair<int64_t, int64_t>> ranges;
  replies[EventOp::TextRange] = [&](std::span<const uint8_t> m) {
    WireReader q(m.subspan(1));
    q.int64();
    int64_t lo = q.int64(), hi = q.int64();
    ranges.push_back({lo, hi});
    WireWriter w;
    // Pads with spaces so that "far" always begins at offset 100 whatever lo is, which puts "word"
    // at 104 to 108. lo must not be above 100, or the count would wrap to a huge size.
    w.string(std::string(static_cast<size_t>(100 - lo), ' ') + "far word");
    w.int64(lo);
    w.int64(hi);
    return w.buf;
  };
  auto& t = s->tokenizer();
  EXPECT_EQ(t.rangeEnclosingPosition(104, TextGranularity::Word, TextDirection::Forward),
            (std::optional<std::pair<int64_t, int64_t>>{{104, 108}}));
  ASSERT_EQ(ranges.size(), 1u);
  // One question fetches a stretch from the document's start to 4096 past the position, rather
  // than one for each character.
  EXPECT_EQ(ranges[0], (std::pair<int64_t, int64_t>{0, 104 + 4096}));

  // Lines come from the layout: the caret's height, then the positions at
  // the view's two edges there. Line k holds offsets 10k ... 10k + 10.
  replies[EventOp::TextBounds] = [](std::span<const uint8_t> m) {
    WireReader q(m.subspan(1));
    q.int64();
    int64_t at = q.int64();
    return bounds(true, 20.0 * static_cast<double>(at / 10), at);
  };
  replies[EventOp::TextIndexAt] = [](std::span<const uint8_t> m) {
    WireReader q(m.subspan(1));
    q.int64();
    double x = q.float64(), y = q.float64();
    WireWriter w;
    w.boolean(true);
    w.int64(static_cast<int64_t>(y / 20) * 10 + (x > 0 ? 9 : 0));
    return w.buf;
  };
  sent.clear();
  EXPECT_EQ(t.rangeEnclosingPosition(34, TextGranularity::Line, TextDirection::Forward),
            (std::optional<std::pair<int64_t, int64_t>>{{30, 39}}));
  EXPECT_EQ(events(EventOp::TextBounds).size(), 1u);  // inside a line: that line alone
  // 39 is already the end of its line, so moving on goes to the end of the next one, 49. Backward
  // from 30 likewise reaches the start of the line before, 20.
  EXPECT_EQ(t.positionFromPosition(39, TextGranularity::Line, TextDirection::Forward), 49);
  EXPECT_EQ(t.positionFromPosition(30, TextGranularity::Line, TextDirection::Backward), 20);
  // A core that does not answer leaves the hard lines of the text.
  replies.erase(EventOp::TextIndexAt);
  replies.erase(EventOp::TextRange);
  // TextBounds still answers here, but the line's edges do not. The local text has no line feed,
  // so the whole of it counts as one line.
  EXPECT_EQ(t.rangeEnclosingPosition(10002, TextGranularity::Line, TextDirection::Forward),
            (std::optional<std::pair<int64_t, int64_t>>{{10000, 10005}}));
}

TEST_F(Surface, PositionsMoveThroughTheDocument) {
  textInput([](auto& c) {
    c.document = true;
    c.text = "abcdef";
    c.length = 6;
    c.selStart = c.selEnd = 2;
  });
  using D = TextDirection;
  // 2 + 3 stays within the length of 6, while 2 + 5 = 7 in the next check gives no position
  // instead of being clamped.
  EXPECT_EQ(s->position(2, 3), 5);
  EXPECT_EQ(s->position(2, 5), std::nullopt);
  // Adding this offset to 2 would overflow, so the range must be checked without forming the sum.
  EXPECT_EQ(s->position(2, INT64_MAX), std::nullopt);
  EXPECT_EQ(s->position(2, D::Left, 2), 0);
  EXPECT_EQ(s->position(2, D::Left, 3), std::nullopt);
  // INT64_MIN has no positive counterpart, so a step to the left cannot simply be negated.
  EXPECT_EQ(s->position(2, D::Left, INT64_MIN), std::nullopt);
  // Up picks the smaller of the two positions and Right the larger, whatever order they come in.
  EXPECT_EQ(SurfaceWindow::farthest(4, 1, D::Up), 1);
  EXPECT_EQ(SurfaceWindow::farthest(1, 4, D::Right), 4);
  // The range runs from the position to the document's edge in that direction.
  EXPECT_EQ(s->characterRange(2, D::Left), (std::pair<int64_t, int64_t>{0, 2}));
  EXPECT_EQ(s->characterRange(2, D::Down), (std::pair<int64_t, int64_t>{2, 6}));
  // Up and down: the point one line height above or below the caret.
  replies[EventOp::TextBounds] = [](auto) { return bounds(true, 40, 2); };
  std::vector<Point> asked;
  replies[EventOp::TextIndexAt] = [&](std::span<const uint8_t> m) {
    WireReader q(m.subspan(1));
    q.int64();
    double x = q.float64();
    // x was read in its own statement, so y is the next value in the message.
    asked.push_back({x, q.float64()});
    WireWriter w;
    w.boolean(true);
    w.int64(99);  // past the end: clamped
    return w.buf;
  };
  // The caret box 10,40 with size 100 by 20 has its centre at 60,50. Two lines down is 50 + 2 * 20
  // = 90, and one line up is 50 - 20 = 30. The answer 99 is cut to the length, 6.
  EXPECT_EQ(s->position(2, D::Down, 2), 6);
  EXPECT_EQ(s->position(2, D::Up, 1), 6);
  EXPECT_EQ(asked, (std::vector<Point>{{60, 90}, {60, 30}}));
  // The limits may come in reverse order: 4 and 1 bound the answer to 1 through 4, so it ends at
  // 4.
  EXPECT_EQ(s->closestPosition({0, 0}, 4, 1), 4);
  EXPECT_EQ(s->characterRangeAt({0, 0}), (std::pair<int64_t, int64_t>{6, 6}));
}

}  // namespace
}  // namespace KivoHost::testing
