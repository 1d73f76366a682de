// Content windows on a running application over a recording platform: the
// connection, redraws, captures, data drags, drops and web views.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "kivo/menu/menu_internal.h"
#include "kivo/window/content.h"
#include "kivo/app/deliver.h"
#include "kivo/menu.h"
#include "kivo/modules/locale.h"
#include "kivo/window/png.h"
#include "kivo/window/webview_native.h"
#include "kivo/window/window_testing.h"

namespace kivo {
namespace {

using windowtest::RunningApp;

// A platform web view that records what reached it.
class FakeWebView : public platform::WebView {
 public:
  // Only Eval, LoadURL and Close write here, each as one string in the order it arrived. The last
  // entry therefore tells what happened last, and a missing "Close" shows that the view was never
  // closed.
  std::vector<std::string> calls;
  std::shared_ptr<platform::WindowOptions> options;
  std::shared_ptr<platform::WindowHandler> handler;
  // Holds the current set, not a history: NewWebView fills it from the creation options, and
  // SetUserScripts then replaces it as a whole. A test that reads an index here sees the scripts
  // as last set.
  std::vector<platform::UserScript> scripts;
  // What DroppedFiles answers. A test must set it before the page sends its drop message, since
  // that message carries only a position and no paths.
  std::vector<std::string> dropped;

  // The result is handed over before the call returns, as in the other callback methods of this
  // fake, so code under test must cope with its callback running inside its own call.
  void CallAsyncFunction(const std::string&, std::function<void(std::string, Error)> d) override {
    d("", Error());
  }
  bool CanGoBack() override { return false; }
  bool CanGoForward() override { return false; }
  void CapturePage(std::function<void(platform::Bytes, Error)> d) override { d({}, Error()); }
  platform::CaptureState CaptureState(platform::CaptureKind) override { return 0; }
  void CloseDevTools() override {}
  std::vector<std::string> DroppedFiles() override { return dropped; }
  void Eval(const std::string& s) override { calls.push_back("Eval " + s); }
  int GPUProcessID() override { return 0; }
  void GoBack() override {}
  void GoForward() override {}
  bool IsAudible() override { return false; }
  bool IsAudioMuted() override { return false; }
  bool IsDevToolsOpened() override { return false; }
  bool IsLoading() override { return false; }
  void LoadFile(const std::string&, const std::string&) override {}
  void LoadHTML(const std::string&, const std::string&) override {}
  void LoadURL(const std::string& u) override { calls.push_back("LoadURL " + u); }
  void OpenDevTools() override {}
  void PictureInPictureActive(std::function<void(bool)> d) override { d(false); }
  void Print() override {}
  void PrintToPDF(const platform::PDFOptions&,
                  std::function<void(platform::Bytes, Error)> d) override {
    d({}, Error());
  }
  int ProcessID() override { return 0; }
  void Reload(bool) override {}
  bool RestoreSessionState(const platform::Bytes&) override { return false; }
  platform::Bytes SessionState() override { return {}; }
  void SetAudioMuted(bool) override {}
  void SetCaptureState(platform::CaptureKind, platform::CaptureState) override {}
  void SetContentRules(const std::vector<std::any>&) override {}
  void SetUserAgent(const std::string&) override {}
  void SetUserScripts(const std::vector<platform::UserScript>& s) override { scripts = s; }
  void SetZoom(double) override {}
  void StopLoading() override {}
  void TogglePictureInPicture() override {}
  std::string URL() override { return {}; }
  std::string UserAgent() override { return {}; }
  uintptr_t WebViewHandle() override { return 0; }
  double Zoom() override { return 1; }
  void Close() override { calls.push_back("Close"); }
  void Focus() override {}
  void SetBackgroundColor(const platform::Color&) override {}
  void TabInto(bool) override {}
};

// Records requests and carries none of them out: a requested frame never arrives and a started
// drag never ends by itself. Tests play the platform's part by sending events to the window's
// handler or by calling Done on a recorded drag.
class FakeSurface : public platform::Surface {
 public:
  int frameRequests = 0;
  int cancels = 0;
  std::vector<platform::DragRequest> drags;
  // One entry a call, holding the whole list that was passed. A call with an empty list, which
  // hides the views, still adds an entry.
  std::vector<std::vector<platform::WebViewPlacement>> placed;
  std::vector<std::shared_ptr<FakeWebView>> views;

  // Only counts. It does not call the request's Done, so a cancelled result seen by a test was
  // produced by the core and not by the surface.
  void CancelDataDrag() override { cancels++; }
  platform::SurfaceNative Native() override { return {}; }
  Result<std::shared_ptr<platform::WebView>> NewWebView(
      std::shared_ptr<platform::WindowOptions> options,
      std::shared_ptr<platform::WindowHandler> handler) override {
    auto v = std::make_shared<FakeWebView>();
    v->options = options;
    // The first scripts come with the options and not through SetUserScripts, so they are copied
    // here to let tests look in one place for both.
    v->scripts = options->UserScripts;
    v->handler = std::move(handler);
    views.push_back(v);
    return std::shared_ptr<platform::WebView>(v);
  }
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& p) override {
    placed.push_back(p);
  }
  void PresentPixels(const platform::Bytes&, int, int, int) override {}
  double RefreshRate() override { return 60; }
  void RequestFrame() override { frameRequests++; }
  void SetCursor(platform::Cursor) override {}
  void SetDropFormats(const std::vector<platform::TransferFormat>&) override {}
  void SetTextInput(const platform::TextInputState&) override {}
  platform::SurfaceSize Size() override { return {100, 100, 2}; }
  void StartDataDrag(const platform::DragRequest& r) override { drags.push_back(r); }
  void UpdateAccessibility(std::shared_ptr<platform::AccessTree>) override {}
};

// Content that keeps its connection and lets each test fill its half.
class TestContent : public Content {
 public:
  // Runs inside AttachContent, so it must be set before the window is opened. The connection can
  // still be changed later through conn, as some tests do.
  std::function<void(Conn&)> fill;
  std::shared_ptr<Conn> conn;
  int detached = 0;
  void AttachContent(std::shared_ptr<Conn> c) override {
    conn = c;
    // Captures the bare pointer: the content holds the connection, and the connection holds this
    // function, so a shared pointer here would close a cycle and neither would be freed.
    conn->Detach = [this] { detached++; };
    if (fill) fill(*conn);
  }
};

// A running application whose windows show the test content. Members are destroyed in reverse
// order, so the application, declared first, goes last, after the fixture has let go of its
// surface and content.
struct ContentApp {
  RunningApp app;
  std::shared_ptr<FakeSurface> surface = std::make_shared<FakeSurface>();
  std::shared_ptr<TestContent> content = std::make_shared<TestContent>();

  ContentApp() {
    // The factory keeps its own reference instead of going through the fixture, because the
    // application outlives the surface member. Every window opened here gets this same surface, so
    // its records mix the calls of all of them.
    auto s = surface;
    app.backend->makeSurface = [s] { return s; };
    // The active drag is state shared by the whole process. A drag left running by an earlier test
    // would otherwise make the first StartDataDrag here answer errDragBusy.
    resetDataDragForTesting();
  }
  std::shared_ptr<Window> open(bool hidden = true) {
    WindowOptions o;
    o.Content = content;
    o.Hidden = hidden;
    return NewWindow(o);
  }
  // Delivers a surface event as the platform does, on the main thread.
  bool event(const std::shared_ptr<Window>& w, const platform::SurfaceEvent& ev) {
    return app.platform([&] { return app.fake(w)->handler->SurfaceEvent(ev); });
  }
};

// A window without Content, which makes it a page window. Tests use it as the case that must
// refuse content features, and as a second window to move the focus to.
std::shared_ptr<Window> hiddenPage() {
  WindowOptions o;
  o.Hidden = true;
  return NewWindow(o);
}

WebViewOptions webView(std::string url, std::string background = "") {
  WebViewOptions o;
  o.URL = std::move(url);
  o.BackgroundColor = std::move(background);
  return o;
}

platform::SurfaceEvent kind(uint8_t k) {
  platform::SurfaceEvent e;
  e.Kind = k;
  return e;
}

TEST(ContentWindow, TheConnectionReachesTheSurfaceAndEventsReachTheContent) {
  ContentApp c;
  std::vector<int> seen;
  c.content->fill = [&](Conn& conn) {
    conn.Event = [&](const platform::SurfaceEvent& e) {
      seen.push_back(e.Kind);
      // The two events sent below get different answers, which shows that the content's own result
      // is passed back to the platform and not a fixed value.
      return e.Kind == 3;
    };
  };
  auto w = c.open();
  ASSERT_TRUE(c.content->conn);
  EXPECT_EQ(c.content->conn->Surface, c.surface);
  EXPECT_EQ(std::any_cast<std::shared_ptr<Window>>(c.content->conn->Window), w);
  EXPECT_EQ(w->Page(), nullptr);
  EXPECT_TRUE(c.event(w, kind(3)));
  EXPECT_FALSE(c.event(w, kind(9)));
  EXPECT_EQ(seen, (std::vector<int>{3, 9}));
  // Kept by the test so that an event can still be delivered after Destroy, as a late platform
  // event would be.
  auto handler = c.app.fake(w)->handler;
  w->Destroy();
  c.app.settle();
  EXPECT_EQ(c.content->detached, 1);
  // Nothing reaches a closed window's content.
  EXPECT_FALSE(c.app.platform([&] { return handler->SurfaceEvent(kind(3)); }));
}

TEST(ContentWindow, InvalidationsCoalesceAndOneMadeWhileRedrawingIsKept) {
  ContentApp c;
  int redraws = 0;
  bool again = true;
  c.content->fill = [&](Conn& conn) {
    conn.Changed = [&] {
      redraws++;
      // A change found while drawing asks for another round.
      if (std::exchange(again, false)) c.content->conn->Invalidate();
    };
  };
  auto w = c.open();
  // Cleared so that the first round counts plain redraws only. Left true, the first redraw would
  // ask for another and the count below would be 2.
  again = false;
  // Both calls are made in one main-thread task, so the loop cannot redraw between them. Made
  // separately, they could rightly lead to two redraws and the test would depend on timing.
  c.app.platform([&] {
    w->Invalidate();
    w->Invalidate();
  });
  c.app.settle();
  EXPECT_EQ(redraws, 1);

  again = true;
  w->Invalidate();
  c.app.settle();
  // One redraw from before plus two now: the first finds the flag true, clears it and invalidates
  // again, the second finds it false and stops. If the request made while drawing were merged into
  // the one being served, the count would stay at 2.
  EXPECT_EQ(redraws, 3);

  // Without Changed, the surface is asked for a frame; Update redraws after
  // its function.
  c.content->conn->Changed = nullptr;
  bool ran = false;
  w->Update([&] { ran = true; });
  c.app.settle();
  EXPECT_TRUE(ran);
  EXPECT_EQ(c.surface->frameRequests, 1);
}

TEST(ContentWindow, AShowWaitsForTheFrameBeingDrawn) {
  ContentApp c;
  std::shared_ptr<Window> w;
  // Starts as true so that the check below also fails when the frame event never reaches the
  // handler.
  bool visibleInFrame = true;
  c.content->fill = [&](Conn& conn) {
    conn.Event = [&](const platform::SurfaceEvent& e) {
      if (e.Kind != 0) return false;
      w->SetOpacity(1);  // a window operation settles a deferred show
      visibleInFrame = c.app.fake(w)->visible;
      return true;
    };
  };
  // Opening and the frame tick share one main-thread task. Otherwise the loop could carry out the
  // deferred show before the frame begins. The window must also be assigned before the event is
  // sent, since the handler uses it.
  c.app.platform([&] {
    w = c.open(false);
    c.app.fake(w)->handler->SurfaceEvent(kind(0));
  });
  EXPECT_FALSE(visibleInFrame);
  c.app.settle();
  EXPECT_TRUE(c.app.fake(w)->visible);
}

TEST(ContentWindow, ChangeNoticesReachTheContent) {
  ContentApp c;
  std::vector<std::string> heard;
  c.content->fill = [&](Conn& conn) {
    conn.ThemeChanged = [&] { heard.push_back("theme"); };
    conn.TitleBarChanged = [&] { heard.push_back("title bar"); };
    conn.ActiveChanged = [&] {
      // Asks the connection inside the notice, so the test also proves that Active already gives
      // the new state when the content is told of the change.
      heard.push_back(c.content->conn->Active() ? "active" : "inactive");
    };
  };
  auto w = c.open();
  auto other = hiddenPage();
  c.app.backend->ask<bool>([](platform::AppHandler& h) {
    h.ThemeChanged();
    return true;
  });
  // The title bar and focus notices come in through one window's handler, while the theme change
  // above comes in through the application's handler and has to be passed on to the window.
  c.app.platform([&] { c.app.fake(w)->handler->TitleBarChanged(); });
  c.app.platform([&] { c.app.fake(w)->handler->Focused(); });
  c.app.platform([&] { c.app.fake(other)->handler->Focused(); });
  c.app.settle();
  // Focusing the content window adds no entry, because only a change of state is announced. The
  // entry "inactive" comes from the focus moving to the other window.
  EXPECT_EQ(heard, (std::vector<std::string>{"theme", "title bar", "inactive"}));
}

TEST(ContentWindow, PostOpenURLAndReadyActOnlyWhileTheWindowIsOpen) {
  ContentApp c;
  auto w = c.open();
  // An own reference, since the connection is used again after the window is destroyed. Content
  // may hold on to it in the same way.
  auto conn = c.content->conn;
  int ready = 0;
  w->OnReadyToShow([&] { ready++; });
  c.app.platform([&] {
    conn->Ready();
    conn->Ready();
  });
  // Ready was called twice, yet the listener ran once: the content may report readiness again
  // without the window announcing it again.
  EXPECT_EQ(ready, 1);

  auto opened = std::make_shared<Slot<Error>>();
  conn->OpenURL("https://example.com/", [opened](Error e) { opened->put(e); });
  EXPECT_TRUE(opened->take().ok());
  EXPECT_EQ(c.app.backend->shell->openedURLs(), std::vector<std::string>{"https://example.com/"});

  int ran = 0;
  conn->Post([&] { ran++; });
  // The first function must run before the window is destroyed. Post checks that the window is
  // open when the function's turn comes, so without this wait the first one could be dropped too.
  c.app.settle();
  w->Destroy();
  conn->Post([&] { ran++; });
  c.app.settle();
  // Only the function posted before Destroy ran. The later one was dropped without an error, so
  // content cannot count on a posted function for its cleanup.
  EXPECT_EQ(ran, 1);
}

TEST(ContentWindow, APopUpMenuBecomesCoreItemsAndReportsThePick) {
  ContentApp c;
  auto w = c.open();
  auto menu = std::make_shared<platform::Menu>();
  menu->RightToLeft = true;
  auto item = std::make_shared<platform::MenuItem>();
  item->ID = 42;
  item->Label = "Cut";
  item->Accelerator = "CmdOrCtrl+X";
  item->Enabled = true;
  item->Visible = true;
  menu->Items.push_back(item);
  auto hidden = std::make_shared<platform::MenuItem>(*item);
  hidden->ID = 43;
  hidden->Visible = false;
  menu->Items.push_back(hidden);
  std::vector<int> picked;
  c.content->conn->PopupMenu(menu, 10.6, 3.2, [&](int id) { picked.push_back(id); });
  c.app.settle();
  auto popped = c.app.platform([&] { return c.app.backend->popped; });
  ASSERT_TRUE(popped);
  EXPECT_TRUE(popped->RightToLeft);
  ASSERT_GE(popped->Items.size(), 1u);
  EXPECT_EQ(popped->Items[0]->Label, "Cut");
  EXPECT_EQ(popped->Items[0]->Accelerator, "CmdOrCtrl+X");
  // The position is rounded to whole points: 10.6 becomes 11 and 3.2 becomes 3. Cutting off the
  // fraction would give 10 for the first.
  EXPECT_EQ(*c.app.backend->poppedAt, (platform::Point{11, 3}));
  // The shown item carries a number of the core's own, not the content's 42. The click is reported
  // with that number, and the core must map it back before it calls the content's function.
  const int number = popped->Items[0]->ID;
  c.app.backend->ask<bool>([number](platform::AppHandler& h) {
    h.MenuItemClicked(number);
    return true;
  });
  c.app.settle();
  EXPECT_EQ(picked, std::vector<int>{42});
}

TEST(ContentWindowDeathTest, ABackendWithoutSurfacesStopsTheProgram) {
  // This style starts the test program anew for the dying statement instead of only forking it,
  // which matters when threads may be running. The application is built inside the statement for
  // the same reason: the parent process never starts it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RunningApp app;
        WindowOptions o;
        o.Content = std::make_shared<TestContent>();
        NewWindow(o);
      },
      "kivo: the backend .* created no surface for the window's Content");
}

// Decodes a PNG with libpng itself, not through the code under test.
std::vector<uint8_t> readPNG(const std::vector<uint8_t>& png, int& w, int& h) {
  // Gives RGBA rows from the top without padding, the layout of ContentPixels, so the result can
  // be compared directly. On failure it returns an empty vector and leaves w and h as they were.
  // libpng wants the structure zeroed and its version set before the first call.
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return {};
  // Must come after the header is read, which sets the format found in the file, and before
  // PNG_IMAGE_SIZE, which computes the buffer size from this field.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return out;
}

TEST(ContentWindow, CaptureEncodesThePixelsAndRefusesSizesThePixelsDoNotFill) {
  ContentApp c;
  ContentPixels give;
  // Captures the variable by reference, so the test changes what the next CapturePage sees by
  // assigning to it, without opening another window.
  c.content->fill = [&](Conn& conn) { conn.Capture = [&] { return give; }; };
  auto w = c.open();

  // The second pixel is partly transparent with strong colours. Its values would come back changed
  // if the capture multiplied colours by alpha on the way.
  const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 128, 255, 64};
  give = {2, 1, px};
  auto png = w->CapturePage();
  ASSERT_TRUE(png.ok()) << png.error().text();
  int pw = 0, ph = 0;
  EXPECT_EQ(readPNG(*png, pw, ph), px);
  EXPECT_EQ(pw, 2);
  EXPECT_EQ(ph, 1);

  struct Case {
    const char* name;
    ContentPixels give;
    const char* want;  // the start of the error text
  };
  // Each row breaks one rule. The negative one has 3 * 5 * 4 = 60 bytes, so only its sign can be
  // the reason. The short one needs 4 * 4 * 4 = 64 bytes and has 48, which is three rows of four.
  const Case cases[] = {
      {"no size", {0, 0, {}}, "kivo: the window's content has no size"},
      {"negative", {-3, 5, std::vector<uint8_t>(60)}, "kivo: the window's content has no size"},
      // One row short: the encoder must not read past the buffer.
      {"short", {4, 4, std::vector<uint8_t>(48)}, "kivo: the image has 48 bytes of pixels"},
      {"empty", {4096, 4096, {}}, "kivo: the image has 0 bytes of pixels"},
  };
  for (const auto& k : cases) {
    give = k.give;
    auto r = w->CapturePage();
    ASSERT_FALSE(r.ok()) << k.name;
    EXPECT_TRUE(r.error().text().starts_with(k.want)) << k.name << ": " << r.error().text();
  }
  w->Destroy();
  EXPECT_EQ(w->CapturePage().error(), errDestroyed);
}

transfer::Buffer bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::shared_ptr<const transfer::Data> text(const std::string& s) { return transfer::Data::Text(s); }

TEST(DataDrag, ChecksAndOneDragAtATime) {
  ContentApp c;
  auto w = c.open();
  struct Case {
    const char* name;
    std::shared_ptr<const transfer::Data> data;
    transfer::Operation ops;
    const char* want;
  };
  // Ordinary text stands beside the reserved format, which shows that one reserved representation
  // is enough to refuse the data.
  auto reserved = std::make_shared<const transfer::Data>(std::vector<transfer::Item>{
      transfer::Item({transfer::Bytes("application/x-kivo-drag-session", {1}),
                      transfer::Bytes("text/plain", {})})});
  // Operations of 0 mean that none was named, which is allowed and leads to copy, so the first two
  // rows fail because of their data alone. The value 4 names something, but neither copy nor move.
  const Case refused[] = {
      {"no data", std::make_shared<const transfer::Data>(), 0,
       "kivo: a data drag needs non-reserved representations"},
      {"reserved format", reserved, 0, "kivo: a data drag needs non-reserved representations"},
      {"neither copy nor move", text("x"), 4, "kivo: no supported drag operation"},
  };
  for (const auto& k : refused) {
    // The refusals come back directly from the call. None of them may occupy the single drag slot,
    // or the valid start below would find it busy.
    EXPECT_EQ(w->StartDataDrag(k.data, {k.ops, nullptr, {}, nullptr}).text(), k.want) << k.name;
  }

  std::vector<transfer::Result> results;
  transfer::DragOptions o;
  o.Done = [&](const transfer::Result& r) { results.push_back(r); };
  ASSERT_TRUE(w->StartDataDrag(text("a"), o).ok());
  // Checked before the main loop had a chance to run: the slot is taken by the call itself, not
  // when the surface starts the drag. Two quick starts can therefore not both succeed.
  EXPECT_EQ(w->StartDataDrag(text("b"), o), errDragBusy);
  c.app.settle();
  ASSERT_EQ(c.surface->drags.size(), 1u);
  // Refers into the surface's vector, so it must not be used after another drag is recorded, when
  // the elements may move. Its last use is before the next start.
  const auto& req = c.surface->drags[0];
  EXPECT_EQ(req.Operations, transfer::OpCopy);  // none named: copy only
  EXPECT_EQ(req.Session.size(), 26u);
  EXPECT_EQ(req.Width, 0);
  EXPECT_TRUE(req.Preview.empty());
  // The window's own StartDataDrag takes no start point, unlike the connection's, and sends -1 for
  // it. A width of 0 and an empty preview say that no picture was given.
  EXPECT_EQ(req.X, -1);

  // The destination moved what only allowed copying.
  transfer::Result moved;
  moved.Operation = transfer::OpMove;
  moved.Point = {5, 5};
  c.app.platform([&] { req.Done(moved); });
  c.app.platform([&] { req.Done(moved); });  // a second end does nothing
  // The second Done was ignored. The first was turned into an error with the operation and the
  // point cleared, so the caller never sees a move it had not allowed, and the end still counts as
  // one result.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Err.text(), "kivo: destination returned a disallowed drag operation");
  EXPECT_EQ(results[0].Operation, 0);
  EXPECT_FALSE(results[0].Canceled);
  EXPECT_EQ(results[0].Point, (transfer::Point{0, 0}));

  // Free again; a cancel ends it as cancelled and escaped.
  ASSERT_TRUE(w->StartDataDrag(text("c"), o).ok());
  c.app.settle();
  w->CancelDataDrag();
  EXPECT_EQ(c.surface->cancels, 1);
  // The surface only counted the cancel, so the core itself ended the drag and called Done,
  // without waiting for the platform to report an end.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].Canceled && results[1].Escaped);
  EXPECT_TRUE(results[1].Err.ok());
  ASSERT_TRUE(w->StartDataDrag(text("d"), o).ok());

  // A copy that was allowed is reported as done.
  c.app.settle();
  transfer::Result copied;
  copied.Operation = transfer::OpCopy;
  copied.Escaped = true;
  c.app.platform([&] { c.surface->drags.back().Done(copied); });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2].Operation, transfer::OpCopy);
  // The platform's result had Escaped set, but a copy that went through is reported as neither
  // cancelled nor escaped.
  EXPECT_FALSE(results[2].Canceled || results[2].Escaped);

  // A page window cannot drag data.
  auto page = hiddenPage();
  EXPECT_EQ(page->StartDataDrag(text("x"), o).text(), "kivo: a data drag requires native UI");
}

TEST(DataDrag, ThePreviewGoesOutPremultipliedAsBlueGreenRedAlpha) {
  ContentApp c;
  auto w = c.open();
  auto png = encodePNG({200, 100, 50, 128, 10, 20, 30, 255}, 2, 1);
  ASSERT_TRUE(png.ok());
  transfer::DragOptions o;
  o.Preview = std::make_shared<const transfer::Buffer>(*png);
  o.Hotspot = {1, 0};
  ASSERT_TRUE(w->StartDataDrag(text("a"), o).ok());
  c.app.settle();
  ASSERT_EQ(c.surface->drags.size(), 1u);
  const auto& r = c.surface->drags[0];
  EXPECT_EQ(r.Width, 2);
  EXPECT_EQ(r.Height, 1);
  EXPECT_EQ(r.HotX, 1);
  // The first pixel has alpha 128: 200 * 128 / 255 gives 100, 100 gives 50 and 50 gives 25,
  // written in the order blue, green, red, alpha as 25, 50, 100, 128. The second is opaque, so
  // only its order changes.
  EXPECT_EQ(r.Preview, (platform::Bytes{25, 50, 100, 128, 30, 20, 10, 255}));
  // Frees the single drag slot, without which the next start would answer errDragBusy.
  w->CancelDataDrag();

  // A preview that is there but measures 0 × 0 is no preview, not a reason
  // to stop the program; one that is not a PNG is refused.
  std::vector<uint8_t> zero(*png);
  // A PNG starts with 8 signature bytes, then the 4-byte length and 4-byte type of the header
  // chunk. Bytes 16 to 19 are therefore the width and 20 to 23 the height, and both become 0.
  std::fill(zero.begin() + 16, zero.begin() + 24, 0);
  o.Preview = std::make_shared<const transfer::Buffer>(zero);
  ASSERT_TRUE(w->StartDataDrag(text("b"), o).ok());
  c.app.settle();
  EXPECT_EQ(c.surface->drags.back().Width, 0);
  EXPECT_TRUE(c.surface->drags.back().Preview.empty());
  w->CancelDataDrag();
  o.Preview = std::make_shared<const transfer::Buffer>(transfer::Buffer{'n', 'o', 't', ' ', 'p'});
  EXPECT_TRUE(w->StartDataDrag(text("c"), o).text().starts_with("kivo: drag preview: "));
}

TEST(DataDragDeathTest, APreviewOver4096PixelsStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One pixel over the limit in width and only one row high, so the picture stays small while
  // still breaking the rule.
  auto png = encodePNG(std::vector<uint8_t>(4097 * 4), 4097, 1);
  ASSERT_TRUE(png.ok());
  transfer::DragOptions o;
  o.Preview = std::make_shared<const transfer::Buffer>(*png);
  EXPECT_DEATH(
      {
        ContentApp c;
        static_cast<void>(c.open()->StartDataDrag(text("a"), o));
      },
      "kivo: drag preview size must be 1\\.\\.4096 pixels");
}

TEST(Drops, OwnDragsResolveAndDataDropsBecomeFileDrops) {
  ContentApp c;
  std::vector<platform::SurfaceEvent> seen;
  c.content->fill = [&](Conn& conn) {
    conn.Event = [&](const platform::SurfaceEvent& e) {
      seen.push_back(e);
      // The content leaves the events to the core, which then goes on to its own handling, such as
      // turning data into a file drop.
      return false;
    };
  };
  auto w = c.open();
  auto drop = [](uint8_t k, std::shared_ptr<platform::DataDragEvent> d) {
    platform::SurfaceEvent e;
    e.Kind = k;
    // Chosen to tell the ways of rounding apart: cutting toward zero gives 3 and -2, as expected
    // below, while rounding down would give -3 for the second.
    e.X = 3.9;
    e.Y = -2.5;
    e.Drag = std::move(d);
    return e;
  };
  auto offer = [](std::vector<transfer::Format> f, transfer::Operation ops) {
    auto o = std::make_shared<transfer::Offer>();
    o->Formats = std::move(f);
    o->Operations = ops;
    return o;
  };

  // Nobody takes files yet: a file drop is not accepted.
  EXPECT_FALSE(c.event(w, drop(22, nullptr)));
  std::vector<FileDropEvent> drops;
  w->OnFileDrop([&](FileDropEvent& e) { drops.push_back(e); });

  // Data offering a file list, allowing copy: handled again as a file drop
  // with the data's files.
  auto files = std::make_shared<const transfer::Data>(std::vector<transfer::Item>{
      transfer::Item({transfer::Bytes(transfer::FileList, bytes("file:///t/a"))})});
  auto d = std::make_shared<platform::DataDragEvent>();
  d->Offer = offer({transfer::FileList}, transfer::OpCopy | transfer::OpMove);
  d->Data = files;
  EXPECT_TRUE(c.event(w, drop(29, d)));
  EXPECT_EQ(d->Operation, transfer::OpCopy);
  EXPECT_EQ(d->Formats, std::vector<transfer::Format>{transfer::FileList});
  // Three events so far: the file drop sent before anyone listened, the data drop, and the file
  // drop the core made out of that data drop and showed to the content as well.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].Kind, 22);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Paths, std::vector<std::string>{"/t/a"});
  EXPECT_EQ(drops[0].X, 3);
  EXPECT_EQ(drops[0].Y, -2);

  // Only move allowed: not accepted, operation none.
  d = std::make_shared<platform::DataDragEvent>();
  // The files are the same as before and only the offered operations differ, so the refusal comes
  // from copy not being allowed.
  d->Offer = offer({transfer::FileList}, transfer::OpMove);
  d->Data = files;
  EXPECT_FALSE(c.event(w, drop(27, d)));
  EXPECT_EQ(d->Operation, 0);

  // Leaving: the content hears an empty file-drag-left.
  d->Operation = transfer::OpCopy;
  c.event(w, drop(28, d));
  EXPECT_EQ(seen.back().Kind, 21);
  EXPECT_EQ(seen.back().Drag, nullptr);
  EXPECT_EQ(d->Operation, 0);

  // A drag of this very process comes back with its data and local value.
  ASSERT_TRUE(c.content->conn->StartDataDrag(text("mine"), std::string("local"), {}, 1, 2).ok());
  c.app.settle();
  auto own = std::make_shared<platform::DataDragEvent>();
  // The session text is what ties an incoming drag to the one this process started. The data and
  // the local value are taken from the active drag, not from the event.
  own->Session = c.surface->drags.back().Session;
  // The offer names no formats. The core fills them in from the drag's own data, which is why
  // text/plain appears below.
  own->Offer = offer({}, transfer::OpCopy);
  c.event(w, drop(27, own));
  EXPECT_TRUE(own->Resolved);
  EXPECT_EQ(std::any_cast<std::string>(own->Local), "local");
  ASSERT_TRUE(own->Data);
  EXPECT_EQ(own->Offer->Formats, std::vector<transfer::Format>{"text/plain"});
  auto stranger = std::make_shared<platform::DataDragEvent>();
  stranger->Session = "someone else";
  c.event(w, drop(27, stranger));
  EXPECT_FALSE(stranger->Resolved);
  EXPECT_FALSE(stranger->Local.has_value());
}

TEST(WebViews, PlacedInContentWindowsOnly) {
  ContentApp c;
  auto page = hiddenPage();
  EXPECT_EQ(page->NewWebView({}).error(), errNoContent);
  auto w = c.open();
  EXPECT_FALSE(w->NewWebView(webView("", "#zz")).ok());

  auto made = w->NewWebView(webView("https://example.com/"));
  ASSERT_TRUE(made.ok()) << made.error().text();
  auto view = *made;
  // One view, although two were asked for: the bad background colour was refused before the
  // surface was told to make anything.
  ASSERT_EQ(c.surface->views.size(), 1u);
  auto fake = c.surface->views[0];
  EXPECT_EQ(fake->calls, std::vector<std::string>{"LoadURL https://example.com/"});
  EXPECT_EQ(view->Host(), w);
  EXPECT_EQ(view->Page()->WebView(), view);

  auto& conn = *c.content->conn;
  auto web = c.app.platform([&] { return SurfaceWebView(view, conn); });
  ASSERT_EQ(web, fake);
  c.app.platform([&] {
    platform::WebViewPlacement p;
    p.WebView = web;
    p.Frame = {0, 0, 200, 100};
    conn.PlaceWebViews({p});
  });
  ASSERT_EQ(c.surface->placed.size(), 1u);
  // A bare pointer, fetched on the main thread and owned by the web view's record, so it is only
  // used while that view is open.
  auto* adapter =
      c.app.platform([&] { return windowAccess::state(*view)->surface->adapter.get(); });
  EXPECT_TRUE(adapter->shown);
  EXPECT_EQ(adapter->scaleX, 1);  // no page size: scale 1
  EXPECT_EQ(adapter->scaleY, 1);
  c.app.platform([&] {
    platform::WebViewPlacement p;
    p.WebView = web;
    p.Frame = {0, 0, 200, 100};
    p.Width = 100;
    p.Height = 25;
    conn.PlaceWebViews({p});
  });
  // The scale is frame size over page size, separately for each axis: 200 / 100 = 2 across and 100
  // / 25 = 4 down.
  EXPECT_EQ(adapter->scaleX, 2);
  EXPECT_EQ(adapter->scaleY, 4);
  c.app.platform([&] { conn.PlaceWebViews({}); });
  // Each placement list stands for the whole picture, so a view left out of it is hidden. Content
  // must list all the views it wants to keep showing each time.
  EXPECT_FALSE(adapter->shown);

  // Another window's content gets no view of this one.
  auto other = std::make_shared<TestContent>();
  c.content = other;
  auto w2 = c.open();
  // Both windows use the same fake surface here, so the null answer depends on which window hosts
  // the view and not on the surface behind the connection.
  EXPECT_EQ(c.app.platform([&] { return SurfaceWebView(view, *other->conn); }), nullptr);

  int closed = 0;
  view->OnClosed([&] { closed++; });
  view->Destroy();
  EXPECT_TRUE(view->IsDestroyed());
  // No wait is needed before this check: Destroy on the view closes the platform view and tells
  // the listeners before it returns.
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(fake->calls.back(), "Close");

  // Closing the host window takes its web views with it.
  auto second = w->NewWebView({});
  ASSERT_TRUE(second.ok());
  w->Destroy();
  c.app.settle();
  EXPECT_TRUE((*second)->IsDestroyed());
  EXPECT_EQ(c.surface->views[1]->calls.back(), "Close");
}

}  // namespace
}  // namespace kivo

namespace wvtest {
// Tells which window a bound call came from.
struct Caller {
  int ID(const kivo::CallContext& ctx) {
    auto w = kivo::CallingWindow(ctx);
    // Answers 0 when the context has no calling window, so a lost caller shows up as a wrong
    // number and not as a crash.
    return w ? w->ID() : 0;
  }
};
KIVO_SERVICE(Caller, KIVO_METHOD(ID));
}  // namespace wvtest

namespace kivo {
namespace {

// A web view's page is a page of the window that shows it: each row does
// one thing to or from the page and checks what the host window (or the
// page) saw.
TEST(WebViews, ThePageOfAWebViewBelongsToItsHostWindow) {
  ContentApp c;
  // A static, so that the service is bound once a process even if the test is repeated.
  static bool bound = [] {
    BindAs("Caller", std::make_shared<wvtest::Caller>());
    return true;
  }();
  ASSERT_TRUE(bound);
  auto host = c.open(/*hidden=*/false);
  auto other = hiddenPage();  // a second window, so that focus can move
  WebViewOptions o = webView("https://app.test/");
  o.Page.TrustedOrigins = {"https://app.test"};
  auto made = host->NewWebView(o);
  ASSERT_TRUE(made.ok()) << made.error().text();
  auto view = *made;
  auto fake = c.surface->views.back();
  // Each page message must start with this text, which belongs to the web view's own record. The
  // helper below puts it in front of the JSON.
  const std::string secret = c.app.platform([&] { return windowAccess::state(*view)->secret; });
  auto page = [&](const std::string& json) {
    c.app.platform([&] { fake->handler->Message(secret + json); });
    c.app.settle();
  };
  // The page is committed at the origin listed as trusted above, and then reports that its
  // document is ready, before any row runs.
  c.app.platform([&] { fake->handler->NavigationCommitted("https://app.test/"); });
  page(R"({"t":"dom-ready"})");
  auto evalWith = [&](const std::string& text) {
    return c.app.platform([&] {
      // Searches all scripts evaluated so far, which are never cleared between rows. The text
      // looked for must therefore be particular to its row, or an earlier row could satisfy it.
      for (const auto& e : fake->calls)
        if (e.rfind("Eval ", 0) == 0 && e.find(text) != std::string::npos) return true;
      return false;
    });
  };
  std::vector<FileDropEvent> drops;
  host->OnFileDrop([&](const FileDropEvent& e) { drops.push_back(e); });

  const std::string hostID = std::to_string(host->ID());
  struct Row {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  // The rows run in order on the same host and view and build on each other's state. The last one,
  // for example, looks for a Close among all calls made since the start.
  const Row rows[] = {
      {"its window", [] {}, [&] { EXPECT_EQ(view->Page()->Window(), host); }},
      {"the bridge configuration names the host window", [] {},
       [&] {
         ASSERT_FALSE(fake->scripts.empty());
         EXPECT_NE(fake->scripts[0].Source.find("\"windowId\":" + hostID), std::string::npos);
       }},
      {"the calling window of a bound call",
       [&] { page(R"({"t":"call","id":1,"k":"d","m":"Caller.ID","a":[]})"); },
       [&] {
         // The reply to a bound call may take several turns to come back, so this waits until it
         // is seen and gives up after 500 rounds, leaving the check below to report the failure.
         for (int i = 0; i < 500 && !evalWith(R"("id":1,)"); i++) c.app.settle();
         EXPECT_TRUE(evalWith(R"({"t":"reply","id":1,"k":"d","ok":true,"v":)" + hostID + "}"));
       }},
      {"theme preferences",
       [&] {
         // Changed before the notice is posted, so that the new value is there when the core
         // handles the notice.
         c.app.backend->theme->prefs.HighContrast = true;
         c.app.backend->post([](platform::AppHandler& h) { h.ThemeChanged(); });
         c.app.platform([] {});
         c.app.settle();
       },
       [&] {
         EXPECT_TRUE(evalWith(R"("n":"kivo:preferences","p":{"accent":null,"highContrast":true)"));
         // Two ways are checked: the open page hears an event, and the user scripts are replaced
         // so that a page loaded later starts with the new value.
         ASSERT_GE(fake->scripts.size(), 2u);
         EXPECT_NE(fake->scripts[1].Source.find("\"highContrast\":true"), std::string::npos);
       }},
      {"the window's active look",
       [&] {
         // The host is focused first so that moving on to the other window is a real change from
         // active to inactive, which is what the page is told.
         c.app.platform([&] {
           c.app.fake(host)->handler->Focused();
           c.app.fake(other)->handler->Focused();
         });
         c.app.settle();
       },
       [&] { EXPECT_TRUE(evalWith(R"("n":"kivo:window-active","p":false)")); }},
      {"a locale change",
       [&] {
         // Fires the page listeners directly, so the row tests how the news reaches the page and
         // not how a locale is chosen.
         c.app.platform([] { fire1(pageLocaleListeners(), PageLocale{"de", "ltr"}); });
         c.app.settle();
       },
       [&] { EXPECT_TRUE(evalWith(R"("n":"kivo:locale","p":{"dir":"ltr","locale":"de"})")); }},
      {"a drop reaches the host window where it fell",
       [&] {
         c.app.platform([&] {
           auto web = SurfaceWebView(view, *c.content->conn);
           ASSERT_NE(web, nullptr);
           platform::WebViewPlacement p;
           p.WebView = web;
           p.Frame = {100, 50, 200, 100};
           p.Width = 100;
           p.Height = 50;
           c.content->conn->PlaceWebViews({p});
         });
         // The paths come from the platform view and the position from the page's message. The
         // core has to join the two and convert the position with the view's last placement.
         fake->dropped = {"/tmp/a.txt"};
         page(R"({"t":"drop","x":10,"y":4})");
       },
       [&] {
         ASSERT_EQ(drops.size(), 1u);
         EXPECT_EQ(drops[0].Paths, std::vector<std::string>{"/tmp/a.txt"});
         EXPECT_EQ(drops[0].X, 120);  // 100 + 10 * 2
         EXPECT_EQ(drops[0].Y, 58);   // 50 + 4 * 2
       }},
      {"window.close() is ignored",
       [&] {
         // The page asks to be closed, but the view belongs to the host's content. It must stay
         // open and still be available for placement, as checked below.
         c.app.platform([&] { fake->handler->ClosedByPage(); });
         c.app.settle();
       },
       [&] {
         EXPECT_FALSE(view->IsDestroyed());
         EXPECT_EQ(std::find(fake->calls.begin(), fake->calls.end(), "Close"), fake->calls.end());
         EXPECT_EQ(c.app.platform([&] { return SurfaceWebView(view, *c.content->conn); }), fake);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.act();
    r.check();
  }
}

// Menu roles on a content window: editing commands go to the content as
// kind-18 events named after the role, the dev-tools role to the content's
// hook, and page-only roles do nothing.
TEST(ContentWindow, MenuRolesReachTheContent) {
  ContentApp c;
  std::vector<std::string> commands;
  int devTools = 0;
  c.content->fill = [&](Conn& conn) {
    conn.Event = [&](const platform::SurfaceEvent& e) {
      if (e.Kind == 18) commands.push_back(e.Text);
      return true;
    };
    conn.ToggleDevTools = [&] { devTools++; };
  };
  auto w = c.open();
  auto fake = c.app.fake(w);
  std::vector<std::shared_ptr<MenuItem>> items;
  // Two editing roles, the dev-tools role and two roles that only make sense for a page, so each
  // of the three ways a role can go is taken.
  for (const char* role :
       {"pasteAndMatchStyle", "alignCenter", "toggleDevTools", "reload", "zoomIn"}) {
    items.push_back(std::make_shared<MenuItem>());
    items.back()->Role = role;
  }
  auto menu = NewMenu(items);
  for (const auto& it : items) {
    // The click carries the core's number for the item, from which the core finds the item and its
    // role, and it arrives through this window's handler, which decides whose content gets the
    // command.
    c.app.platform([&] { fake->handler->MenuItemClicked(static_cast<int>(coreOf(*it).uid)); });
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"pasteAndMatchStyle", "alignCenter"}));
  EXPECT_EQ(devTools, 1);
  // None of the page commands may reach the platform window, not even for the dev-tools role,
  // which the content's hook has taken over. A sum of zero proves this for all three, as counts
  // cannot be negative.
  EXPECT_EQ(fake->count("Reload") + fake->count("SetZoom") + fake->count("OpenDevTools"), 0);
  EXPECT_TRUE(fake->evals.empty());
}

}  // namespace
}  // namespace kivo
