// Parses a message, then formats it under several locales with values of
// every kind, and feeds the same bytes to the decimal paths (operands, the
// offset subtraction, the decimal formatter) and to a catalogue file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo/i18n/catalog.h"
#include "kivo/i18n/message.h"
#include "kivo/i18n/number.h"

using namespace kivo::i18n;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* locales[] = {"en", "ar-EG", "fr", "hi", "en-XA", "ar-XB", "de-CH", "xx"};
  const char* locale = locales[data[0] % 8];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto m = parseMessage(text);
  if (m.ok()) {
    // Every argument name gets a value; the kind cycles so that plural,
    // select, number and plain arguments meet numbers, texts and others.
    Args args;
    int i = 0;
    for (const Arg& a : (*m)->Args()) {
      switch (i++ % 7) {
        case 0:
          args[a.Name] = Value(int64_t(i) * 1000003 - 7);
          break;
        case 1:
          args[a.Name] = Value(text.substr(0, 24));
          break;
        case 2:
          args[a.Name] = Value(1.5 * i);
          break;
        case 3:
          args[a.Name] = Value("123456789012345678901.25");
          break;
        case 4:
          args[a.Name] = Value(nullptr);
          break;
        case 5:
          args[a.Name] = Value(true);
          break;
        default:
          args[a.Name] = Value(-0.0001);
          break;
      }
    }
    (void)(*m)->Format(locale, args);
    (void)(*m)->Format(locale, {});
    for (const Arg& a : (*m)->Args()) (void)(*m)->Cases(a.Name);
  }

  if (auto ops = parseOperands(text); ops.ok()) {
    (void)PluralCategory(locale, *ops);
    (void)OrdinalCategory(locale, *ops);
  }
  if (auto n = toNumber(Value(text)); n.ok()) {
    (void)minusOffset(n->first, static_cast<int64_t>(data[0]) * 1000000007);
    (void)formatNumber(locale, n->first, true, text.size() > 40 ? "::percent" : "");
  }
  if (size < 4096) {
    auto c = Catalog::newCatalog(MemFS({{"en.json", text}}), "en");
    if (c.ok()) (void)(*c)->Format(locale, "k");
  }
  return 0;
}
