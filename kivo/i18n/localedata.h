// The built-in locale data, inflated once on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::i18n {

struct LocaleData {
  std::vector<std::string> tags;  // the root "" first, then ascending
  std::vector<uint16_t> parent;
  std::vector<std::string> values;
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> entries;  // (slot, value)
};

// Stops the process when the compiled data does not inflate.
const LocaleData& localeData();

// Index of the tag in the locale data, or -1.
int localeIndex(std::string_view tag);

// The locale's value for a slot, inherited from its ancestors; nullptr when
// no ancestor has one.
const std::string* slotValue(int locale, int slot);

// Inflates raw DEFLATE data; empty error text on success.
std::string inflateRaw(const unsigned char* data, size_t size, size_t expected, std::string* out);

}  // namespace kivo::i18n
