// A backend on the scripted host for the service tests: the test thread is
// both the core's main task and the host's main thread. Calls are drained
// at once when posted and answered from a table by opcode; result events go
// in through kivo_event, as the host sends them.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "kivo/boundary.h"
#include "kivo/internal/mobile/services.h"
#include "kivo/internal/mobile/testhost.h"
#include "kivo/internal/platform/counting_handler.h"

namespace kivo::mobile::testing {

using B = wire::ByteVec;

// Writes a record's fields in wire order through its Visit.
struct fieldWriter {
  wire::Writer& w;
  void operator()(const char*, const int64_t& v) { w.Int(v); }
  void operator()(const char*, const bool& v) { w.Bool(v); }
  void operator()(const char*, const double& v) { w.Float(v); }
  void operator()(const char*, const std::string& v) { w.String(v); }
  void operator()(const char*, const B& v) { w.Bytes(v); }
  void operator()(const char*, const std::vector<std::string>& v) { w.Strings(v); }
};

template <class R>
B fields(const R& r) {
  wire::Writer w;
  r.Visit(fieldWriter{w});
  return std::move(w.Buf);
}

template <class E>
B event(const E& e) {
  wire::Writer w;
  w.Op(E::Opcode);
  e.Visit(fieldWriter{w});
  return std::move(w.Buf);
}

template <class M>
B call(const M& m) {
  wire::Writer w;
  m.Encode(w);
  return std::move(w.Buf);
}

class recordingHandler : public platform::testing::CountingAppHandler {
 public:
  void MenuItemClicked(int id) override { clicked.push_back(id); }
  void OpenURLs(const std::vector<std::string>& u) override { urls.push_back(u); }
  void OpenFiles(const std::vector<std::string>& f) override { files.push_back(f); }
  std::vector<int> clicked;
  std::vector<std::vector<std::string>> urls, files;
};

// A mobile window as the services see it.
class fakeWindow : public eventTarget, public serviceWindow {
 public:
  fakeWindow(int64_t id, platform::Insets in) : id(id), insets(in) {}
  bool handleEvent(uint64_t, wire::Reader&, wire::Writer&) override { return false; }
  int64_t windowID() const override { return id; }
  platform::Insets safeInsets() const override { return insets; }
  void setBarItems(std::vector<platform::BarItem> items) override { barItems = std::move(items); }
  int64_t id;
  platform::Insets insets;
  std::vector<platform::BarItem> barItems;
};

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.onPost = [] { kivo_drain(); };
    h.responder = [this](wire::ByteView m) -> Reply {
      auto it = replies.find(m[0]);
      if (it == replies.end()) return std::nullopt;
      return it->second(m);
    };
    info.TempDir = ::testing::TempDir();
    info.Model = "iPhone15,2";
    info.Identifier = "com.example.app";
    info.Name = "Example";
    info.Version = "1.2";
    answer(wire::CallOp::AppInfo, info);
    setTheHost(&h);
    b = Backend::New();
    setTheHost(nullptr);
    ASSERT_NE(b->t, nullptr);
    handler = std::make_shared<recordingHandler>();
    ASSERT_TRUE(b->Init(handler, {}).ok());
    mark = h.calls().size();
  }
  void TearDown() override { b.reset(); }

  template <class R>
  void answer(wire::CallOp op, const R& reply) {
    B bytes = fields(reply);
    replies[static_cast<uint8_t>(op)] = [bytes](wire::ByteView) -> Reply { return bytes; };
  }

  // The calls made since the last look.
  std::vector<B> newCalls() {
    auto all = h.calls();
    std::vector<B> out(all.begin() + static_cast<long>(mark), all.end());
    mark = all.size();
    return out;
  }

  // Sends an event as the host does and lets the core's main task handle it.
  void send(const B& ev) {
    kivo_event(ev.data(), static_cast<long>(ev.size()), 0, nullptr, nullptr);
    b->handleAll();
  }

  std::shared_ptr<fakeWindow> showWindow(int64_t id, platform::Insets in) {
    auto w = std::make_shared<fakeWindow>(id, in);
    b->windows[id] = w;
    b->shown.push_back(id);
    return w;
  }

  TestHost h;
  std::map<uint8_t, std::function<Reply(wire::ByteView)>> replies;
  wire::AppInfoReply info;
  std::shared_ptr<Backend> b;
  std::shared_ptr<recordingHandler> handler;
  size_t mark = 0;
};

}  // namespace kivo::mobile::testing
