// Plural, ordinal and select messages with numeric arguments, and messages
// of text alone, parsed once and formatted many times, beside ICU's
// MessageFormat on the same messages (its output converted to UTF-8, as
// ours is).
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "kivo/i18n/message.h"

namespace {

// With offset:1 the exact cases match n itself, while # and the plural word use n minus one: 1
// gives "just you" and 2 gives "you and 1 other".
const char* const kMessages[] = {
    "{n, plural, one {# item} other {# items}}",
    "{n, plural, offset:1 =0 {nobody} =1 {just you} one {you and # other} other {you and # "
    "others}}",
    "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}",
    "{g, select, female {She has {n, plural, one {# cat} other {# cats}}} other {They have {n, "
    "plural, one {# cat} other {# cats}}}}",
    "{n, number} of {total, number} done",
};

// Parses each message once per library, checks that both produce the same text for a set of
// counts, and only then times the formatting. A mismatch skips the benchmark with an error, so no
// times are compared for different work.
void BM_PluralSelectMessages(benchmark::State& state) {
  std::vector<std::shared_ptr<const kivo::i18n::Message>> ours;
  std::vector<std::unique_ptr<icu::MessageFormat>> theirs;
  UErrorCode st = U_ZERO_ERROR;
  for (const char* m : kMessages) {
    ours.push_back(*kivo::i18n::parseMessage(m));
    theirs.push_back(std::make_unique<icu::MessageFormat>(icu::UnicodeString::fromUTF8(m),
                                                          icu::Locale("en"), st));
  }
  // ICU calls do nothing once handed a failed status, so one check after the loop covers every
  // message.
  if (U_FAILURE(st)) {
    state.SkipWithError("ICU does not parse the messages");
    return;
  }
  // ICU pairs names with values by position, so the argument arrays below must keep this order;
  // the 3 passed to format is their shared length.
  const icu::UnicodeString names[] = {"n", "g", "total"};
  // Both sides must say the same thing before their times compare.
  for (int64_t n : {0, 1, 2, 3, 11, 22, 101, 1234}) {
    // The counts reach the irregular English endings: 11 takes th despite its last digit, while 22
    // takes nd and 101 takes st. Odd counts select the female branch, and 1234 brings in digit
    // grouping.
    kivo::i18n::Args args{{"n", n}, {"g", n % 2 ? "female" : "other"}, {"total", n * 7}};
    icu::Formattable fargs[] = {icu::Formattable(n), icu::Formattable(n % 2 ? "female" : "other"),
                                icu::Formattable(n * 7)};
    for (size_t k = 0; k < ours.size(); ++k) {
      UErrorCode e = U_ZERO_ERROR;
      icu::UnicodeString out;
      theirs[k]->format(names, fargs, 3, out, e);
      std::string want;
      out.toUTF8String(want);
      if (ours[k]->Format("en", args) != want) {
        state.SkipWithError(("the outputs differ: " + want).c_str());
        return;
      }
    }
  }
  int64_t i = 0;
  size_t sink = 0;
  // 37 shares no factor with 1200, so successive indexes visit all values from 0 to 1199 before
  // repeating; index 33 gives 1221, which wraps to 21. Both timed sides advance the same index.
  auto value = [](int64_t k) { return (k * 37) % 1200; };
  kivo::bench::Alternate(
      state,
      [&] {
        int64_t n = value(i++);
        // The arguments are built inside the timed code on both sides, so their cost counts for
        // each.
        kivo::i18n::Args args{{"n", n}, {"g", n % 2 ? "female" : "other"}, {"total", n * 7}};
        for (const auto& m : ours) sink += m->Format("en", args).size();
      },
      [&] {
        int64_t n = value(i++);
        icu::Formattable args[] = {icu::Formattable(n),
                                   icu::Formattable(n % 2 ? "female" : "other"),
                                   icu::Formattable(n * 7)};
        for (const auto& m : theirs) {
          // A fresh status per message keeps one failure from turning the remaining calls into
          // no-ops.
          UErrorCode e = U_ZERO_ERROR;
          icu::UnicodeString out;
          m->format(names, args, 3, out, e);
          // toUTF8String appends, so a string reused across messages would add earlier text to the
          // size again.
          std::string utf8;
          out.toUTF8String(utf8);
          sink += utf8.size();
        }
      });
  benchmark::DoNotOptimize(sink);
}
KIVO_PAIRED_BENCHMARK(BM_PluralSelectMessages);

// Messages of text alone, as most of a catalogue is: formatted with no
// arguments on both sides.
void BM_ConstantMessages(benchmark::State& state) {
  // The last two texts exercise quoting: a doubled apostrophe prints one, and quoted braces print
  // as plain braces, giving "Settings {advanced}".
  const char* const texts[] = {"Save", "Open Recent", "It''s done: your changes are saved.",
                               "Settings '{'advanced'}'"};
  std::vector<std::shared_ptr<const kivo::i18n::Message>> ours;
  std::vector<std::unique_ptr<icu::MessageFormat>> theirs;
  UErrorCode st = U_ZERO_ERROR;
  for (const char* m : texts) {
    ours.push_back(*kivo::i18n::parseMessage(m));
    theirs.push_back(std::make_unique<icu::MessageFormat>(icu::UnicodeString::fromUTF8(m),
                                                          icu::Locale("en"), st));
  }
  if (U_FAILURE(st)) {
    state.SkipWithError("ICU does not parse the messages");
    return;
  }
  for (size_t k = 0; k < ours.size(); ++k) {
    UErrorCode e = U_ZERO_ERROR;
    icu::UnicodeString out;
    theirs[k]->format(nullptr, nullptr, 0, out, e);
    std::string want;
    out.toUTF8String(want);
    // A failed format counts as a difference, so its output cannot pass as a match.
    if (U_FAILURE(e) || ours[k]->Format("en", {}) != want) {
      state.SkipWithError(("the outputs differ: " + want).c_str());
      return;
    }
  }
  // Built once outside the timed code, so our side measures formatting without argument setup.
  const kivo::i18n::Args none;
  size_t sink = 0;
  kivo::bench::Alternate(
      state,
      [&] {
        for (const auto& m : ours) sink += m->Format("en", none).size();
      },
      [&] {
        for (const auto& m : theirs) {
          UErrorCode e = U_ZERO_ERROR;
          icu::UnicodeString out;
          m->format(nullptr, nullptr, 0, out, e);
          std::string utf8;
          out.toUTF8String(utf8);
          sink += utf8.size();
        }
      },
      /*batch=*/16);
  // Using the summed sizes here keeps the compiler from discarding the formatting as unused work.
  benchmark::DoNotOptimize(sink);
}
KIVO_PAIRED_BENCHMARK(BM_ConstantMessages);

}  // namespace

BENCHMARK_MAIN();
