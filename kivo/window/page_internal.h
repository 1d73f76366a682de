// The pure steps of windows and pages: colour texts, origins and trust,
// URL resolution, saved page states, download names, script wrappers and
// the decoding of what a page's bridge script sends. None of them touches
// the platform, so tests and fuzzers call them directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/bridge/doc_message.h"
#include "kivo/window.h"

namespace kivo {

// --- colours ---

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba() with 3 or 4 fields,
// or "transparent", after trimming and lower-casing. Fails with
// "kivo: invalid color %q".
Result<Color> parseColor(std::string_view text);

struct colorPair {
  Color light;
  Color dark;
  friend bool operator==(const colorPair&, const colorPair&) = default;
};
// light-dark(a, b), or one colour for both themes.
Result<colorPair> parseBackground(std::string_view text);
// The colour of the pair for the theme.
inline Color colorFor(const colorPair& p, bool dark) { return dark ? p.dark : p.light; }
// "#rrggbb", with "aa" appended when alpha is not 255.
std::string colorHex(const Color& c);

// --- origins and trust ---

// "scheme://host[:port]", lower-cased, default ports dropped; a blob URL
// gives the origin of the URL it wraps; empty when the text is not a URL
// with a scheme.
std::string pageOrigin(std::string_view url);

// The lower-cased scheme of an absolute URL; empty when there is none.
std::string urlScheme(std::string_view url);

struct trustRules {
  bool untrusted = false;                   // PageOptions.Untrusted
  std::vector<std::string> trustedOrigins;  // PageOptions.TrustedOrigins
  std::vector<std::string> servedSchemes;   // private schemes served by the core
  std::string devOrigin;                    // the development server's origin, if any
  bool devMode = false;
};
bool isTrustedURL(const trustRules& rules, std::string_view url);

// A URL with a scheme is checked and kept; one without is resolved against
// base ("kivo://localhost/" outside development). Fails with
// "kivo: invalid URL %q" for text that is no URL reference.
Result<std::string> resolveURL(std::string_view url, std::string_view base);

// Whether two URLs name the same document: both cut at "#", one trailing
// "/" ignored, an empty text standing for "about:blank".
bool sameDocument(std::string_view a, std::string_view b);

// --- saved page states ---

struct sessionState {
  std::string platform;
  std::string url;
  std::vector<uint8_t> state;
};
std::vector<uint8_t> encodeSessionState(const sessionState& s);
// Empty for bytes that are not a saved state of format 1.
std::optional<sessionState> decodeSessionState(const std::vector<uint8_t>& bytes);

// --- downloads ---

// The longest file name the file systems take, in bytes, and the longest
// extension kept when a name is shortened to it.
constexpr size_t kMaxDownloadName = 255;
constexpr size_t kMaxDownloadExtension = 32;

// The last element of the cleaned name, control characters replaced by
// "_", shortened to kMaxDownloadName bytes keeping its extension;
// "download" for "/", "." or "".
std::string cleanDownloadName(std::string_view suggested);
// Creates dir/name exclusively, or dir/"base (N).ext" for N = 2 to 100
// when taken, then dir/"base (random).ext" a few times (the base shortened
// to keep the name within kMaxDownloadName), and returns the path created.
Result<std::string> createUniqueFile(const std::string& dir, const std::string& name);

// --- script evaluation ---

// The script as an awaited expression, trailing blanks and ";" removed.
std::string evalExpressionWrapper(std::string_view script);
// The script as the body of an async function.
std::string evalStatementWrapper(std::string_view script);
// The "v" of a wrapper's result text (empty when absent), or the error:
// an EvalError text for a thrown error, "kivo: unexpected eval result %q:
// %w" for anything else.
Result<std::string> decodeEvalResult(std::string_view text);
std::string findScript(std::string_view text, const FindOptions& options);

// --- document messages ---
// docMessage and decodeDocMessage: kivo/internal/bridge/doc_message.h,
// shared with the page bridge.

// --- the per-window secret ---

// 26 characters of the base32 alphabet from the system's random source.
std::string newSecret();

// Numbers as JSON writes them: integral values without a fraction, others
// in their shortest exact form; non-finite values as 0.
std::string jsonNumber(double v);

}  // namespace kivo
