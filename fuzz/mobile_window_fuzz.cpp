// Host events over the mobile backend's real windows: a plain window, a
// surface window with two embedded views, a text field and an accessibility
// tree, a tab bar and a pushed window, on
// a host that performs every call at once (and answers none). Each input is
// a run of events, so that page state, closing, tabs and scheme requests
// build on each other; the windows are made afresh for every input.
//
// Input: a sequence of messages, each a length byte followed by that many
// bytes (an opcode and its fields).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/internal/platform/counting_handler.h"
#include "kivo/internal/platform/interfaces.h"
#include "kivo/internal/platform/quiet_window_handler.h"

namespace {

namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;
namespace platform = kivo::platform;

// Performs each call as it is queued; a waiting call gets no reply, which
// decodes as zero values (so CreateWindow succeeds).
class NowHost : public mobile::host {
 public:
  mobile::Reply call(wire::ByteView) override { return std::nullopt; }
  void post() override {
    if (auto* b = mobile::Backend::Current(); b && b->t) b->t->drain();
  }
  mobile::Reply callHere(wire::ByteView) override { return std::nullopt; }
};

// Does nothing but answer: alternately yes and no, and for scheme requests
// alternately answers at once or leaves the request open.
class Handler : public platform::testing::QuietWindowHandler, public platform::NavigationHandler {
 public:
  int n = 0;
  std::shared_ptr<platform::Window> opens;
  std::vector<std::shared_ptr<platform::SchemeRequest>> open;

  bool flip() { return ++n % 2 == 0; }
  bool CertificateError(const platform::CertificateError&) override { return flip(); }
  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest&) override {
    return flip() ? opens : nullptr;
  }
  bool PermissionRequested(const std::vector<std::string>&, const std::string&) override {
    return flip();
  }
  void Popped() override {
    // Half the time the window's own close, as when the core destroys it.
    if (flip() && opens) opens->Close();
  }
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> r) override {
    if (flip()) {
      r->Responder->Respond(200, r->Header);
      platform::Bytes body(64);
      if (r->Body) (void)r->Body->Read(body.data(), body.size());
      r->Responder->Write(body);
      r->Responder->Finish();
      return;
    }
    if (open.size() > 8) open.erase(open.begin());
    open.push_back(std::move(r));
  }
  bool ShouldClose() override { return flip(); }
  bool SurfaceEvent(const platform::SurfaceEvent&) override { return flip(); }
  bool WillNavigate(const platform::Navigation&) override { return flip(); }
};

// A text field that clamps every range to its text, so that the surface's
// text protocol runs against a real client.
class Field : public platform::TextInputClient, public platform::TextSelectionSetter {
 public:
  std::string text =
      "abc\xF0\x9F\x98\x80"
      "def";  // offsets count bytes here
  platform::TextRange sel{2, 3};
  std::optional<platform::TextRange> mark;

  platform::TextRange clamp(platform::TextRange r) const {
    int n = static_cast<int>(text.size());
    r.Start = std::clamp(r.Start, 0, n);
    r.End = std::clamp(r.End, r.Start, n);
    return r;
  }
  std::optional<platform::RangeBounds> BoundsForRange(const platform::TextRange& r) override {
    return platform::RangeBounds{{1, 2, 3, 4}, clamp(r)};
  }
  std::optional<int> IndexForPoint(double, double) override { return 1; }
  std::optional<platform::TextRange> MarkedRange() override { return mark; }
  void ReplaceText(std::shared_ptr<platform::TextRange> range, const std::string& t) override {
    auto r = clamp(range ? *range : sel);
    if (text.size() < 4096)
      text.replace(static_cast<size_t>(r.Start), static_cast<size_t>(r.End - r.Start), t);
    sel = clamp({r.End, r.End});
    mark.reset();
  }
  platform::TextSelection Selection() override { return {sel, false}; }
  void SetMarkedText(std::shared_ptr<platform::TextRange>, const std::string&,
                     const platform::TextRange& s) override {
    mark = clamp(s);
  }
  platform::RangeText TextForRange(const platform::TextRange& r) override {
    auto c = clamp(r);
    return {text.substr(static_cast<size_t>(c.Start), static_cast<size_t>(c.End - c.Start)), c};
  }
  void UnmarkText() override { mark.reset(); }
  void SetTextSelection(const platform::TextRange& r) override { sel = clamp(r); }
};

class TabsHandler : public platform::TabsHandler {
 public:
  void TabSelected(int) override {}
};

// Windows 1 (plain), 2 (surface) with views 3 and 4, tab bar 5 over 1 and 2,
// window 6 pushed onto 1.
void build(mobile::Backend& b, const std::shared_ptr<Handler>& h) {
  for (auto& [n, t] : b.windows) {
    if (auto w = std::dynamic_pointer_cast<mobile::window>(t)) w->closed = true;
  }
  b.windows.clear();
  b.tabs.clear();
  b.shown.clear();
  b.schemes.clear();
  b.reqs.clear();
  b.reqEnds.clear();
  b.nextID = 0;
  platform::WindowOptions plain, drawn;
  drawn.Surface = true;
  auto w1 = mobile::makeWindow(b, plain, h, nullptr, "", "").value();
  auto w2 = mobile::makeWindow(b, drawn, h, nullptr, "", "").value();
  w2->s->handle = 1;
  // Half the inputs run the text protocol with a client; every one has a
  // tree with a ranged node and a parent index out of range.
  platform::TextInputState st;
  st.Active = true;
  if (h->flip()) st.Client = std::make_shared<Field>();
  w2->s->SetTextInput(st);
  auto tree = std::make_shared<platform::AccessTree>();
  tree->Nodes.resize(2);
  tree->Nodes[0].ID = 7;
  tree->Nodes[1].ID = 8;
  tree->Nodes[1].Parent = 9;
  tree->Nodes[1].Role = {7};
  tree->Nodes[1].Max = 1;
  tree->Nodes[1].Now = std::nan("");
  tree->Announcements = {"x"};
  w2->s->UpdateAccessibility(tree);
  (void)w2->s->NewWebView(std::make_shared<platform::WindowOptions>(), h);
  (void)w2->s->NewWebView(std::make_shared<platform::WindowOptions>(), h);
  (void)b.NewTabs({{"a", "", {}, w1}, {"b", "", {}, w2}}, std::make_shared<TabsHandler>());
  auto w6 = mobile::makeWindow(b, plain, h, nullptr, "", "").value();
  b.PushWindow(w1, w6, true);
  w1->barItems = {{"x", "", {}, [] {}}, {"y", "", {}, nullptr}};
  w1->CallAsyncFunction("1", [](std::string, kivo::Error) {});
  w1->CapturePage([](platform::Bytes, kivo::Error) {});
  h->opens = w6;
  h->open.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NowHost* host = new NowHost();
  static auto* keep = [] {
    mobile::setTheHost(host);
    auto* b = new std::shared_ptr<mobile::Backend>(mobile::Backend::New());
    mobile::setTheHost(nullptr);
    (*b)->h = std::make_shared<platform::testing::CountingAppHandler>();
    return b;
  }();
  static auto* handler = new std::shared_ptr<Handler>(std::make_shared<Handler>());
  mobile::Backend& b = **keep;
  build(b, *handler);

  size_t i = 0;
  while (i < size) {
    const size_t len = data[i++];
    if (len == 0 || len > size - i) break;
    const wire::ByteView msg(data + i, len);
    i += len;
    mobile::Reply r = b.handle(msg);
    wire::Reader op(msg);
    if (mobile::EventWaits(op.Uvarint()) != r.has_value()) abort();
    // The front list names only shown top-level windows that exist.
    for (int64_t n : b.shown) {
      auto w = mobile::findWindow(b, n);
      if (!w || !w->visible || w->closed || !w->parent.expired()) abort();
    }
  }
  return 0;
}
