/*
 * Pins the exact error texts and the exact JSON of the event records, so a reworded message or a
 * renamed key fails here.
 */
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "kivo/events.h"

namespace kivo {
namespace {

TEST(Events, ErrorTexts) {
  LoadError le{"https://example.test/a", -1003,
               "A server with the specified hostname could not be found."};
  EXPECT_EQ(le.text(),
            "kivo: failed to load https://example.test/a: A server with the specified hostname "
            "could not be found. (-1003)");
  EXPECT_EQ(le.AsError().text(), le.text());
  EvalError ee{"ReferenceError: x is not defined"};
  EXPECT_EQ(ee.AsError().text(), "kivo: javascript error: ReferenceError: x is not defined");
}

TEST(Events, JSONKeys) {
  struct Case {
    nlohmann::json got;
    const char* want;
  } cases[] = {
      {FileDropEvent{{"/a b.txt", "/c"}, 10, -2}, R"({"paths":["/a b.txt","/c"],"x":10,"y":-2})"},
      {FileDropEvent{}, R"({"paths":[],"x":0,"y":0})"},
      {NetworkStatus{true, false}, R"({"metered":false,"online":true})"},
      {FindResult{3, 1}, R"({"active":1,"matches":3})"},
  };
  // nlohmann::json keeps object keys sorted by default, so "metered" comes before "online" here
  // although to_json names them the other way round.
  for (const auto& c : cases) EXPECT_EQ(c.got.dump(), c.want);
}

}  // namespace
}  // namespace kivo
