/*
 * Unpacks the compiled locale tables and answers lookups from them. On first use build() inflates
 * the block and reads it front to back through a Cursor into tags, parents, values and per-locale
 * entries. The tables refer to one another by index, so the indexes are checked once at load and
 * bad data ends the process. Lookups then go from tag to index with localeIndex(), and from index
 * up the parents with slotValue().
 */
#include "kivo/i18n/localedata.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "kivo/base/fatal.h"
#include "kivo/i18n/cldr_data.h"

namespace kivo::i18n {

std::string inflateRaw(const unsigned char* data, size_t size, size_t expected, std::string* out) {
  out->assign(expected, '\0');
  z_stream z{};
  // Negative window bits mean raw DEFLATE, with no zlib header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return "inflateInit2 failed";
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<unsigned char*>(out->data());
  z.avail_out = static_cast<uInt>(expected);
  // The buffer holds exactly the expected size, so longer data cannot reach Z_STREAM_END, and
  // shorter data is caught by total_out.
  int rc = inflate(&z, Z_FINISH);
  std::string err;
  if (rc != Z_STREAM_END) {
    err = z.msg ? z.msg : (rc == Z_BUF_ERROR || rc == Z_OK ? "size mismatch" : "corrupt data");
  } else if (z.total_out != expected) {
    err = "size mismatch";
  }
  inflateEnd(&z);
  return err;
}

namespace {

// Once a read runs past the end, bad stays set and the loops in build() stop, so one check at the
// end covers them all.
struct Cursor {
  const std::string& b;
  size_t pos = 0;
  bool bad = false;
  uint16_t u16() {
    if (pos + 2 > b.size()) {
      bad = true;
      return 0;
    }
    // Low byte first: 0x34 0x12 reads as 0x1234. The casts keep bytes above 0x7F from being
    // sign-extended.
    uint16_t v = static_cast<uint8_t>(b[pos]) | (static_cast<uint8_t>(b[pos + 1]) << 8);
    pos += 2;
    return v;
  }
  std::string str() {
    size_t end = b.find('\0', pos);
    if (end == std::string::npos) {
      bad = true;
      return {};
    }
    std::string s = b.substr(pos, end - pos);
    pos = end + 1;
    return s;
  }
};

LocaleData build() {
  std::string raw;
  std::string err = inflateRaw(cldr::kNumberDataDeflated, cldr::kNumberDataDeflatedSize,
                               cldr::kNumberDataSize, &raw);
  if (!err.empty()) Fatal("i18n: the formatting data does not inflate: " + err);
  LocaleData d;
  Cursor c{raw};
  size_t n = c.u16();
  for (size_t i = 0; i < n && !c.bad; ++i) d.tags.push_back(c.str());
  for (size_t i = 0; i < n && !c.bad; ++i) d.parent.push_back(c.u16());
  size_t m = c.u16();
  for (size_t i = 0; i < m && !c.bad; ++i) d.values.push_back(c.str());
  for (size_t i = 0; i < n && !c.bad; ++i) {
    size_t k = c.u16();
    std::vector<std::pair<uint16_t, uint16_t>> e;
    for (size_t j = 0; j < k && !c.bad; ++j) {
      uint16_t slot = c.u16();
      uint16_t value = c.u16();
      if (slot >= cldr::kSlotCount || value >= m) c.bad = true;
      e.emplace_back(slot, value);
    }
    d.entries.push_back(std::move(e));
  }
  for (size_t i = 0; i < d.parent.size(); ++i) {
    if (d.parent[i] >= n) c.bad = true;
  }
  // Leftover bytes count as damage too. The order matters: tags[0] is looked at only once n is
  // known not to be 0.
  if (c.bad || c.pos != raw.size() || n == 0 || !d.tags[0].empty())
    Fatal("i18n: the formatting data does not inflate: malformed tables");
  return d;
}

}  // namespace

const LocaleData& localeData() {
  static const LocaleData data = build();
  return data;
}

int localeIndex(std::string_view tag) {
  const auto& tags = localeData().tags;
  auto it = std::lower_bound(tags.begin(), tags.end(), tag,
                             [](const std::string& a, std::string_view b) { return a < b; });
  // lower_bound gives the first tag not below the wanted one, which may be a different tag.
  if (it == tags.end() || *it != tag) return -1;
  return static_cast<int>(it - tags.begin());
}

const std::string* slotValue(int locale, int slot) {
  const LocaleData& d = localeData();
  // Parents form a tree rooted at 0; the walk is bounded by the locale count
  // in case the data were ever cyclic.
  for (size_t steps = 0; locale >= 0 && steps <= d.tags.size(); ++steps) {
    for (const auto& [s, v] : d.entries[locale])
      if (s == slot) return &d.values[v];
    if (locale == 0) break;
    locale = d.parent[locale];
  }
  return nullptr;
}

}  // namespace kivo::i18n
