// The document messages of the bridge script (bridge.js): what a page
// reports about its document ("dom-ready", "theme-color", "context-menu",
// ...) and the bridge's own "cancel", "chan-ack" and "chan-close". A window
// and its page bridge decode them with the one decoder here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// Every key is optional; a key set to null counts as absent (the script's
// JSON.stringify writes null for a number that is not finite).
struct docMessage {
  std::string t;
  double x = 0, y = 0;
  int64_t c = 0;
  std::string k;
  int64_t id = 0;
  int64_t n = 0;
  std::string v;
  double w = 0, h = 0, sw = 0, sh = 0;
  std::string l, lt, i, m, s;
  bool e = false;
};

// Empty when the text is not a JSON object whose known keys have their
// types. The core's JSON rules hold (a repeated key anywhere, nesting past
// kJSONMaxDepth or a number past a double's range refuse the message), and
// more strictly than elsewhere: text that is not valid UTF-8, or an escaped
// lone surrogate, refuses it rather than reading as U+FFFD, and an integer
// key ("c", "id", "n") takes only an integer literal within int64_t, never
// a whole number written with a fraction or an exponent.
std::optional<docMessage> decodeDocMessage(std::string_view text);

}  // namespace kivo
