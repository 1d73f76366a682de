// The system's string tokenizer of a text view: text units (characters,
// words, sentences, paragraphs, lines, the document) around a position, read
// through the view's text-input answers. Offsets are UTF-16 units of the
// whole document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

enum class TextGranularity { Character, Word, Sentence, Paragraph, Line, Document };
// Storage directions and their layout equivalents in left-to-right text.
enum class TextDirection { Forward, Backward, Right, Left, Up, Down };

// What the tokenizer reads from the text view.
class TokenizedText {
 public:
  virtual ~TokenizedText() = default;
  virtual int64_t documentLength() = 0;
  // Some text around `at`, as (offset of its first unit, units); it holds
  // `at` (at its end at the latest). Its edges are taken as unit edges when
  // they are not the document's.
  virtual std::pair<int64_t, std::u16string> textAround(int64_t at) = 0;
  // The laid-out line holding `at` (lo, hi), or none without a layout (then
  // lines are the text's hard lines).
  virtual std::optional<std::pair<int64_t, int64_t>> lineAround(int64_t at) = 0;
};

class TextInputStringTokenizer {
 public:
  using Range = std::pair<int64_t, int64_t>;
  explicit TextInputStringTokenizer(TokenizedText& text) : text_(text) {}

  // The unit that holds `at` looking in `direction` (forward: the unit at or
  // after it, the character after `at` is in it; backward: the character
  // before `at` is in it); none between units.
  std::optional<Range> rangeEnclosingPosition(int64_t at, TextGranularity g, TextDirection d);
  // Forward: a unit ends at `at`; backward: a unit starts there.
  bool isPositionAtBoundary(int64_t at, TextGranularity g, TextDirection d);
  // The next unit end after `at` (forward) or the previous unit start before
  // it (backward); the text's edge when no unit is left; none at the edge.
  std::optional<int64_t> positionFromPosition(int64_t at, TextGranularity g, TextDirection d);
  // Whether the character after (forward) or before (backward) `at` is in a unit.
  bool isPositionWithinTextUnit(int64_t at, TextGranularity g, TextDirection d);

 private:
  struct Units;
  Units unitsAround(int64_t at, TextGranularity g);
  TokenizedText& text_;
};

}  // namespace KivoHost
