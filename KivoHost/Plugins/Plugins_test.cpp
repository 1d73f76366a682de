// Plug-in calls, events, views and application events on the headless
// host: the PluginCall bytes in, the events the core would hear out.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Plugins/KivoPlugin.h"

namespace KivoHost {
namespace {

// A plug-in whose call does whatever the test says.
class Scripted : public KivoPlugin {
 public:
  using Body = std::function<void(const std::string&, const PluginArguments&, PluginCompletion)>;
  explicit Scripted(Body body) : body(std::move(body)) {}
  void call(const std::string& method, const PluginArguments& args,
            PluginCompletion done) override {
    // Moves the completion on and keeps no copy, so a body that lets it go really drops it.
    body(method, args, std::move(done));
  }
  // Keeps a copy of each event in arrival order for the tests to read back.
  void applicationEvent(const ApplicationEvent& e) override { heard.push_back(e); }
  Body body;
  std::vector<ApplicationEvent> heard;
};

// One decoded plug-in result; the defaulted equality lets a test compare whole lists, which also
// catches surplus or missing results.
struct Result {
  int64_t req;
  std::string result, error, code;
  bool operator==(const Result&) const = default;
};

class PluginTest : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    mainScene();
    // Drops what bringing up the scene sent, so the tests can compare sent as a whole.
    sent.clear();
  }

  // Registers the plug-in and also hands it back, so a test can read what it heard while the host
  // uses the same object.
  std::shared_ptr<Scripted> add(const std::string& name, Scripted::Body body) {
    auto p = std::make_shared<Scripted>(std::move(body));
    PluginHost::registerPlugin(name, p);
    return p;
  }
  // Sends operation 67 with its four fields in wire order: request, plug-in, method, arguments.
  // The arguments travel as plain text, so a test can send malformed JSON too.
  void pluginCall(int64_t req, const std::string& plugin, const std::string& method,
                  const std::string& args) {
    call(67, [&](WireWriter& w) {
      w.int64(req);
      w.string(plugin);
      w.string(method);
      w.string(args);
    });
  }
  std::vector<Result> results() const {
    std::vector<Result> out;
    for (auto& e : events(EventOp::PluginResult)) {
      // Skips the operation byte, then reads the fields in the order they were written; another
      // order would misread the lengths.
      WireReader r(std::span<const uint8_t>(e).subspan(1));
      Result x;
      x.req = r.int64();
      x.result = r.string();
      x.error = r.string();
      x.code = r.string();
      out.push_back(x);
    }
    return out;
  }
};

TEST_F(PluginTest, AnUnknownPluginAnswersNoPluginFromTheMainQueue) {
  pluginCall(1, "cam", "snap", "{}");
  // The call itself sends nothing, even for a plug-in that does not exist; the answer appears once
  // settle has run the main queue.
  EXPECT_TRUE(sent.empty());
  app->settle();
  const std::string text = "no plugin cam in this app";
  // 0x0E is the operation, 0x02 the request 1 in zigzag form, 0x00 the empty result and 0x19 the
  // 25 bytes of the message; the 0x08 further down is the length of "NoPlugin".
  Bytes want = {0x0E, 0x02, 0x00, 0x19};
  want.insert(want.end(), text.begin(), text.end());
  want.push_back(0x08);
  for (char ch : std::string("NoPlugin")) want.push_back(static_cast<uint8_t>(ch));
  EXPECT_EQ(sent, std::vector<Bytes>{want});
}

// Runs each kind of value through one echoing plug-in and compares the text the core would get.
TEST_F(PluginTest, SuccessValuesBecomeTheirJSONText) {
  struct Case {
    PluginResult value;
    std::string text;
  };
  std::vector<Case> cases = {
      {PluginResult(), "null"},
      {std::nullopt, "null"},
      {"hi", "\"hi\""},
      {42, "42"},
      {true, "true"},
      {{{"a", 1}, {"b", {1, 2}}}, "{\"a\":1,\"b\":[1,2]}"},
      {nlohmann::json::array({"x", nullptr}), "[\"x\",null]"},
      {std::string("bad \xC3 byte"), "\"bad \xEF\xBF\xBD byte\""},  // replaced, not thrown on
      {std::nan(""), "null"},
      {nlohmann::json{{"n", INFINITY}}, "null"},  // JSON cannot hold it
  };
  PluginResult next;
  add("echo",
      [&](const std::string&, const PluginArguments&, PluginCompletion done) { done(next); });
  int64_t req = 0;
  for (auto& c : cases) {
    // The plug-in reads next by reference, so this works only because its body runs before
    // pluginCall returns; otherwise every answer would show the last value.
    next = c.value;
    pluginCall(++req, "echo", "m", "{}");
  }
  app->settle();
  auto r = results();
  ASSERT_EQ(r.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    // Requests are numbered from 1, so entry i answers request i + 1, and comparing by index also
    // checks that answers keep the order of the calls.
    EXPECT_EQ(r[i], (Result{static_cast<int64_t>(i) + 1, cases[i].text, "", ""})) << i;
  }
}

// Sends one good object and five texts that are not one: an array, a number, plain words, nothing
// and a cut-off object. The plug-in is still called for each of them.
TEST_F(PluginTest, ArgumentsReachThePluginAsAnObjectOrEmpty) {
  std::vector<std::pair<std::string, nlohmann::json>> seen;
  add("p", [&](const std::string& method, const PluginArguments& args, PluginCompletion done) {
    seen.emplace_back(method, args);
    done();
  });
  for (const char* args : {"{\"q\":1,\"s\":\"x\"}", "[1,2]", "7", "not json", "", "{\"a\":"})
    pluginCall(1, "p", "go", args);
  app->settle();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].first, "go");
  EXPECT_EQ(seen[0].second, (nlohmann::json{{"q", 1}, {"s", "x"}}));
  for (size_t i = 1; i < seen.size(); i++) {
    // Both checks are needed: a null value also counts as empty in this JSON library, but a
    // plug-in may rely on getting an object.
    EXPECT_TRUE(seen[i].second.is_object()) << i;
    EXPECT_TRUE(seen[i].second.empty()) << i;
  }
}

// Puts one plug-in behind each way a call can end: answering repeatedly, failing, throwing,
// dropping the completion, keeping it, and answering from another thread.
TEST_F(PluginTest, EveryCallEndsWithExactlyOneResult) {
  // Holds the completion of call 7 beyond the call itself, which must not count as dropping it.
  std::optional<PluginCompletion> kept;
  add("twice", [](const std::string&, const PluginArguments&, PluginCompletion done) {
    done("first");
    done("second");
    done(PluginFailure("Late", "third"));
  });
  add("fails", [](const std::string&, const PluginArguments&, PluginCompletion done) {
    done(PluginFailure("Unavailable", "no camera"));
  });
  // An empty failure message is replaced by one that names the plug-in, while the empty code is
  // passed on as it is.
  add("blank", [](const std::string&, const PluginArguments&, PluginCompletion done) {
    done(PluginFailure("", ""));
  });
  add("throws", [](const std::string&, const PluginArguments&, PluginCompletion) {
    throw std::runtime_error("boom");
  });
  // A thrown PluginFailure keeps its own code, where another exception gets the code "Exception".
  add("throwsCoded", [](const std::string&, const PluginArguments&, PluginCompletion) {
    throw PluginFailure("Denied", "not allowed");
  });
  // The completion is destroyed unanswered when this body returns, and that is what brings the
  // NoAnswer result.
  add("drops", [](const std::string&, const PluginArguments&, PluginCompletion) {});
  add("keeps", [&](const std::string&, const PluginArguments&, PluginCompletion done) {
    kept = std::move(done);
  });
  add("later", [](const std::string&, const PluginArguments&, PluginCompletion done) {
    // Joining here means the answer has been given from the other thread before the call returns,
    // so the order of the results is fixed.
    std::thread([done] { done({{"ok", true}}); }).join();
  });
  int64_t req = 0;
  for (const char* name :
       {"twice", "fails", "blank", "throws", "throwsCoded", "drops", "keeps", "later"})
    pluginCall(++req, name, "m", "{}");
  app->settle();
  // Request 7 is absent because its completion is still held; call 8 is answered without waiting
  // for it.
  EXPECT_EQ(results(), (std::vector<Result>{
                           {1, "\"first\"", "", ""},
                           {2, "", "no camera", "Unavailable"},
                           {3, "", "plugin blank failed", ""},
                           {4, "", "boom", "Exception"},
                           {5, "", "not allowed", "Denied"},
                           {6, "", "plugin drops did not answer", "NoAnswer"},
                           {8, "{\"ok\":true}", "", ""},
                       }));
  // The kept completion answers whenever the plug-in is done, once.
  sent.clear();
  (*kept)(1);
  (*kept)(2);
  // Letting go of a completion that has answered must not add a NoAnswer result, so this comes
  // before settle and the final comparison.
  kept.reset();
  app->settle();
  EXPECT_EQ(results(), (std::vector<Result>{{7, "1", "", ""}}));
}

// The first plug-in replaces itself in the registry while its own call is running, and must live
// until that call is over.
TEST_F(PluginTest, ReRegistrationInsideACallKeepsTheCalledPluginAlive) {
  std::weak_ptr<Scripted> first;
  auto p = add("swap", [&](const std::string&, const PluginArguments&, PluginCompletion done) {
    PluginHost::registerPlugin(
        "swap", std::make_shared<Scripted>([](const std::string&, const PluginArguments&,
                                              PluginCompletion d) { d("second"); }));
    EXPECT_FALSE(first.expired());  // still the object being called
    done("first");
  });
  first = p;
  // Gives up the test's own reference; otherwise the object would stay alive whatever the host did
  // and the check inside the call would prove nothing.
  p.reset();
  pluginCall(1, "swap", "m", "{}");
  pluginCall(2, "swap", "m", "{}");
  app->settle();
  // The old object is released once the work is done, so re-registering does not leave replaced
  // plug-ins behind.
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(results(), (std::vector<Result>{{1, "\"first\"", "", ""}, {2, "\"second\"", "", ""}}));
}

TEST_F(PluginTest, EmitSendsJSONDataAndNeverOvertakesAnEarlierAnswer) {
  PluginHost::emit("cam", "ready", nlohmann::json{{"w", 2}});
  // With no answer waiting, the event has gone out by the time emit returns, without settling.
  EXPECT_EQ(sent, std::vector<Bytes>{Event::pluginEvent("cam", "ready", "{\"w\":2}")});

  sent.clear();
  add("cam", [](const std::string&, const PluginArguments&, PluginCompletion done) {
    done("shot");
    PluginHost::emit("cam", "saved", "a.png");
    PluginHost::emit("cam", "idle");
  });
  pluginCall(4, "cam", "snap", "{}");
  // Both events were emitted during the call, yet nothing has left: the answer is still queued,
  // and the events wait behind it.
  EXPECT_TRUE(sent.empty());
  app->settle();
  EXPECT_EQ(sent, (std::vector<Bytes>{Event::pluginResult(4, "\"shot\"", "", ""),
                                      Event::pluginEvent("cam", "saved", "\"a.png\""),
                                      Event::pluginEvent("cam", "idle", "null")}));
}

// Tries the address with and without a sign, then texts that must give no view: stray characters,
// zero, a bare sign, nothing, a doubled sign, a leading space and a number too large for 64 bits.
TEST_F(PluginTest, NativeViewsAreTakenBySignedDecimalAddress) {
  auto view = std::make_shared<View>();
  auto address = reinterpret_cast<uintptr_t>(view.get());
  const std::string plain = std::to_string(address);
  struct Case {
    std::string args;
    bool found;
  };
  const Case cases[] = {
      {plain, true},
      {"+" + plain, true},
      {"-" + std::to_string(0 - static_cast<uint64_t>(address)), true},
      {"12a", false},
      {"0", false},
      {"+", false},
      {"", false},
      {"--" + plain, false},
      {" " + plain, false},
      {"99999999999999999999999", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Plugins::makeView("kivo.native", c.args, 1) == view, c.found) << c.args;
  }
  // Other types go to their registered maker.
  PluginHost::registerView("map", [&](const nlohmann::json& args, int64_t id) {
    EXPECT_EQ(id, 3);
    // value throws on JSON that is not an object, so a maker can be this short only because it is
    // given one.
    return args.value("z", 0) == 5 ? view : nullptr;
  });
  EXPECT_EQ(Plugins::makeView("map", "{\"z\":5}", 3), view);
  // "[5]" is not an object, so the maker sees empty arguments, reads z as 0 and returns null.
  EXPECT_EQ(Plugins::makeView("map", "[5]", 3), nullptr);
  EXPECT_EQ(Plugins::makeView("chart", "{}", 3), nullptr);
}

TEST_F(PluginTest, PushEventsReachEveryPlugin) {
  auto noop = [](const std::string&, const PluginArguments&, PluginCompletion done) { done(); };
  auto a = add("a", noop);
  auto b = add("b", noop);
  // What the application delegate hands on from its registration callbacks.
  Plugins::applicationEvent({ApplicationEvent::Kind::pushToken, {1, 2, 3}, {}, {}});
  Plugins::applicationEvent({ApplicationEvent::Kind::pushError, {}, "no network", {}});
  Plugins::applicationEvent({ApplicationEvent::Kind::pushMessage, {}, {}, {{"k", "v"}}});
  // Checks both plug-ins in full, so an event that stopped at the first one would show.
  for (auto& p : {a, b}) {
    ASSERT_EQ(p->heard.size(), 3u);
    EXPECT_EQ(p->heard[0].kind, ApplicationEvent::Kind::pushToken);
    EXPECT_EQ(p->heard[0].token, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(p->heard[1].kind, ApplicationEvent::Kind::pushError);
    EXPECT_EQ(p->heard[1].error, "no network");
    EXPECT_EQ(p->heard[2].kind, ApplicationEvent::Kind::pushMessage);
    EXPECT_EQ(std::get<std::string>(p->heard[2].userInfo.at("k")), "v");
  }
}

TEST_F(PluginTest, PluginsPresentThroughTheHost) {
  auto first = std::make_shared<ViewController>();
  auto second = std::make_shared<ViewController>();
  EXPECT_EQ(PluginHost::presenter(), host()->root);
  PluginHost::present(first);
  // The presenting controller is set at once, before the transition has run.
  EXPECT_EQ(first->presentingViewController(), host()->root);
  // While the first is still coming up, the next one waits its turn.
  PluginHost::present(second);
  app->settle();
  // Moves the simulated clock on so the first transition can end and the waiting controller can
  // come up.
  app->queue().advance(1);
  EXPECT_EQ(second->presentingViewController(), first);
  // The presenter is now the topmost controller, so a further presentation would go on top of
  // second and not on the root.
  EXPECT_EQ(PluginHost::presenter(), second);
  EXPECT_EQ(PluginHost::window(), host()->window);
  ASSERT_NE(PluginHost::window(), nullptr);
}

TEST_F(PluginTest, APushInFrontReachesEveryPluginAndIsStillShownALocalOneReachesNone) {
  auto noop = [](const std::string&, const PluginArguments&, PluginCompletion done) { done(); };
  auto a = add("a", noop);
  auto b = add("b", noop);
  // The host must be the notification delegate, since it is what passes pushes on to the plug-ins.
  UserNotificationCenter::current().delegate = host();
  auto& center = app->system().notifications;
  NotificationRequest local;
  local.identifier = "local";
  center.add(local, nullptr);
  app->settle();
  // Checked before the push arrives, so the local notification alone is shown to have reached no
  // plug-in.
  EXPECT_TRUE(a->heard.empty());
  EXPECT_TRUE(b->heard.empty());

  center.receivePush({{"k", std::string("v")}}, "p1");
  app->settle();
  for (auto& p : {a, b}) {
    ASSERT_EQ(p->heard.size(), 1u);
    EXPECT_EQ(p->heard[0].kind, ApplicationEvent::Kind::pushMessage);
    EXPECT_EQ(std::get<std::string>(p->heard[0].userInfo.at("k")), "v");
  }
  auto shown = center.presentations();
  // Both notifications were presented, so handing the push to the plug-ins did not use it up.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown.front() & PresentationBanner, 0u);  // the push, shown in front
  center.drain();
}

}  // namespace
}  // namespace KivoHost
