/*
 * Builds the injected script by joining text: ConfigJSON writes the configuration as a JSON
 * object, and Script makes that object the argument of a function whose body is the embedded
 * client script. The JSON is therefore read as a JavaScript expression, so each value written into
 * it must be well formed or the whole script fails to parse.
 */
#include "kivo/internal/bridge/bridge.h"

#include "kivo/base/json.h"

namespace kivo::bridge {

extern const char kClientScript[];
extern const std::size_t kClientScriptSize;

std::string_view ClientScript() { return {kClientScript, kClientScriptSize}; }

std::string ConfigJSON(const Config& c) {
  // Texts that are not valid UTF-8 would make the script fail to parse;
  // they are mended rather than dropped.
  auto str = [](std::string& out, const std::string& s) {
    if (WriteJSONString(out, s)) (void)WriteJSONString(out, ToValidUTF8(s));
  };
  auto num = [](std::string& out, double v) {
    // A number the writer refuses becomes 0, so the member still has a value.
    if (WriteJSONNumber(out, v)) out += '0';
  };
  std::string out = "{\"platform\":";
  str(out, c.platform);
  out += ",\"windowId\":";
  WriteJSONNumber(out, c.windowId);
  out += ",\"version\":";
  str(out, c.version);
  out += ",\"secret\":";
  str(out, c.secret);
  out += ",\"locale\":";
  str(out, c.locale);
  out += ",\"dir\":";
  str(out, c.dir);
  if (!c.fit.empty()) {
    out += ",\"fit\":{\"minWidth\":";
    num(out, c.fit.minWidth);
    out += ",\"minHeight\":";
    num(out, c.fit.minHeight);
    out += ",\"maxWidth\":";
    num(out, c.fit.maxWidth);
    out += ",\"maxHeight\":";
    num(out, c.fit.maxHeight);
    out += '}';
  }
  out += '}';
  return out;
}

std::string Script(const Config& c) {
  std::string out = "(function(__KIVO_CONFIG__){\n";
  out += ClientScript();
  out += "})(";
  out += ConfigJSON(c);
  out += ");";
  return out;
}

}  // namespace kivo::bridge
