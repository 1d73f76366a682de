/*
 * Turns one bridge message text into a docMessage, or nothing. Strict parsing comes first; small
 * lambdas then copy each known key into its field and share one flag that a wrong type clears.
 * Absent and null keys leave the field's default, and unknown keys are ignored.
 */
#include "kivo/internal/bridge/doc_message.h"

#include "kivo/base/json.h"

namespace kivo {

std::optional<docMessage> decodeDocMessage(std::string_view text) {
  auto parsed = ParseJSONStrictText(text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const JSON& j = *parsed;
  docMessage m;
  bool good = true;
  auto str = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) {
      good = false;
      return;
    }
    out = it->get<std::string>();
  };
  auto num = [&](const char* key, double& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_number()) {
      good = false;
      return;
    }
    out = it->get<double>();
  };
  auto integer = [&](const char* key, int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // Unsigned first: nlohmann counts unsigned numbers as integers too.
    if (it->is_number_unsigned()) {
      // 9223372036854775807 still fits; one more would turn negative in the cast below, so it is
      // refused.
      if (it->get<uint64_t>() > INT64_MAX) {
        good = false;
        return;
      }
      out = static_cast<int64_t>(it->get<uint64_t>());
    } else if (it->is_number_integer()) {
      // Negative literals such as -1 land here, while 2.0 is a float and falls through to the
      // refusal.
      out = it->get<int64_t>();
    } else {
      good = false;
    }
  };
  str("t", m.t);
  num("x", m.x);
  num("y", m.y);
  integer("c", m.c);
  str("k", m.k);
  integer("id", m.id);
  integer("n", m.n);
  str("v", m.v);
  num("w", m.w);
  num("h", m.h);
  num("sw", m.sw);
  num("sh", m.sh);
  str("l", m.l);
  str("lt", m.lt);
  str("i", m.i);
  str("m", m.m);
  str("s", m.s);
  if (auto it = j.find("e"); it != j.end() && !it->is_null()) {
    if (it->is_boolean()) {
      m.e = it->get<bool>();
    } else {
      good = false;
    }
  }
  // Checked once after every key, so a partly filled message never reaches the caller.
  if (!good) return std::nullopt;
  return m;
}

}  // namespace kivo
