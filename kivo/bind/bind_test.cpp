/*
 * Tests the way from a declared C++ type to a callable method: what binding refuses and with which
 * message, how JSON arguments and results are converted, and what the registry keeps for the
 * declaration generator. The types in bindtest are one working service, Player, and several that
 * each break one rule. The fixture empties the process-wide registry around each test, and its
 * call helper looks a method up, parses the arguments and invokes it. Most tests bind through
 * TryBind, which returns the error that Bind would end the program with.
 */
#include "kivo/bind.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>

#include "kivo/bind/bind_internal.h"

namespace bindtest {

struct Track {
  std::string title;
  int64_t ms = 0;
  std::vector<std::string> tags;
  std::optional<double> gain;
  bool operator==(const Track&) const = default;
};
// The second string is the JSON name with its options: "ms,omitempty" names the field ms and
// leaves it out of the output when it is 0.
KIVO_RECORD(Track, KIVO_DOC("One piece of music."), KIVO_FIELD(title, "title", "Its title."),
            KIVO_FIELD(ms, "ms,omitempty"), KIVO_FIELD(tags, "tags"), KIVO_FIELD(gain, "gain"));

// The gap between 1 and 7 shows whether the declared values are carried or just the positions.
enum class Mode { Off = 0, On = 1, Auto = 7 };
KIVO_ENUM(Mode, KIVO_CONST(Off), KIVO_CONST(On, "Always on."), KIVO_CONST(Auto));

struct Player {
  std::vector<std::string> seen;
  // The context is supplied by the caller and is no JSON argument: `on` is argument 1.
  void SetFullscreen(const kivo::CallContext& ctx, bool on) {
    seen.push_back(std::string(ctx.Trusted() ? "trusted " : "") + (on ? "on" : "off"));
  }
  // The two widths differ on purpose for the range checks: 3000000000 fits the second parameter
  // but not the first.
  int64_t Add(int32_t a, int64_t b) { return a + b; }
  // The variadic parameter takes all arguments from its position on, possibly none.
  std::string Join(std::string sep, kivo::Variadic<std::string> parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) out += (i ? sep : "") + parts[i];
    return out;
  }
  kivo::Result<Track> Find(const std::string& title) {
    if (title.empty()) return kivo::Error::New("no title");
    return Track{title, 1000, {"a"}, 0.5};
  }
  // Value and error travel together here; when the error is set, the caller sees its text and not
  // the value.
  std::tuple<Mode, kivo::Error> Cycle(Mode m) {
    if (m == Mode::Auto) return {Mode::Off, kivo::Error::New("cannot cycle auto")};
    return {m == Mode::Off ? Mode::On : Mode::Auto, kivo::Error()};
  }
  kivo::Error Fail() { return kivo::Error::New("it failed"); }
  // The method itself succeeds, but JSON has no NaN, so the call fails while its result is
  // encoded.
  double Nan() { return std::nan(""); }
  void Throw() { throw std::runtime_error("boom"); }
  Track Echo(Track t) { return t; }
};
// The order here is the order of the registry's method list, which the description test indexes by
// position. Cycle gives no parameter names, which is allowed.
KIVO_SERVICE(Player, KIVO_DOC("The media player."),
             KIVO_METHOD(SetFullscreen, "on", "Switches full screen."), KIVO_METHOD(Add, "a, b"),
             KIVO_METHOD(Join, "sep, parts"), KIVO_METHOD(Find, "title"), KIVO_METHOD(Cycle),
             KIVO_METHOD(Fail), KIVO_METHOD(Nan), KIVO_METHOD(Throw), KIVO_METHOD(Echo));

// Services that must be refused, one mistake each.
struct ThreeResults {
  std::tuple<int, int, kivo::Error> Many() { return {}; }
};
KIVO_SERVICE(ThreeResults, KIVO_METHOD(Many));
struct SecondNotError {
  std::tuple<int, std::string> Pair() { return {}; }
};
KIVO_SERVICE(SecondNotError, KIVO_METHOD(Pair));
struct BadParam {
  // The first parameter is valid, so the message has to point at parameter 2.
  void Take(int, std::complex<double>) {}
};
KIVO_SERVICE(BadParam, KIVO_METHOD(Take));
struct BadKey {
  void Take(std::map<bool, int>) {}
};
KIVO_SERVICE(BadKey, KIVO_METHOD(Take));
struct Holder {
  // A channel is allowed only as a parameter itself; inside a record inside a vector it must still
  // be found.
  kivo::Channel<int> ch;
};
KIVO_RECORD(Holder, KIVO_FIELD(ch));
struct ChannelInRecord {
  void Take(std::vector<Holder>) {}
};
KIVO_SERVICE(ChannelInRecord, KIVO_METHOD(Take));
struct BadResult {
  void (*Get())() { return nullptr; }
};
KIVO_SERVICE(BadResult, KIVO_METHOD(Get));
struct BadField {
  std::complex<float> z;
};
KIVO_RECORD(BadField, KIVO_FIELD(z, "z"));
struct BadFieldResult {
  // The bad type sits one level down, so the message has to name the field as well as the result.
  BadField Get() { return {}; }
};
KIVO_SERVICE(BadFieldResult, KIVO_METHOD(Get));
struct NoMethods {};
KIVO_SERVICE(NoMethods);
struct Unnamed {
  int One() { return 1; }
};
// Declares methods without a service name, so the type can be bound only under a name given at the
// call.
KIVO_METHODS(Unnamed, KIVO_METHOD(One));

}  // namespace bindtest

namespace kivo {
namespace {

using bindtest::Player;

class BindTest : public ::testing::Test {
 protected:
  // The registry is global and refuses duplicate names, so a Player left by one test would make
  // the next one's binding fail.
  void SetUp() override { ipc.resetForTesting(); }
  void TearDown() override { ipc.resetForTesting(); }

  // Runs a bound method the way the bridge does, with the arguments' JSON.
  bind_detail::CallOutcome call(const std::string& key, const std::string& args,
                                bool trusted = true) {
    auto m = lookupMethod(key);
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the expectation and the
    // early return of an empty outcome.
    EXPECT_TRUE(m) << key;
    bind_detail::CallOutcome out;
    if (!m) return out;
    auto a = ParseJSON(args);
    EXPECT_TRUE(a.ok()) << args;
    CallContext ctx(Context::Background(), trusted);
    // The input holds plain pointers to `ctx` and the parsed arguments, so both must live until
    // the method returns.
    bind_detail::CallInput in;
    in.ctx = &ctx;
    in.args = &*a;
    m->fn(m->target.get(), in, out);
    return out;
  }
};

TEST_F(BindTest, BindTimeErrors) {
  struct Case {
    // The binding is wrapped in a function so that it runs in the loop below and not while the
    // table is built.
    std::function<Error()> bind;
    std::string want;
  };
  const Case cases[] = {
      {[] { return bind_detail::TryBind(std::shared_ptr<Player>()); }, "kivo: cannot bind nil"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::ThreeResults>()); },
       "kivo: ThreeResults.Many: methods may return at most a value and an error"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::SecondNotError>()); },
       "kivo: SecondNotError.Pair: the second result must be an error"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::BadParam>()); },
       "kivo: BadParam.Take: parameter 2: type std::complex<double> cannot be encoded as JSON"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::BadKey>()); },
       "kivo: BadKey.Take: parameter 1: map key type bool cannot be encoded as JSON"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::ChannelInRecord>()); },
       "kivo: ChannelInRecord.Take: parameter 1: type std::vector<Holder> holds a Channel, "
       "which can only be a parameter"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::BadResult>()); },
       "kivo: BadResult.Get: result: type void (*)() cannot be encoded as JSON"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::BadFieldResult>()); },
       "kivo: BadFieldResult.Get: result: field z: type std::complex<float> cannot be encoded "
       "as JSON"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::NoMethods>()); },
       "kivo: NoMethods has no exported methods to bind"},
      {[] { return bind_detail::TryBind(std::make_shared<bindtest::Unnamed>()); },
       "kivo: cannot bind bindtest::Unnamed: type has no name, use BindAs"},
      {[] {
         // A digit is allowed from the second character on, but not as the first.
         std::string name = "9lives";
         return bind_detail::TryBind(std::make_shared<bindtest::Unnamed>(), &name);
       },
       R"(kivo: service name "9lives" is not a valid identifier)"},
      {[] {
         // The dot joins service and method in a key, so a name may not contain it.
         std::string name = "a.b";
         return bind_detail::TryBind(std::make_shared<Player>(), &name);
       },
       R"(kivo: service name "a.b" is not a valid identifier)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bind().text(), c.want);
  EXPECT_TRUE(ipc.services().empty());  // nothing of a refused service stays

  ASSERT_TRUE(bind_detail::TryBind(std::make_shared<Player>()).ok());
  EXPECT_EQ(bind_detail::TryBind(std::make_shared<Player>()).text(),
            "kivo: a service named Player is already bound");
  // Covers the edges of what a name may hold: a dollar sign in front, an underscore inside and a
  // digit at the end. The call then shows that the method is reachable under that name.
  std::string name = "$un_named1";
  EXPECT_TRUE(bind_detail::TryBind(std::make_shared<bindtest::Unnamed>(), &name).ok());
  EXPECT_EQ(call("$un_named1.One", "[]").value, "1");
}

TEST_F(BindTest, BindStopsTheProgramOnAMistake) {
  // The statement runs in a child process, so the registry here is still empty when Player is
  // bound below.
  EXPECT_DEATH(Bind(std::shared_ptr<Player>()), "kivo: cannot bind nil");
  EXPECT_DEATH(BindAs("no-dash", std::make_shared<Player>()),
               "kivo: service name \"no-dash\" is not a valid identifier");
  Bind(std::make_shared<Player>());
  // The same type may be bound twice, because only service names have to differ.
  BindAs("Second", std::make_shared<Player>());
  EXPECT_TRUE(lookupMethod("Player.Add"));
  EXPECT_TRUE(lookupMethod("Second.Add"));
}

TEST_F(BindTest, ArgumentsMissingExtraAndWrong) {
  // Kept here so that the test can read afterwards what the calls did to the object.
  auto player = std::make_shared<Player>();
  ASSERT_TRUE(bind_detail::TryBind(player).ok());
  struct Case {
    std::string key, args;
    bool ok;
    std::string want;  // the value, or the error text
  };
  // Variadic elements are numbered by their place in the whole list: in ["-", "a", 3] the bad one
  // is argument 3. A method without a result yields null. Echo leaves ms out when it is 0, and a
  // key that differs only in case counts as unknown, so "Title" leaves the title empty.
  const Case cases[] = {
      {"Player.Add", "[2, 3]", true, "5"},
      {"Player.Add", "[2]", true, "2"},  // missing: zero
      {"Player.Add", "[]", true, "0"},
      {"Player.Add", "[2, 3, \"extra\", {}]", true, "5"},  // extra: ignored
      {"Player.Add", "[2.5, 3]", false,
       "invalid argument 1: json: cannot decode number 2.5 into int32_t"},
      {"Player.Add", "[1, 1e300]", false,
       "invalid argument 2: json: cannot decode number 1e+300 into int64_t"},
      {"Player.Add", "[3000000000, 0]", false,
       "invalid argument 1: json: cannot decode number 3000000000 into int32_t"},
      {"Player.Add", "[null, 1]", false,
       "invalid argument 1: json: cannot decode null into int32_t"},
      {"Player.Add", "[\"1\", 1]", false,
       "invalid argument 1: json: cannot decode string into int32_t"},
      {"Player.Join", "[\"-\", \"a\", \"b\", \"c\"]", true, R"("a-b-c")"},
      {"Player.Join", "[\"-\"]", true, R"("")"},
      {"Player.Join", "[\"-\", \"a\", 3]", false,
       "invalid argument 3: json: cannot decode number 3 into std::string"},
      {"Player.Find", "[\"x\"]", true, R"({"title":"x","ms":1000,"tags":["a"],"gain":0.5})"},
      {"Player.Find", "[\"\"]", false, "no title"},  // the error text only
      {"Player.Find", "[]", false, "no title"},
      {"Player.Cycle", "[0]", true, "1"},
      {"Player.Cycle", "[7]", false, "cannot cycle auto"},
      {"Player.Fail", "[]", false, "it failed"},
      {"Player.Nan", "[]", false, "cannot encode result: json: unsupported value: NaN"},
      {"Player.SetFullscreen", "[true]", true, "null"},
      {"Player.SetFullscreen", "[]", true, "null"},
      {"Player.Echo", R"([{"title":"t","ms":5,"unknown":[1],"gain":null}])", true,
       R"({"title":"t","ms":5,"tags":[],"gain":null})"},
      {"Player.Echo", R"([{"title":5}])", false,
       "invalid argument 1: field Track.title: json: cannot decode number 5 into std::string"},
      {"Player.Echo", R"([{"Title":"case matters"}])", true,
       R"({"title":"","tags":[],"gain":null})"},
      {"Player.Echo", "[null]", false, "invalid argument 1: json: cannot decode null into Track"},
  };
  // The rows share one Player and run in order, which the check of `seen` below relies on.
  for (const Case& c : cases) {
    auto out = call(c.key, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.key << " " << c.args;
    // Chosen by the expected outcome, so a call that ends the wrong way also shows the text it
    // lacks.
    EXPECT_EQ(c.ok ? out.value : out.error, c.want) << c.key << " " << c.args;
  }
  // From the two SetFullscreen rows: true gives "on", the missing argument becomes false and gives
  // "off". The prefix comes from the helper's default of a trusted call.
  EXPECT_THAT(player->seen, ::testing::ElementsAre("trusted on", "trusted off"));
  EXPECT_THROW(call("Player.Throw", "[]"), std::runtime_error);  // the bridge catches it
}

TEST_F(BindTest, DescriptionsCarryWhatTheDeclarationsNeed) {
  ASSERT_TRUE(bind_detail::TryBind(std::make_shared<Player>()).ok());
  auto services = ipc.services();
  ASSERT_EQ(services.size(), 1u);
  const service& s = services[0];
  EXPECT_EQ(s.name, "Player");
  EXPECT_EQ(s.doc, "The media player.");
  // Must hold before the list is indexed below; positions follow the KIVO_SERVICE declaration.
  ASSERT_EQ(s.methods.size(), 9u);

  const method& full = *s.methods[0];
  EXPECT_EQ(full.key(), "Player.SetFullscreen");
  EXPECT_TRUE(full.ctx);
  EXPECT_THAT(full.paramNames, ::testing::ElementsAre("on"));
  EXPECT_EQ(full.doc, "Switches full screen.");
  // The context is recorded in `ctx` alone, so just the bool is left as a parameter.
  ASSERT_EQ(full.params.size(), 1u);
  EXPECT_EQ(full.params[0]->kind, TypeKind::Bool);
  // A null result description stands for a method that returns nothing.
  EXPECT_EQ(full.result, nullptr);
  EXPECT_FALSE(full.hasErr);

  const method& join = *s.methods[2];
  EXPECT_TRUE(join.variadic);
  EXPECT_THAT(join.paramNames, ::testing::ElementsAre("sep", "parts"));
  // The variadic parameter is described as a list, with the type of one argument as its element.
  EXPECT_EQ(join.params[1]->elem().kind, TypeKind::String);

  const method& find = *s.methods[3];
  // Result<Track> sets both: the value type is described and the possible error is a flag.
  EXPECT_TRUE(find.hasErr);
  ASSERT_NE(find.result, nullptr);
  const TypeDesc& track = *find.result;
  EXPECT_EQ(track.kind, TypeKind::Record);
  EXPECT_EQ(track.declName, "Track");
  EXPECT_EQ(track.doc, "One piece of music.");
  const auto& fields = track.jsonFields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "title");
  EXPECT_EQ(fields[0].decl->doc, "Its title.");
  EXPECT_FALSE(fields[0].optional);
  EXPECT_EQ(fields[1].name, "ms");
  // The option after the comma becomes this flag and is cut from the name, while the annotation
  // keeps the full text.
  EXPECT_TRUE(fields[1].optional);
  EXPECT_EQ(fields[1].decl->annotation, "ms,omitempty");
  // An optional<double> is described as a reference, the kind that may be null.
  EXPECT_EQ(fields[3].type->kind, TypeKind::Reference);

  const method& cycle = *s.methods[4];
  const TypeDesc& mode = *cycle.result;
  EXPECT_EQ(mode.kind, TypeKind::Enum);
  EXPECT_EQ(mode.declName, "Mode");
  auto consts = mode.consts();
  ASSERT_EQ(consts.size(), 3u);
  EXPECT_EQ(consts[1].name, "On");
  EXPECT_EQ(consts[1].doc, "Always on.");
  // The third constant carries its declared value 7, not its index 2.
  EXPECT_EQ(consts[2].value, 7);
}

TEST_F(BindTest, FreeFunctionsAsAnInternalService) {
  // Captured by reference below, so it must outlive the last call of Count.
  int calls = 0;
  ASSERT_TRUE(
      bindFuncs("kivo:test",
                {bind_detail::Func("Count", [&calls](const CallContext&) { return ++calls; }),
                 bind_detail::Func(
                     "Echo", [](std::string s) { return s; }, "s")})
          .ok());
  EXPECT_EQ(call("kivo:test.Count", "[]").value, "1");
  // The second call reaches the same counter, so the count goes on to 2.
  EXPECT_EQ(call("kivo:test.Count", "[]").value, "2");
  // These characters must come back as they are, not as escapes for HTML.
  EXPECT_EQ(call("kivo:test.Echo", "[\"<&>\"]").value, "\"<&>\"");
  // An unknown method of a known service gives null, not an error.
  EXPECT_EQ(lookupMethod("kivo:test.Missing"), nullptr);
}

}  // namespace
}  // namespace kivo
