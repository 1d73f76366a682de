/*
 * Builds the message texts of load and script errors, and turns event records into JSON objects
 * with short lowercase keys that readers of the JSON depend on.
 */
#include "kivo/events.h"

#include <nlohmann/json.hpp>

namespace kivo {

std::string LoadError::text() const {
  // A code of -1003 ends the text with "(-1003)".
  return "kivo: failed to load " + URL + ": " + Description + " (" + std::to_string(Code) + ")";
}

std::string EvalError::text() const { return "kivo: javascript error: " + Message; }

void to_json(nlohmann::json& j, const FileDropEvent& e) {
  j = nlohmann::json{{"paths", e.Paths}, {"x", e.X}, {"y", e.Y}};
}

void to_json(nlohmann::json& j, const NetworkStatus& s) {
  j = nlohmann::json{{"online", s.Online}, {"metered", s.Metered}};
}

void to_json(nlohmann::json& j, const FindResult& r) {
  j = nlohmann::json{{"matches", r.Matches}, {"active", r.Active}};
}

}  // namespace kivo
