// A headless host with web windows: calls encoded from their records, the
// core's replies to waiting events chosen per test, and the headless web
// view's protocol breaches turned into test failures.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebWindow.h"

namespace KivoHost::testing {

inline void Put(WireWriter& w, int64_t v) { w.int64(v); }
inline void Put(WireWriter& w, bool v) { w.boolean(v); }
inline void Put(WireWriter& w, double v) { w.float64(v); }
inline void Put(WireWriter& w, const std::string& v) { w.string(v); }
inline void Put(WireWriter& w, const std::vector<std::string>& v) { w.strings(v); }
inline void Put(WireWriter& w, const Bytes& v) { w.bytes(v); }
inline void Put(WireWriter& w, const std::vector<double>& v) { w.floats(v); }

inline URLRequest Get(const std::string& url) {
  URLRequest r;
  r.url = URL::Parse(url);
  return r;
}

// A call's bytes from its host record, field by field in wire order.
template <class C>
Bytes Encode(const C& c) {
  WireWriter w;
  w.op(C::opcode);
  c.visit([&](const char*, const auto& v) { Put(w, v); });
  return w.buf;
}

class WebFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    scene = mainScene();
    // The core's answers: allow navigations unless a test says otherwise.
    replies[EventOp::WillNavigate] = Bytes{1};
    setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
      sent.emplace_back(m.begin(), m.end());
      if (m.empty()) return std::nullopt;
      auto it = replies.find(static_cast<EventOp>(m[0]));
      if (it != replies.end()) return it->second;
      return Bytes{};
    });
    previousViolations = SetSimWebViolationHandler(
        [](const std::string& what) { ADD_FAILURE() << "web engine: " << what; });
    sent.clear();
  }
  void TearDown() override {
    SetSimWebViolationHandler(previousViolations);
    HostFixture::TearDown();
  }

  template <class C>
  std::optional<Bytes> perform(const C& c) {
    return call(Encode(c));
  }

  std::shared_ptr<WebWindow> web(int64_t id) {
    return std::dynamic_pointer_cast<WebWindow>(host()->find(id));
  }
  std::shared_ptr<SimWebView> view(int64_t id) {
    auto w = web(id);
    return w ? std::dynamic_pointer_cast<SimWebView>(w->webView) : nullptr;
  }

  // A shown web window made from `c` (its id taken from c.id).
  std::shared_ptr<SimWebView> open(CreateWindowCall c) {
    perform(c);
    show(c.id);
    app->settle();
    sent.clear();
    return view(c.id);
  }
  std::shared_ptr<SimWebView> open(int64_t id = 1) {
    CreateWindowCall c;
    c.id = id;
    c.schemes = {"kivo"};
    return open(c);
  }

  std::vector<WireReader> readers(EventOp op) {
    keep.push_back(events(op));
    std::vector<WireReader> out;
    for (auto& b : keep.back()) out.emplace_back(std::span<const uint8_t>(b).subspan(1));
    return out;
  }

  std::shared_ptr<WindowScene> scene;
  std::map<EventOp, std::optional<Bytes>> replies;
  SimWebViolationHandler previousViolations;
  std::vector<std::vector<Bytes>> keep;
};

// The fields of a WillNavigateEvent.
struct WillNavigate {
  int64_t id;
  std::string url;
  bool mainFrame, userInitiated, unasked, reload;
  bool operator==(const WillNavigate&) const = default;
};

inline WillNavigate ReadWillNavigate(WireReader r) {
  WillNavigate n{};
  n.id = r.int64();
  n.url = r.string();
  n.mainFrame = r.boolean();
  n.userInitiated = r.boolean();
  n.unasked = r.boolean();
  n.reload = r.boolean();
  return n;
}

inline std::ostream& operator<<(std::ostream& o, const WillNavigate& n) {
  return o << "{" << n.id << " " << n.url << " main " << n.mainFrame << " user " << n.userInitiated
           << " unasked " << n.unasked << " reload " << n.reload << "}";
}

}  // namespace KivoHost::testing
