/*
 * Pins the JSON mapping that record descriptions produce: which fields a type exposes, under which
 * keys, and how values survive encoding and decoding. The sample records register their members
 * through the KIVO macros, TypeOf exposes the resulting field list, and the encode and decode
 * helpers drive EncodeJSON, ParseJSON and DecodeJSON, reporting an unexpected error at the spot.
 * Inputs that must be refused bypass those helpers, since there a failure is the expected outcome.
 */
#include "kivo/typedesc.h"

#include <gtest/gtest.h>

#include "kivo/bind.h"

namespace tdtest {

struct Inner {
  std::string name;
  int depth1 = 0;
  int clash = 0;
};
// depth1 has no annotation, so its key is the member name; clash is annotated explicitly, which
// matters when Other declares the same key.
KIVO_RECORD(Inner, KIVO_FIELD(name, "name"), KIVO_FIELD(depth1), KIVO_FIELD(clash, "clash"));

struct Other {
  int clash = 0;
  int tie = 0;
};
KIVO_RECORD(Other, KIVO_FIELD(clash, "clash"), KIVO_FIELD(tie));

struct Tied {
  int tie = 0;
};
// Neither this tie nor the one in Other carries an annotation, so neither can win the conflict
// inside Outer.
KIVO_RECORD(Tied, KIVO_FIELD(tie));

// Inner and Other are embedded (depth 1); name is declared again at depth 0.
struct Outer : Inner, Other, Tied {
  std::string name;
  std::string skipped;
  int64_t big = 0;
  bool flag = false;
  // Not listed in KIVO_RECORD below, so it takes no part in the JSON form.
  std::shared_ptr<Inner> viaRef;
  std::map<std::string, kivo::JSON> extra;
};
// Declaration order here decides the order of jsonFields and of the encoded keys. The ",embed"
// option on the map turns extra into the fallback for keys no field claims.
KIVO_RECORD(Outer, KIVO_EMBED(Inner), KIVO_EMBED(Other), KIVO_EMBED(Tied), KIVO_FIELD(name, "name"),
            KIVO_FIELD(skipped, "-"), KIVO_FIELD(big, "big,string,omitempty"),
            KIVO_FIELD(flag, "'flag',omitzero"), KIVO_FIELD(extra, ",embed"));

struct ByRef {
  std::shared_ptr<Inner> inner;
  int own = 0;
};
// Embedding through a pointer puts Inner's three fields at the level of own, giving four in total.
// Without a rival record, clash is kept here.
KIVO_RECORD(ByRef, KIVO_FIELD(inner, ",embed"), KIVO_FIELD(own, "own"));

struct Node {
  int v = 0;
  std::vector<Node> kids;
  std::shared_ptr<Node> next;
};
KIVO_RECORD(Node, KIVO_FIELD(v, "v"), KIVO_FIELD(kids, "kids,omitempty"),
            KIVO_FIELD(next, "next,omitempty"));

}  // namespace tdtest

namespace kivo {
namespace {

template <class T>
std::string encode(const T& v) {
  // EXPECT is used because ASSERT macros can't appear in a function that returns a value; on
  // failure the partial text is still returned.
  std::string out;
  Error e = EncodeJSON(v, out);
  EXPECT_TRUE(e.ok()) << e.text();
  return out;
}

template <class T>
T decode(const std::string& text) {
  // Value-initialized, so a key missing from the text leaves its member at zero or empty.
  T v{};
  auto j = ParseJSON(text);
  EXPECT_TRUE(j.ok());
  Error e = DecodeJSON(*j, v);
  EXPECT_TRUE(e.ok()) << e.text();
  return v;
}

TEST(JSONFields, SelectionByDepthConflictAndAnnotation) {
  const auto& fields = TypeOf<tdtest::Outer>().jsonFields();
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.fallback ? "<fallback>" : f.name);
  // name: the outer field wins over Inner's (shallower); clash: two at depth
  // 1, both named by annotations, so neither; tie: two at depth 1 and
  // neither annotated, so neither; skipped: "-".
  EXPECT_EQ(names, (std::vector<std::string>{"depth1", "name", "big", "flag", "<fallback>"}));
  EXPECT_EQ(fields[0].depth, 1);
  EXPECT_TRUE(fields[2].quoted);
  EXPECT_TRUE(fields[2].optional);
  EXPECT_EQ(fields[3].name, "flag");  // the quotes of the annotation name are dropped

  tdtest::Outer o;
  o.Inner::name = "inner";
  o.name = "outer";
  o.depth1 = 4;
  o.big = 9007199254740993;  // beyond a double's exact integers: a string keeps it
  o.extra["x"] = 1;
  o.extra["name"] = "shadowed";  // a declared field of the name wins
  // flag is false and omitzero drops it; skipped, clash and tie have no field, so they don't show
  // up either.
  EXPECT_EQ(encode(o), R"({"depth1":4,"name":"outer","big":"9007199254740993","x":1})");

  auto back = decode<tdtest::Outer>(
      R"({"depth1":2,"name":"n","big":"12","flag":true,"clash":5,"u1":[1],"u2":"s"})");
  EXPECT_EQ(back.depth1, 2);
  EXPECT_EQ(back.name, "n");
  EXPECT_EQ(back.Inner::name, "");
  EXPECT_EQ(back.big, 12);
  EXPECT_TRUE(back.flag);
  // The input's clash of 5 reaches neither base, because the conflict removed both fields.
  EXPECT_EQ(back.Inner::clash, 0);
  EXPECT_EQ(back.Other::clash, 0);
  // Unknown keys, including the dropped conflicting ones, land in the fallback.
  EXPECT_EQ(back.extra.size(), 3u);
  EXPECT_EQ(back.extra["u1"], JSON::array({1}));

  tdtest::Outer bad;
  auto j = ParseJSON(R"({"big":12})");
  // The string option works in both directions: a bare 12 is refused where "12" was accepted
  // above. The error path uses the record name and the JSON key.
  EXPECT_EQ(DecodeJSON(*j, bad).text(),
            "field Outer.big: json: cannot decode number 12 into int64_t");
}

TEST(JSONFields, InlinedReferencesAreOptionalAndMadeOnDemand) {
  const auto& fields = TypeOf<tdtest::ByRef>().jsonFields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_TRUE(fields[0].optional);  // reached through the reference
  EXPECT_FALSE(fields[3].optional);

  tdtest::ByRef empty;
  EXPECT_EQ(encode(empty), R"({"own":0})");  // nothing of a null reference
  auto back = decode<tdtest::ByRef>(R"({"name":"x","own":1})");
  ASSERT_TRUE(back.inner);
  EXPECT_EQ(back.inner->name, "x");
  // Once inner exists its zero members are written too, as none of them has an omit option.
  EXPECT_EQ(encode(back), R"({"name":"x","depth1":0,"clash":0,"own":1})");
}

TEST(JSONValues, EncodingsOfSpecialTypes) {
  using namespace std::chrono;
  EXPECT_EQ(encode(std::vector<uint8_t>{'h', 'i', '!', 0xff}), R"("aGkh/w==")");
  EXPECT_EQ(decode<std::vector<uint8_t>>(R"("aGkh/w==")"),
            (std::vector<uint8_t>{'h', 'i', '!', 0xff}));
  EXPECT_EQ(encode(std::vector<int>{}), "[]");
  EXPECT_EQ(encode(std::map<std::string, int>{}), "{}");
  // Integer keys become decimal strings, in the map's numeric order: -2 before 10.
  EXPECT_EQ(encode(std::map<int, bool>{{-2, true}, {10, false}}), R"({"-2":true,"10":false})");
  EXPECT_EQ((decode<std::map<int, bool>>(R"({"7":true})")), (std::map<int, bool>{{7, true}}));
  EXPECT_EQ(encode(std::vector<bool>{true, false}), "[true,false]");
  EXPECT_EQ(decode<std::vector<bool>>("[false,true]"), (std::vector<bool>{false, true}));
  enum class Side { Left = 1, Right = 2 };
  EXPECT_EQ(encode(std::map<Side, int>{{Side::Right, 5}}), R"({"2":5})");
  EXPECT_EQ((decode<std::map<Side, int>>(R"({"1":3})")), (std::map<Side, int>{{Side::Left, 3}}));
  EXPECT_EQ(encode(nanoseconds(1500)), "1500");
  // Durations travel as nanosecond counts, so 3000000 becomes 3 ms.
  EXPECT_EQ(decode<milliseconds>("3000000"), milliseconds(3));
  system_clock::time_point t =
      sys_days{2024y / 2 / 29} + hours(13) + minutes(5) + seconds(9) + nanoseconds(120000000);
  // Trailing zeros of the fraction are trimmed: 120000000 ns is written as .12.
  EXPECT_EQ(encode(t), R"("2024-02-29T13:05:09.12Z")");
  // The offset is applied on decoding: 15:05 at +02:00 is 13:05 UTC, the same instant as t.
  EXPECT_EQ(decode<system_clock::time_point>(R"("2024-02-29T15:05:09.12+02:00")"), t);
  EXPECT_EQ(encode(RawJSON{R"({ "a" : [1, 2] })"}), R"({"a":[1,2]})");
  EXPECT_EQ(decode<RawJSON>(R"({"a":[1, 2]})").text, R"({"a":[1,2]})");
  EXPECT_EQ(encode(std::optional<int>()), "null");
  EXPECT_EQ(encode(std::make_shared<std::string>("<x>")), R"("<x>")");

  tdtest::Node n;
  n.v = 1;
  n.kids.push_back({2, {}, nullptr});
  n.next = std::make_shared<tdtest::Node>();
  // Empty kids and a null next are omitted, while v has no option and stays even at 0.
  EXPECT_EQ(encode(n), R"({"v":1,"kids":[{"v":2}],"next":{"v":0}})");
  EXPECT_EQ(encode(decode<tdtest::Node>(R"({"v":3,"next":{"v":4,"kids":[{"v":5}]}})")),
            R"({"v":3,"next":{"v":4,"kids":[{"v":5}]}})");

  struct Bad {
    std::string text;
    std::function<Error(const JSON&)> decode;
  };
  // In order: base64 without its padding, a day that February 2024 lacks, a key that is no
  // integer, a key with a leading space, and null for an int.
  const Bad bad[] = {
      {R"("aGk")",
       [](const JSON& j) {
         std::vector<uint8_t> v;
         return DecodeJSON(j, v);
       }},
      {R"("2024-02-30T00:00:00Z")",
       [](const JSON& j) {
         system_clock::time_point v;
         return DecodeJSON(j, v);
       }},
      {R"({"x":1})",
       [](const JSON& j) {
         std::map<int, int> v;
         return DecodeJSON(j, v);
       }},
      {R"({" 1":1})",
       [](const JSON& j) {
         std::map<int, int> v;
         return DecodeJSON(j, v);
       }},
      {"[null]",
       [](const JSON& j) {
         std::vector<int> v;
         return DecodeJSON(j, v);
       }},
  };
  // The texts are well-formed JSON, so the refusal comes from DecodeJSON and not from the parser.
  for (const Bad& b : bad) EXPECT_FALSE(b.decode(*ParseJSON(b.text)).ok()) << b.text;

  std::string out;
  // A lone 0xff byte is not valid UTF-8, and raw JSON is checked while encoding, so both fail
  // instead of producing broken output.
  EXPECT_FALSE(EncodeJSON(std::string("\xff"), out).ok());
  EXPECT_FALSE(EncodeJSON(RawJSON{"{oops"}, out).ok());
}

}  // namespace
}  // namespace kivo
