// Where every call and every event of the catalogue ends up.
//
// The host's dispatch must hand each call, decoded with its own fields, to
// its own requirement and answer exactly the calls that wait; the core must
// route each event to the receiver the catalogue names and answer a waiting
// event nobody takes with its default reply. Expectations come from the hand
// transcription (catalogue_table.h) and the route table below, never from
// the generator.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KivoHost/Wire/Dispatch.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/platform/counting_handler.h"
#include "tests/catalogue_table.h"

namespace {

using namespace catalogue_table;

// ---------------------------------------------------------------- calls

// Records which requirement ran and the fields it was given, and answers
// with the hand table's reply fields set to their sample values.
class Recorder : public h::HostCalls {
 public:
  std::vector<std::string> ran;
  Collect fields;
  Fields reply;  // the hand table's reply of the call under test, host spelling

#define RECORD_TAKES(name, R, C) \
  R name(const C& c) override {  \
    ran.push_back(#name);        \
    fields = HostRecord(c);      \
    return answer<R>();          \
  }
#define RECORD_NONE(name, R) \
  R name() override {        \
    ran.push_back(#name);    \
    return answer<R>();      \
  }
  KIVOHOST_EACH_REQUIREMENT(RECORD_TAKES, RECORD_NONE)
#undef RECORD_TAKES
#undef RECORD_NONE

 private:
  template <class R>
  R answer() {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      R r;
      Fill fill{0, reply};
      r.visit(fill);
      EXPECT_EQ(fill.k, reply.sig.size()) << "missing reply fields";
      return r;
    }
  }
};

TEST(CatalogueDispatch, EveryCallReachesItsRequirementWithItsFieldsAndAnswersWhenItWaits) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    Recorder rec;
    rec.reply = HostSpelling(Parse(row.reply));
    std::optional<B> got = h::dispatchCall(rec, RefEncode(row.op, f.sig).bytes);

    // The requirement is the call's name in lower camel case.
    EXPECT_EQ(rec.ran, std::vector<std::string>{HostName(row.name)});
    if (!f.sig.empty()) {
      EXPECT_EQ(rec.fields.names, HostSpelling(f).names);
      EXPECT_EQ(rec.fields.values, Samples(row.op, f.sig));
    }
    if (row.reply) {
      ASSERT_TRUE(got.has_value()) << "a waiting call must answer";
      EXPECT_EQ(*got, RefEncode(0, Parse(row.reply).sig).bytes);
    } else {
      EXPECT_EQ(got, std::nullopt) << "a call that does not wait answers nothing";
    }
  }
}

// ---------------------------------------------------------------- events

// Where the core sends each event: the application itself, the window or
// tab bar named by the first field, the pending request or scheme request
// named by it, or the front-most shown window. `allow` marks the one default
// reply that is not all zero (a navigation nobody rules on goes ahead).
struct RouteRow {
  int op;
  const char* route;
  bool allow = false;
};

// clang-format off
const RouteRow kRoutes[] = {
    {1, "app"}, {2, "app"}, {3, "app"}, {4, "app"}, {5, "app"}, {6, "app"}, {7, "app"},
    {8, "app"}, {9, "app"}, {10, "window"}, {11, "window"}, {12, "front"}, {13, "window"},
    {14, "request"}, {15, "app"}, {16, "app"}, {17, "request"}, {18, "request"},
    {19, "window"}, {20, "tabs"}, {21, "window"}, {22, "window"}, {23, "window"},
    {24, "window"}, {25, "window", true}, {26, "window"}, {27, "window"}, {28, "window"},
    {29, "window"}, {30, "window"}, {31, "window"}, {32, "window"}, {33, "window"},
    {34, "window"}, {35, "window"}, {36, "window"}, {37, "scheme"}, {38, "request"},
    {39, "request"}, {40, "request"}, {41, "request"}, {42, "request"}, {43, "app"},
    {44, "window"}, {45, "window"}, {46, "window"}, {47, "window"}, {48, "window"},
    {49, "window"}, {50, "window"}, {51, "window"}, {52, "window"}, {53, "window"},
    {54, "window"}, {55, "window"}, {56, "window"}, {57, "window"}, {58, "window"},
    {59, "window"}, {60, "window"}, {61, "window"}, {62, "window"}, {63, "scheme"},
};
// clang-format on

using Log = std::vector<std::string>;

// A window or tab bar that logs what reaches it and where the reader stood.
class Target : public kivo::mobile::eventTarget {
 public:
  Target(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  bool handleEvent(uint64_t op, w::Reader& r, w::Writer& reply) override {
    log_.push_back(name_);
    ops.push_back(op);
    if (!r.Buf.empty()) firstField = w::Reader(r).Int();
    reply.Bool(true);  // a marker the default reply never is alone
    reply.Int(7);
    return true;
  }
  std::vector<uint64_t> ops;
  int64_t firstField = 0;

 private:
  std::string name_;
  Log& log_;
};

class CatalogueRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = kivo::mobile::Backend::New();
    backend->h = handler;
    backend->OnPluginEvent(
        [this](const std::string&, const std::string&, w::ByteView) { ++pluginEvents; });
  }
  void TearDown() override { backend.reset(); }

  // Every receiver, each under the number the event's first field carries.
  void receiversAt(int64_t key) {
    auto& b = *backend;
    b.windows.clear();
    b.tabs.clear();
    b.reqs.clear();
    b.schemes.clear();
    b.shown.clear();
    window = std::make_shared<Target>("window", log);
    tabs = std::make_shared<Target>("tabs", log);
    front = std::make_shared<Target>("front", log);
    b.windows[key] = window;
    b.tabs[key] = tabs;
    b.windows[kFront] = front;
    b.shown = {kFront};
    b.reqs[key] = [this](w::Reader& r) {
      log.push_back("request");
      requestField = r.Int();
    };
    b.schemes[key] = kivo::mobile::schemeRequest{[this] { log.push_back("scheme"); }};
  }

  static constexpr int64_t kFront = 424242;
  std::shared_ptr<kivo::platform::testing::CountingAppHandler> handler =
      std::make_shared<kivo::platform::testing::CountingAppHandler>();
  std::shared_ptr<kivo::mobile::Backend> backend;
  Log log;
  std::shared_ptr<Target> window, tabs, front;
  int64_t requestField = 0;
  int pluginEvents = 0;
};

TEST_F(CatalogueRoutes, EveryEventReachesTheReceiverItsRouteNames) {
  ASSERT_EQ(std::size(kRoutes), std::size(kEvents));
  for (size_t i = 0; i < std::size(kEvents); ++i) {
    const EventRow& row = kEvents[i];
    const RouteRow& route = kRoutes[i];
    ASSERT_EQ(route.op, row.op);
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    const int64_t key =
        f.sig.empty() || f.sig[0] != 'i' ? -1 : std::get<int64_t>(Sample(row.op, 0, 'i'));
    receiversAt(key);
    log.clear();
    const int before = handler->calls + pluginEvents;

    kivo::mobile::Reply reply = backend->handle(RefEncode(row.op, f.sig).bytes);

    const std::string want = route.route;
    if (want == "app") {
      EXPECT_EQ(log, Log{}) << "an application event reaches no window, tab bar or request";
      EXPECT_GT(handler->calls + pluginEvents, before) << "the application is told";
    } else if (row.op == 63) {
      // SchemeHeldEvent holds a request's chunks back; it cancels nothing.
      EXPECT_EQ(log, Log{});
      EXPECT_EQ(handler->calls + pluginEvents, before) << "the application is not told";
    } else {
      EXPECT_EQ(log, Log{want});
      EXPECT_EQ(handler->calls + pluginEvents, before) << "the application is not told";
    }
    for (const auto& t : {window, tabs, front}) {
      if (t->ops.empty()) continue;
      EXPECT_EQ(t->ops, std::vector<uint64_t>{static_cast<uint64_t>(row.op)});
      if (key >= 0) {
        EXPECT_EQ(t->firstField, key) << "the reader stands at the first field";
      }
    }
    if (want == "request") {
      EXPECT_EQ(requestField, key) << "the result starts at its req field";
    }
    if (!row.reply) {
      EXPECT_EQ(reply, std::nullopt);
    } else if (want == "window") {
      EXPECT_EQ(reply, (B{0x01, 0x0E})) << "the window's own answer";
    }
  }
}

// Zero, false and empty fields of a reply, with `allow` set when it is.
B DefaultReply(const char* replyFields, bool allow) {
  Fields f = Parse(replyFields);
  w::Writer wr;
  for (size_t k = 0; k < f.sig.size(); ++k) {
    switch (f.sig[k]) {
      case 'i':
        wr.Int(0);
        break;
      case 'b':
        wr.Bool(allow && f.names[k] == "allow");
        break;
      case 'f':
        wr.Float(0);
        break;
      case 's':
        wr.String("");
        break;
      case 'y':
        wr.Bytes({});
        break;
      case 'S':
        wr.Strings({});
        break;
      case 'F':
        wr.Floats({});
        break;
    }
  }
  return wr.Buf;
}

TEST_F(CatalogueRoutes, AWaitingEventNobodyTakesGetsItsDefaultReply) {
  for (size_t i = 0; i < std::size(kEvents); ++i) {
    const EventRow& row = kEvents[i];
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    receiversAt(-5);  // no receiver under the event's number: an unknown window
    backend->shown.clear();
    kivo::mobile::Reply reply = backend->handle(RefEncode(row.op, f.sig).bytes);
    EXPECT_EQ(log, Log{});
    log.clear();
    if (!row.reply) {
      EXPECT_EQ(reply, std::nullopt);
      EXPECT_EQ(w::DefaultEventReply(row.op), B{});
      continue;
    }
    B want = DefaultReply(row.reply, kRoutes[i].allow);
    ASSERT_TRUE(reply.has_value()) << "a waiting event is always answered";
    EXPECT_EQ(*reply, want);
    EXPECT_EQ(w::DefaultEventReply(row.op), want);
  }
}

}  // namespace
