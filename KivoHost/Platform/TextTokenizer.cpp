/*
 * Answers questions about text units by fetching some text or laid-out lines near the position,
 * cutting them into ranges and searching those. Every query calls unitsAround afresh, so nothing
 * is cached between calls and edits to the text need no invalidation. ICU finds characters, words
 * and sentences, while paragraphs are split by hand. The searches rely on the ranges being
 * non-empty, sorted and free of overlap, in offsets of the whole document.
 */
#include "KivoHost/Platform/TextTokenizer.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <vector>

namespace KivoHost {

namespace {

bool forward(TextDirection d) {
  return d == TextDirection::Forward || d == TextDirection::Right || d == TextDirection::Down;
}

bool paragraphBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x85; }

bool space(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0xA0 || c == 0x2028 || c == 0x3000 || paragraphBreak(c);
}

using Range = std::pair<int64_t, int64_t>;

// Units of a text by one of ICU's break rules, relative to the text.
std::vector<Range> breakUnits(UBreakIteratorType type, const std::u16string& s, bool wordsOnly,
                              bool trim) {
  std::vector<Range> out;
  if (s.empty()) return out;
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(type, "", s.data(), static_cast<int32_t>(s.size()), &err);
  if (U_FAILURE(err) || !it) return out;
  int32_t start = ubrk_first(it);
  for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
    // The rule status belongs to the segment that ends at the current break; values below this
    // limit mark spaces and punctuation. The loop header still moves start forward on continue.
    if (wordsOnly && ubrk_getRuleStatus(it) < UBRK_WORD_NONE_LIMIT) continue;
    int32_t e = end;
    if (trim)
      while (e > start && space(s[static_cast<size_t>(e - 1)])) e--;
    if (e > start) out.push_back({start, e});
  }
  ubrk_close(it);
  return out;
}

std::vector<Range> paragraphs(const std::u16string& s) {
  std::vector<Range> out;
  size_t start = 0;
  // The loop runs one step past the last unit so that the end of the text closes the final
  // paragraph. Empty ones are skipped: "a\n\nb" gives {0,1} and {3,4}, and a "\r\n" pair adds
  // nothing.
  for (size_t i = 0; i <= s.size(); i++) {
    if (i < s.size() && !paragraphBreak(s[i])) continue;
    if (i > start) out.push_back({static_cast<int64_t>(start), static_cast<int64_t>(i)});
    start = i + 1;
  }
  return out;
}

}  // namespace

// The units near a position, in order and without overlap, with the edges
// of the text they were found in.
struct TextInputStringTokenizer::Units {
  std::vector<Range> units;
  int64_t lo = 0, hi = 0;
};

TextInputStringTokenizer::Units TextInputStringTokenizer::unitsAround(int64_t at,
                                                                      TextGranularity g) {
  Units u;
  const int64_t n = std::max<int64_t>(text_.documentLength(), 0);
  u.hi = n;
  if (g == TextGranularity::Document) {
    if (n > 0) u.units.push_back({0, n});
    return u;
  }
  if (g == TextGranularity::Line) {
    // The laid-out line at the position, and its neighbour when the
    // position is at one of its ends (each line costs the core questions).
    if (auto line = text_.lineAround(at)) {
      auto add = [&](std::optional<Range> l) {
        if (!l) return;
        Range r{std::clamp<int64_t>(std::min(l->first, l->second), 0, n),
                std::clamp<int64_t>(std::max(l->first, l->second), 0, n)};
        if (r.second > r.first && std::none_of(u.units.begin(), u.units.end(), [&](const Range& k) {
              return k.first < r.second && r.first < k.second;
            }))
          u.units.push_back(r);
      };
      add(line);
      // With lines {0,5} and {5,9} and position 5, the first answer may be {5,9}; asking again at
      // 4 adds {0,5}, without which a backward search at 5 would find nothing. If the neighbour
      // turns out to be the same line, the overlap test drops it.
      if (line->first >= at && at > 0) add(text_.lineAround(at - 1));
      if (line->second <= at && at < n) add(text_.lineAround(at + 1));
      std::sort(u.units.begin(), u.units.end());
      return u;
    }
  }
  auto [base, s] = text_.textAround(at);
  // A short or misplaced answer is cut to the document.
  if (base < 0 || base > n) return u;
  if (static_cast<int64_t>(s.size()) > n - base) s.resize(static_cast<size_t>(n - base));
  u.lo = base;
  u.hi = base + static_cast<int64_t>(s.size());
  std::vector<Range> rel;
  switch (g) {
    case TextGranularity::Character:
      rel = breakUnits(UBRK_CHARACTER, s, false, false);
      break;
    case TextGranularity::Word:
      rel = breakUnits(UBRK_WORD, s, true, false);
      break;
    case TextGranularity::Sentence:
      rel = breakUnits(UBRK_SENTENCE, s, false, true);
      break;
    // Paragraphs come here, and so do lines when there is no layout.
    default:
      rel = paragraphs(s);
      break;
  }
  for (auto& [a, b] : rel) u.units.push_back({base + a, base + b});
  return u;
}

std::optional<TextInputStringTokenizer::Range> TextInputStringTokenizer::rangeEnclosingPosition(
    int64_t at, TextGranularity g, TextDirection d) {
  auto u = unitsAround(at, g);
  const bool fwd = forward(d);
  for (const auto& r : u.units)
    if (fwd ? (r.first <= at && at < r.second) : (r.first < at && at <= r.second)) return r;
  return std::nullopt;
}

bool TextInputStringTokenizer::isPositionAtBoundary(int64_t at, TextGranularity g,
                                                    TextDirection d) {
  auto u = unitsAround(at, g);
  const bool fwd = forward(d);
  return std::any_of(u.units.begin(), u.units.end(),
                     [&](const Range& r) { return (fwd ? r.second : r.first) == at; });
}

bool TextInputStringTokenizer::isPositionWithinTextUnit(int64_t at, TextGranularity g,
                                                        TextDirection d) {
  return rangeEnclosingPosition(at, g, d).has_value();
}

// In "Hi, you", moving forward from 2 gives 7, and moving backward from 4 gives 0. When no unit is
// left, the edge of the fetched text is used, which may lie short of the document's edge.
std::optional<int64_t> TextInputStringTokenizer::positionFromPosition(int64_t at, TextGranularity g,
                                                                      TextDirection d) {
  auto u = unitsAround(at, g);
  if (forward(d)) {
    for (const auto& r : u.units)
      if (r.second > at) return r.second;
    if (u.hi > at) return u.hi;
  } else {
    for (auto r = u.units.rbegin(); r != u.units.rend(); ++r)
      if (r->first < at) return r->first;
    if (u.lo < at) return u.lo;
  }
  return std::nullopt;
}

}  // namespace KivoHost
