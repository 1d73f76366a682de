// A mobile backend on a scripted host for the window tests: the test thread
// is the core's main task, the host drains on every post (so each call is
// performed as it is sent), and events go in through kivo_event.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <concepts>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kivo/boundary.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/testhost.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/internal/platform/counting_handler.h"

namespace kivo::mobile::testing {

using B = wire::ByteVec;

// Decodes a call's fields into its record (the opcode is skipped).
struct fieldReader {
  // Held by reference: the fields share one cursor, so each read starts where the previous one
  // stopped, and the caller sees the final position and error.
  wire::Reader& r;
  template <class T>
  void operator()(std::string_view, T& v) {
    // The wire carries no field names or types. The record's Visit order and the exact C++ type of
    // each field decide how the bytes are read, so an int field would miss this branch and land in
    // the bytes one.
    if constexpr (std::is_same_v<T, int64_t>) {
      v = r.Int();
    } else if constexpr (std::is_same_v<T, bool>) {
      v = r.Bool();
    } else if constexpr (std::is_same_v<T, double>) {
      v = r.Float();
    } else if constexpr (std::is_same_v<T, std::string>) {
      v = r.String();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      v = r.Strings();
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
      v = r.Floats();
    } else {
      v = r.Bytes();
    }
  }
};

// The checks here are EXPECTs: a bad call marks the test failed but still returns the record,
// perhaps only partly filled.
template <class M>
M decodeCall(const B& bytes) {
  wire::Reader r(bytes);
  // describe picks the record from the first byte alone, while this reads a varint; the two agree
  // as long as opcodes stay below 128.
  EXPECT_EQ(r.Uvarint(), M::Opcode);
  M m;
  m.Visit(fieldReader{r});
  EXPECT_TRUE(r.Err.ok());
  // A record with fewer fields than the sender wrote reads without error, so only this check
  // catches it. The opposite case, a record that wants more than was sent, is left to the error
  // check above.
  EXPECT_TRUE(r.Buf.empty()) << "bytes left over";
  return m;
}

// One call as text: its name and its fields in order, comma-separated;
// strings lists as [a|b], bytes as hex.
template <class M>
std::string showCall(const B& bytes) {
  M m = decodeCall<M>(bytes);
  std::string out = std::string(wire::CallName(M::Opcode)) + "{";
  bool first = true;
  m.Visit([&](std::string_view, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if (!first) out += ",";
    first = false;
    if constexpr (std::is_same_v<T, int64_t>) {
      out += std::to_string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      out += v ? "1" : "0";
    } else if constexpr (std::is_same_v<T, double>) {
      char buf[32];
      // %g keeps six significant digits: 0.5 shows as 0.5 and 3.0 as 3, but 1234567 becomes
      // 1.23457e+06. Expected texts must be written in that form.
      std::snprintf(buf, sizeof buf, "%g", v);
      out += buf;
    } else if constexpr (std::is_same_v<T, std::string>) {
      // Strings go in unescaped, so a comma inside a title looks just like a field separator in
      // the expected text.
      out += v;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      out += "[";
      // The bar goes before each item but the first: a and b give [a|b]. An empty list and a list
      // holding one empty string both show as [].
      for (size_t i = 0; i < v.size(); i++) out += (i ? "|" : "") + v[i];
      out += "]";
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
      // The numbers themselves are left out; a test that needs them decodes the call from
      // rawCalls.
      out += "floats";
    } else {
      static const char* hex = "0123456789abcdef";
      for (uint8_t c : v) {
        // High half first, then low: the byte 0x1f shows as 1f.
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
    }
  });
  return out + "}";
}

inline std::string describe(const B& bytes) {
  using wire::CallOp;
  switch (static_cast<CallOp>(bytes.at(0))) {
// One name serves as both the opcode's enumerator and the record type, so the two must be spelled
// alike. Each case returns, so none falls through.
#define KIVO_SHOW(name) \
  case CallOp::name:    \
    return showCall<wire::name>(bytes);
    KIVO_SHOW(FirstFrame)
    KIVO_SHOW(PlaceViews)
    KIVO_SHOW(ShowWindow)
    KIVO_SHOW(HideWindow)
    KIVO_SHOW(CloseWindow)
    KIVO_SHOW(SetBackground)
    KIVO_SHOW(Focus)
    KIVO_SHOW(SetTitle)
    KIVO_SHOW(CreateTabs)
    KIVO_SHOW(AddTab)
    KIVO_SHOW(ShowTabs)
    KIVO_SHOW(SelectTab)
    KIVO_SHOW(SetTabBadge)
    KIVO_SHOW(CloseTabs)
    KIVO_SHOW(PushWindow)
    KIVO_SHOW(PopWindow)
    KIVO_SHOW(SetStack)
    KIVO_SHOW(StackShown)
    KIVO_SHOW(LoadURL)
    KIVO_SHOW(LoadHTML)
    KIVO_SHOW(Reload)
    KIVO_SHOW(StopLoading)
    KIVO_SHOW(GoBack)
    KIVO_SHOW(GoForward)
    KIVO_SHOW(Eval)
    KIVO_SHOW(CallAsync)
    KIVO_SHOW(SetZoom)
    KIVO_SHOW(SetUserAgent)
    KIVO_SHOW(SetUserScripts)
    KIVO_SHOW(CapturePage)
    KIVO_SHOW(UserAgent)
    KIVO_SHOW(SchemeRespond)
    KIVO_SHOW(SchemeData)
    KIVO_SHOW(SchemeFinish)
    KIVO_SHOW(SchemeFail)
    KIVO_SHOW(RequestFrame)
    KIVO_SHOW(SetBackAvailable)
#undef KIVO_SHOW
    case CallOp::CreateWindow: {
      // The full mapping has its own test; here the number and the parent.
      auto m = decodeCall<wire::CreateWindow>(bytes);
      return "CreateWindow{" + std::to_string(m.ID) + ",parent " + std::to_string(m.Parent) + "}";
    }
    default:
      // A call not listed above shows its bare name, without braces or fields. To assert on its
      // fields, add it to the list.
      return std::string(wire::CallName(bytes[0]));
  }
}

// A window handler that writes what it hears to a log shared by all the
// windows of a test, each entry prefixed by the window's name.
class Handler : public platform::WindowHandler {
 public:
  // The log is kept by reference and must outlive the handler. Sharing one log is what lets a test
  // check the order of events across windows.
  Handler(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

  void note(const std::string& s) { log.push_back(name + ":" + s); }

  // What the handler answers.
  std::set<uint16_t> keysHandled;  // key codes whose key-down it handles
  bool allow = false;
  bool permit = false;
  std::shared_ptr<platform::Window> opens;
  // Keeps the requests alive after the callback returns, so a test can answer them later.
  std::vector<std::shared_ptr<platform::SchemeRequest>> schemes;
  // The whole events, for tests that check more than the kind and key that go into the log.
  std::vector<platform::SurfaceEvent> surfaceEvents;

  void AudibleChanged(bool) override { note("Audible"); }
  platform::AuthResponse AuthRequested(const platform::AuthRequest&) override { return {}; }
  void Blurred() override { note("Blurred"); }
  void CaptureStateChanged(platform::CaptureKind, platform::CaptureState) override {}
  bool CertificateError(const platform::CertificateError&) override { return false; }
  platform::ClientCertificateResponse ClientCertificateRequested(
      const platform::ClientCertificateRequest&) override {
    return {};
  }
  void Closed() override { note("Closed"); }
  void ClosedByPage() override { note("ClosedByPage"); }
  platform::ContextMenuResponse ContextMenu(std::shared_ptr<platform::ContextMenu>) override {
    return {};
  }
  void DownloadFinished(const std::string&, const std::string&, const Error&) override {}
  std::string DownloadStarted(const std::string&, const std::string&) override { return ""; }
  void EnteredFullScreen() override {}
  void Focused() override { note("Focused"); }
  bool HandlesCertificateErrors() override { return false; }
  bool HandlesClientCertificates() override { return false; }
  bool HandlesContextMenu() override { return false; }
  void LeftFullScreen() override {}
  void LoadFailed(const std::string& url, int code, const std::string& d) override {
    note("LoadFailed:" + url + "," + std::to_string(code) + "," + d);
  }
  void LoadFinished() override { note("LoadFinished"); }
  void Maximized() override {}
  void MenuItemClicked(int) override {}
  void Message(const std::string& text) override { note("Message:" + text); }
  void Minimized() override {}
  void Moved() override {}
  void NavigationCommitted(const std::string& url) override { note("Committed:" + url); }
  void NavigationStarted(const std::string& url) override { note("Started:" + url); }
  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest& r) override {
    note("NewWindow:" + r.URL + "," + r.FrameName + "," + r.Disposition + "," +
         (r.UserInitiated ? "user" : "script"));
    return opens;
  }
  bool PermissionRequested(const std::vector<std::string>& kinds,
                           const std::string& origin) override {
    std::string k;
    // Each kind is followed by a semicolon and the origin comes last: kinds a and b from origin o
    // are logged as Permission:a;b;o.
    for (const auto& s : kinds) k += s + ";";
    note("Permission:" + k + origin);
    return permit;
  }
  void RenderProcessGone(const std::string& reason) override { note("Gone:" + reason); }
  void Resized() override { note("Resized"); }
  void Restored() override {}
  void SchemeDownload(const std::string&) override {}
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> r) override {
    // Must come before the push below, which moves the request away and leaves r null.
    note("Scheme:" + r->Method + " " + r->URL);
    schemes.push_back(std::move(r));
  }
  bool ShouldClose() override { return true; }
  bool SurfaceEvent(const platform::SurfaceEvent& ev) override {
    surfaceEvents.push_back(ev);
    std::string s = "Surface:" + std::to_string(ev.Kind);
    // Key 0 counts as no key: kind 9 with key 13 is logged as Surface:9/13, an event without a key
    // as just its kind.
    if (ev.Key) s += "/" + std::to_string(ev.Key);
    note(s);
    // Only a key-down, kind 9, can be reported as handled. Other kinds answer false even when
    // their key is in the set.
    return ev.Kind == 9 && keysHandled.count(ev.Key);
  }
  void TitleBarChanged() override {}
  void TitleChanged(const std::string& title) override { note("Title:" + title); }
  void Unmaximized() override {}
  bool WillNavigate(const platform::Navigation& n) override {
    // The four digits are main frame, user initiated, unasked and reload, in that order: a user's
    // click in the main frame that is neither unasked nor a reload ends in 1100.
    note("WillNavigate:" + n.URL + "," + (n.IsMainFrame ? "1" : "0") +
         (n.UserInitiated ? "1" : "0") + (n.Unasked ? "1" : "0") + (n.Reload ? "1" : "0"));
    return allow;
  }

  const std::string name;
  std::vector<std::string>& log;
};

// A handler that takes pops itself, as the application core's does.
class PoppingHandler : public Handler, public platform::NavigationHandler {
 public:
  using Handler::Handler;
  void Popped() override { note("Popped"); }
};

class Tabs : public platform::TabsHandler {
 public:
  explicit Tabs(std::vector<std::string>& log) : log(log) {}
  // The prefix is fixed, so entries from two tab bars in one test cannot be told apart.
  void TabSelected(int index) override { log.push_back("tabs:" + std::to_string(index)); }
  std::vector<std::string>& log;
};

// An event: its opcode, then what `fields` writes (or just a window number).
template <std::invocable<wire::Writer&> F>
B ev(wire::EventOp op, F fields) {
  wire::Writer w;
  w.Op(static_cast<uint8_t>(op));
  fields(w);
  return w.Buf;
}
// A plain int argument lands here too: the template above accepts only callables, so its
// constraint rules it out.
inline B ev(wire::EventOp op, int64_t id) {
  return ev(op, [&](wire::Writer& w) { w.Int(id); });
}

// Tests act through make, view and event, then compare calls() with what reached the host and log
// with what the handlers heard. Both run from the last forget().
class Mobile : public ::testing::Test {
 protected:
  void SetUp() override {
    host.responder = [this](wire::ByteView m) { return answer(m); };
    host.onPost = [] { kivo_drain(); };
    // The global host is set just around New and cleared at once; this test's backend goes on
    // calling the host afterwards.
    setTheHost(&host);
    b = Backend::New();
    setTheHost(nullptr);
    app = std::make_shared<platform::testing::CountingAppHandler>();
    // A failed ASSERT in SetUp makes gtest skip the test body, so tests can rely on an initialised
    // backend.
    ASSERT_TRUE(b->Init(app, {}).ok());
    {
      // The test plays Run's loop (event handles the queue), so waiting
      // events are taken as that loop takes them.
      std::lock_guard<std::mutex> lock(b->mu);
      b->looping = true;
    }
    // Drops the calls made during setup, so a test's first calls() starts with its own.
    forget();
  }
  // Runs after the test body's locals are gone, and while the host and the log, which handlers
  // refer to, still exist.
  void TearDown() override { b.reset(); }

  // The scripted host's answers.
  Reply answer(wire::ByteView m) {
    wire::Writer w;
    switch (static_cast<wire::CallOp>(m[0])) {
      case wire::CallOp::CreateWindow:
        // The reply's layout is the error text, then the layer number. Tests set createError or
        // layer before making a window to steer the result.
        w.String(createError);
        w.Int(layer);
        return w.Buf;
      case wire::CallOp::UserAgent:
        w.String("Agent/1");
        return w.Buf;
      case wire::CallOp::SetStack:
        // An empty reply, which is not the same as the nullopt below, meaning no reply at all.
        return B{};
      default:
        return std::nullopt;
    }
  }

  // The calls since the last forget, as text.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    auto all = host.calls();
    // Reading does not move the mark: a second calls() returns the same entries again, plus newer
    // ones, until forget().
    for (size_t i = seen; i < all.size(); i++) out.push_back(describe(all[i]));
    return out;
  }
  std::vector<B> rawCalls() {
    auto all = host.calls();
    return {all.begin() + static_cast<long>(seen), all.end()};
  }
  void forget() {
    seen = host.calls().size();
    log.clear();
  }

  // Sends one event through kivo_event and handles it on this thread, the
  // core's main task; a waiting event's sender is a second thread that
  // blocks as the host does until the reply exists.
  Reply event(const B& msg) {
    if (!EventWaits(msg.at(0))) {
      // A deliberately non-null start value, never dereferenced: the null check below then proves
      // that kivo_event itself cleared it.
      unsigned char* out = reinterpret_cast<unsigned char*>(1);
      unsigned long len = 0;
      kivo_event(msg.data(), static_cast<long>(msg.size()), 1, &out, &len);
      EXPECT_EQ(out, nullptr);
      // Handles the event before returning, so the test can assert on its effects on the next
      // line.
      b->handleAll();
      return std::nullopt;
    }
    Reply got;
    std::atomic<bool> done{false};
    std::thread sender([&] {
      unsigned char* out = nullptr;
      unsigned long len = 0;
      kivo_event(msg.data(), static_cast<long>(msg.size()), 0, &out, &len);
      // Copied before the buffer is freed just below.
      if (out) got = B(out, out + len);
      kivo_free(out);
      done = true;
      // Comes after done is set. The other way round, the loop could use up this wake-up, still
      // see done as false and then block in take for good.
      b->notify.try_put(true);
    });
    while (!done) {
      b->notify.take();
      b->handleAll();
    }
    // The join makes it safe to read got, which the sender thread wrote, and ends the thread
    // before the locals it refers to go away.
    sender.join();
    return got;
  }
  std::shared_ptr<Handler> handler(const std::string& name) {
    return std::make_shared<Handler>(name, log);
  }
  // A top-level window with its handler; fails the test on error.
  std::pair<std::shared_ptr<window>, std::shared_ptr<Handler>> make(
      const std::string& name, platform::WindowOptions opts = {}) {
    auto h = handler(name);
    auto made = b->NewWindow(std::make_shared<platform::WindowOptions>(opts), h);
    EXPECT_TRUE(made.error().ok()) << made.error().text();
    return {std::dynamic_pointer_cast<window>(made.value()), h};
  }
  std::shared_ptr<window> view(window& parent, std::shared_ptr<Handler> h) {
    // The parent must have been made with the surface option; otherwise s is null here.
    auto made = parent.s->NewWebView(std::make_shared<platform::WindowOptions>(), h);
    EXPECT_TRUE(made.error().ok()) << made.error().text();
    return std::dynamic_pointer_cast<window>(made.value());
  }

  // Declared before the backend, so it is destroyed after it.
  TestHost host;
  std::shared_ptr<Backend> b;
  std::shared_ptr<platform::testing::CountingAppHandler> app;
  std::string createError;
  int64_t layer = 0;
  // How many of the host's calls were already there at the last forget(); the index of the first
  // one that calls() and rawCalls() return.
  size_t seen = 0;
  std::vector<std::string> log;
};

using S = std::vector<std::string>;

// A ResizedEvent: size, scale, top and bottom insets, keyboard height.
inline B resized(int64_t id, double w, double h, double scale, double top = 0, double bottom = 0,
                 double keyboard = 0) {
  return ev(wire::EventOp::Resized, [&](wire::Writer& wr) {
    wr.Int(id);
    // The two fixed zeros are the side insets, each following top or bottom. resized(1, 390, 844,
    // 3, 47, 34) writes 390, 844, 3, 47, 0, 34, 0, 0 after the window number.
    for (double v : {w, h, scale, top, 0.0, bottom, 0.0, keyboard}) wr.Float(v);
  });
}

}  // namespace kivo::mobile::testing
