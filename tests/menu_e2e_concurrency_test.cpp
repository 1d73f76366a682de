// Menus over the core's own windows on the mobile backend, through the real
// C boundary: a pop-up shows over the window it is given, with the bytes
// the host draws it from, and the item the host reports picked runs its
// role on the focused window (the application's pick names no window) and
// its click function.
#include <atomic>
#include <thread>

#include "kivo/menu/menu_internal.h"
#include "kivo/app.h"
#include "kivo/menu.h"
#include "kivo/window.h"
#include "tests/boundary_harness.h"

namespace {

using namespace harness;

constexpr uint8_t createWindowCall = 7;
constexpr uint8_t closeWindowCall = 12;
constexpr uint8_t evalCall = 32;
constexpr uint8_t popupMenuCall = 65;
constexpr uint8_t menuPickedEvent = 18;

// The item the scripted host picks when a pop-up menu comes (0: cancel).
std::atomic<int64_t> pick{0};

void menuHostCall(const unsigned char* data, long len, unsigned char** out, unsigned long* outLen) {
  if (len > 0 && (data[0] == createWindowCall || data[0] == popupMenuCall)) {
    Bytes m(data, data + len);
    {
      std::lock_guard<std::mutex> lock(callsMu);
      calls.push_back(m);
    }
    *out = nullptr;
    *outLen = 0;
    if (data[0] == createWindowCall) {
      wire::Writer w;
      w.String("");  // no error
      w.Int(0);      // no layer
      *out = static_cast<unsigned char*>(malloc(w.Buf.size()));
      memcpy(*out, w.Buf.data(), w.Buf.size());
      *outLen = w.Buf.size();
    } else {
      // The user's tap, while the menu waits for it.
      wire::Reader r(m);
      r.Uvarint();
      r.Int();
      int64_t req = r.Int();
      Bytes ev = msg(menuPickedEvent, [&](wire::Writer& w) {
        w.Int(req);
        w.Int(pick.load());
      });
      kivo_event(ev.data(), static_cast<long>(ev.size()), 0, nullptr, nullptr);
    }
    progress.try_put(true);
    return;
  }
  hostCall(data, len, out, outLen);
}

std::mutex mu;
std::shared_ptr<kivo::Window> back, front;
std::atomic<bool> made{false};

void productMain() {
  kivo::App.WhenReady([] {
    // The window shown last is in front and has the focus.
    auto b = kivo::NewWindow(kivo::WindowOptions{});
    auto f = kivo::NewWindow(kivo::WindowOptions{});
    std::lock_guard<std::mutex> lock(mu);
    back = b;
    front = f;
    made = true;
    progress.try_put(true);
  });
  static_cast<void>(kivo::App.Run());
}

std::vector<Bytes> callsOf(uint8_t op) {
  std::lock_guard<std::mutex> lock(callsMu);
  std::vector<Bytes> out;
  for (const auto& c : calls)
    if (!c.empty() && c[0] == op) out.push_back(c);
  return out;
}

// Pops the menu up from another task, as product code may, and serves the
// host until it has been dismissed.
void popupAt(const std::shared_ptr<kivo::Menu>& m, const std::shared_ptr<kivo::Window>& w, int x,
             int y, int64_t picked) {
  pick = picked;
  std::atomic<bool> done{false};
  std::thread t([&] {
    m->PopupAt(w, x, y);
    done = true;
    progress.try_put(true);
  });
  serveUntil([&] { return done.load(); });
  t.join();
}

TEST(MenusOnMobileWindows, APickRunsTheRoleOnTheFocusedWindowThenTheClick) {
  savedErr = dup(2);
  kivo::SetProductMain(productMain);
  static const kivo_host_table table{menuHostCall, hostPost, hostLog};
  kivo_start(&table);
  serveUntil([] { return made.load(); });
  std::shared_ptr<kivo::Window> w, focused;
  {
    std::lock_guard<std::mutex> lock(mu);
    w = back;
    focused = front;
  }
  auto created = callsOf(createWindowCall);
  ASSERT_EQ(created.size(), 2u);
  auto idOf = [](const Bytes& call) {
    wire::Reader r(call);
    r.Uvarint();
    return r.Int();
  };
  int64_t backID = idOf(created[0]), frontID = idOf(created[1]);

  std::atomic<int> clicks{0};
  std::shared_ptr<kivo::Window> clickedWith;
  auto copy = std::make_shared<kivo::MenuItem>();
  copy->Role = "copy";
  copy->Click = [&](const std::shared_ptr<kivo::MenuItem>&,
                    const std::shared_ptr<kivo::Window>& in) {
    clickedWith = in;
    clicks++;
  };
  auto sep = std::make_shared<kivo::MenuItem>();
  sep->Type = "separator";
  auto close = std::make_shared<kivo::MenuItem>();
  close->Role = "close";
  auto more = std::make_shared<kivo::MenuItem>();
  more->Label = "More";
  more->Submenu = std::vector<std::shared_ptr<kivo::MenuItem>>{close};
  auto menu = kivo::NewMenu({copy, sep, more});

  popupAt(menu, w, 12, 30, static_cast<int64_t>(coreOf(*copy).uid));
  auto popups = callsOf(popupMenuCall);
  ASSERT_EQ(popups.size(), 1u);
  wire::Reader pr(popups[0]);
  EXPECT_EQ(pr.Uvarint(), popupMenuCall);
  EXPECT_EQ(pr.Int(), backID);  // over the window given, not the front one
  pr.Int();                     // the request
  EXPECT_EQ(pr.Float(), 12);
  EXPECT_EQ(pr.Float(), 30);
  // Copy; a separator; the submenu flattened under its parent's label.
  wire::Writer want;
  want.Int(static_cast<int64_t>(coreOf(*copy).uid));
  want.String("Copy");
  want.Bool(true);
  want.Bool(false);
  want.Buf.insert(want.Buf.end(), 4, 0);
  want.Int(static_cast<int64_t>(coreOf(*close).uid));
  want.String("More \xE2\x80\xBA Close Window");
  want.Bool(true);
  want.Bool(false);
  EXPECT_EQ(pr.Bytes(), want.Buf);

  auto evals = callsOf(evalCall);
  ASSERT_EQ(evals.size(), 1u);
  wire::Reader er(evals[0]);
  er.Uvarint();
  EXPECT_EQ(er.Int(), frontID);
  EXPECT_EQ(er.String(), "document.execCommand(\"copy\")");
  EXPECT_EQ(clicks.load(), 1);
  EXPECT_EQ(clickedWith, focused);

  // A cancelled menu runs nothing.
  popupAt(menu, w, 0, 0, 0);
  EXPECT_EQ(callsOf(evalCall).size(), 1u);
  EXPECT_EQ(clicks.load(), 1);

  // "close" goes through the window's preventable close.
  std::atomic<int> notices{0};
  focused->OnClose([&](kivo::CloseEvent& e) {
    if (notices++ == 0) e.PreventDefault();
  });
  for (int attempt = 0; attempt < 2; attempt++) {
    popupAt(menu, w, 0, 0, static_cast<int64_t>(coreOf(*close).uid));
  }
  EXPECT_EQ(notices.load(), 2);
  auto closes = callsOf(closeWindowCall);
  ASSERT_EQ(closes.size(), 1u);
  wire::Reader xr(closes[0]);
  xr.Uvarint();
  EXPECT_EQ(xr.Int(), frontID);
  EXPECT_TRUE(focused->IsDestroyed());
  EXPECT_FALSE(w->IsDestroyed());
}

}  // namespace
