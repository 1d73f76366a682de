// A content window through both halves on the headless model: the core's
// drawn content gets its frames from the host's display link on the virtual
// clock, a tap on the host's surface, text typed on the host's keyboard, and
// its accessibility node becomes an element the host can activate.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <mutex>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "kivo/app.h"
#include "kivo/window/content.h"
#include "kivo/main.h"

namespace {

namespace platform = kivo::platform;

// What the core's main thread saw, for the test thread to read.
std::mutex mu;
int frames = 0;
int taps = 0;
double tapX = 0, tapY = 0;
std::vector<uint64_t> pressed;  // accessibility nodes pressed
std::shared_ptr<kivo::Conn> drawn;
std::vector<kivo::transfer::Result> dragEnds;

// One line of plain ASCII text with a caret; offsets are UTF-16 units,
// which for ASCII are bytes.
class Field : public platform::TextInputClient {
 public:
  std::optional<platform::RangeBounds> BoundsForRange(const platform::TextRange& r) override {
    return platform::RangeBounds{{10.0 + r.Start * 8, 60, 8, 20}, r};
  }
  std::optional<int> IndexForPoint(double, double) override { return Selection().Range.End; }
  std::optional<platform::TextRange> MarkedRange() override { return std::nullopt; }
  void ReplaceText(std::shared_ptr<platform::TextRange> range, const std::string& s) override {
    std::lock_guard<std::mutex> lock(textMu);
    int lo = range ? clamp(range->Start) : caret, hi = range ? clamp(range->End) : caret;
    if (hi < lo) std::swap(lo, hi);
    text.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), s);
    caret = lo + static_cast<int>(s.size());
  }
  platform::TextSelection Selection() override {
    std::lock_guard<std::mutex> lock(textMu);
    return {{caret, caret}, false};
  }
  void SetMarkedText(std::shared_ptr<platform::TextRange>, const std::string&,
                     const platform::TextRange&) override {}
  platform::RangeText TextForRange(const platform::TextRange& r) override {
    std::lock_guard<std::mutex> lock(textMu);
    int lo = clamp(r.Start), hi = std::max(lo, clamp(r.End));
    return {text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)), {lo, hi}};
  }
  void UnmarkText() override {}

  std::string current() {
    std::lock_guard<std::mutex> lock(textMu);
    return text;
  }

 private:
  // Its own lock: the core reads the field while the content holds `mu`.
  std::mutex textMu;
  std::string text;
  int caret = 0;
  int clamp(int v) const { return std::clamp(v, 0, static_cast<int>(text.size())); }
};

auto field = std::make_shared<Field>();

// Draws three frames, then stops asking; a tap starts text input; one
// button node for accessibility.
class Drawn : public kivo::Content {
 public:
  void AttachContent(std::shared_ptr<kivo::Conn> c) override {
    conn = c;
    {
      std::lock_guard<std::mutex> lock(mu);
      drawn = c;
    }
    c->Event = [this](const platform::SurfaceEvent& e) { return event(e); };
  }

 private:
  bool event(const platform::SurfaceEvent& e) {
    std::lock_guard<std::mutex> lock(mu);
    switch (e.Kind) {
      case 0:
        if (++frames == 1) {
          conn->Ready();
          auto tree = std::make_shared<platform::AccessTree>();
          platform::AccessNode n;
          n.ID = 7;
          n.Role.Value = 2;  // button
          n.Label = "Go";
          n.Bounds = {10, 10, 100, 40};
          tree->Nodes.push_back(n);
          conn->Surface->UpdateAccessibility(tree);
        }
        if (frames < 3) conn->Invalidate();
        return true;
      case 3:
        if (!e.Touch) return false;
        tapX = e.X;
        tapY = e.Y;
        return true;
      case 4: {
        if (!e.Touch || e.Canceled) return false;
        taps++;
        platform::TextInputState st;
        st.Active = true;
        st.Client = field;
        st.ShowKeyboard = 1;
        conn->Surface->SetTextInput(st);
        return true;
      }
      case 24: {
        pressed.push_back(e.ID);
        // Pressed: the button says so and takes the focus. The host hears of
        // the change in a call whose handler asks for the tree again.
        auto tree = std::make_shared<platform::AccessTree>();
        platform::AccessNode n;
        n.ID = 7;
        n.Role.Value = 2;
        n.Label = "Done";
        n.Bounds = {10, 10, 100, 40};
        tree->Nodes.push_back(n);
        tree->Focus = 7;
        conn->Surface->UpdateAccessibility(tree);
        return true;
      }
      default:
        return false;
    }
  }
  std::shared_ptr<kivo::Conn> conn;
};

void ProductMain() {
  kivo::App.WhenReady([] {
    kivo::WindowOptions o;
    o.Content = std::make_shared<Drawn>();
    kivo::NewWindow(o);
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

template <class T>
T read(const T& v) {
  std::lock_guard<std::mutex> lock(mu);
  return v;
}

std::shared_ptr<KivoHost::SurfaceWindow> theSurface() {
  for (const auto& [id, w] : KivoHost::Host::shared()->windows)
    if (auto s = std::dynamic_pointer_cast<KivoHost::SurfaceWindow>(w)) return s;
  return nullptr;
}

TEST(SurfaceEndToEnd, AContentWindowDrawsTakesATapAndTextAndShowsItsNode) {
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  auto scene = app.connectScene();
  app.activate(scene);
  auto& q = app.queue();
  // Runs the main queue, moving the virtual clock one refresh at a time,
  // until done holds (the core answers on its own thread meanwhile).
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400; i++) {
      if (q.runUntil(done, std::chrono::milliseconds(20))) return true;
      q.advance(1.0 / 120);
    }
    return done();
  };

  ASSERT_TRUE(until([] { return theSurface() != nullptr && read(frames) >= 3; }));
  auto s = theSurface();
  const double start = q.now();
  q.advance(0.5);
  q.runUntil([] { return false; }, std::chrono::milliseconds(50));
  // Each frame came from a request: once the content stops asking, no more.
  EXPECT_EQ(read(frames), 3);
  EXPECT_GT(q.now(), start);

  KivoHost::Touch t;
  t.identity = 1;
  t.location = {40, 30};
  t.timestamp = q.now();
  s->touches(KivoHost::TouchPhase::Began, {t}, {t}, q.now());
  s->touches(KivoHost::TouchPhase::Ended, {t}, {t}, q.now());
  ASSERT_TRUE(until([&] { return read(taps) == 1 && s->editing; }));
  EXPECT_EQ(read(tapX), 40);
  EXPECT_EQ(read(tapY), 30);
  EXPECT_TRUE(s->isFirstResponder);

  s->insertText("hi");
  EXPECT_EQ(field->current(), "hi");
  EXPECT_EQ(s->text, u"hi");  // the host's copy follows the core's reply
  EXPECT_EQ(s->selectedRange(), (std::pair<int64_t, int64_t>{2, 2}));

  const auto& els = s->accessibilityElements();
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].label, "Go");
  EXPECT_EQ(els[0].node, 7);
  EXPECT_TRUE(els[0].traits & KivoHost::TraitButton);
  EXPECT_TRUE(s->activate(els[0]));
  ASSERT_TRUE(until([] { return !read(pressed).empty(); }));
  EXPECT_EQ(read(pressed), std::vector<uint64_t>{7});
  auto& notices = KivoHost::AccessibilityNotices::posted();
  ASSERT_TRUE(until([&] { return !notices.empty(); }));
  EXPECT_EQ(notices.back().kind, KivoHost::AccessibilityNotice::LayoutChanged);
  EXPECT_EQ(notices.back().element, 7);
  ASSERT_EQ(s->accessibilityElements().size(), 1u);
  EXPECT_EQ(s->accessibilityElements()[0].label, "Done");

  // The phone's surface cannot drag data: the drag ends at once, with a
  // reason, and does not keep the next one out.
  kivo::transfer::DragOptions o;
  o.Done = [](const kivo::transfer::Result& r) {
    std::lock_guard<std::mutex> lock(mu);
    dragEnds.push_back(r);
  };
  auto conn = read(drawn);
  auto data = kivo::transfer::Data::Text("x");
  ASSERT_TRUE(conn->StartDataDrag(data, {}, o, 5, 5).ok());
  ASSERT_TRUE(until([] { return read(dragEnds).size() == 1; }));
  ASSERT_TRUE(conn->StartDataDrag(data, {}, o, 5, 5).ok());
  ASSERT_TRUE(until([] { return read(dragEnds).size() == 2; }));
  auto ends = read(dragEnds);
  EXPECT_TRUE(ends[0].Canceled);
  EXPECT_EQ(ends[0].Err.text(), "kivo: drags are not supported on this platform");

  app.terminate();
}

}  // namespace
