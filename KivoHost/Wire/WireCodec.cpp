/*
 * Encodes values by appending to one growing buffer and decodes them with a cursor that only moves
 * forward. Strings, byte runs and lists carry a uvarint count in front, which the reader checks
 * against the bytes left before using it. A count too large for a string or byte run moves the
 * cursor to the end, so later reads yield zero or empty values; a list count is cut down instead.
 * No type tags are stored, so reads must follow the order of the writes.
 */
#include "KivoHost/Wire/WireCodec.h"

#include <bit>

namespace KivoHost {

void WireWriter::uvarint(uint64_t v) {
  // Seven bits go out per byte, lowest group first, with the top bit set on each byte but the
  // last: 300 becomes AC 02.
  while (v >= 0x80) {
    buf.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  buf.push_back(static_cast<uint8_t>(v));
}

void WireWriter::float64(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  // Shifting instead of copying memory puts the lowest byte first whatever the machine's byte
  // order.
  for (int i = 0; i < 8; ++i) buf.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void WireWriter::string(std::string_view s) {
  uvarint(s.size());
  buf.insert(buf.end(), s.begin(), s.end());
}

void WireWriter::bytes(std::span<const uint8_t> b) {
  uvarint(b.size());
  buf.insert(buf.end(), b.begin(), b.end());
}

void WireWriter::strings(std::span<const std::string> ss) {
  uvarint(ss.size());
  for (const auto& s : ss) string(s);
}

void WireWriter::floats(std::span<const double> fs) {
  uvarint(fs.size());
  for (double f : fs) float64(f);
}

uint64_t WireReader::uvarint() {
  uint64_t v = 0;
  unsigned shift = 0;
  while (at < buf.size()) {
    uint8_t b = buf[at++];
    // Shifting by 64 or more is undefined, so later groups are consumed but dropped.
    if (shift < 64) v |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) return v;
  }
  return 0;  // ran off the end: position stays there
}

int64_t WireReader::int64() {
  uint64_t u = uvarint();
  // Undoes the zigzag: the low bit selects a mask of all zeros or all ones, so 127 gives 63 with
  // every bit flipped, -64.
  return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

bool WireReader::boolean() {
  if (at >= buf.size()) return false;
  return buf[at++] != 0;
}

double WireReader::float64() {
  if (remaining() < 8) {
    at = buf.size();
    return 0.0;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(buf[at + i]) << (8 * i);
  at += 8;
  return std::bit_cast<double>(bits);
}

Bytes WireReader::bytes() {
  uint64_t n = uvarint();
  // Comparing with the bytes left, not adding n to the position, keeps a huge n from overflowing.
  if (n > remaining()) {
    at = buf.size();
    return {};
  }
  Bytes out(buf.begin() + at, buf.begin() + at + n);
  at += n;
  return out;
}

std::string WireReader::string() {
  uint64_t n = uvarint();
  if (n > remaining()) {
    at = buf.size();
    return {};
  }
  std::string out = RepairUTF8(buf.subspan(at, n));
  at += n;
  return out;
}

std::vector<std::string> WireReader::strings() {
  uint64_t n = uvarint();
  uint64_t cap = remaining();
  // Each string needs at least its length byte, so this cap also bounds the reserve.
  if (n > cap) n = cap;
  std::vector<std::string> out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    // Once the bytes are used up no string is invented for the rest.
    if (at >= buf.size()) break;
    out.push_back(string());
  }
  return out;
}

std::vector<double> WireReader::floats() {
  uint64_t n = uvarint();
  uint64_t cap = remaining() / 8;
  if (n > cap) n = cap;
  std::vector<double> out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) out.push_back(float64());
  return out;
}

std::string RepairUTF8(std::span<const uint8_t> b) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  // Almost every string on the wire is plain ASCII: copy that run at once.
  size_t i = 0;
  while (i < b.size() && b[i] < 0x80) ++i;
  std::string out(reinterpret_cast<const char*>(b.data()), i);
  if (i == b.size()) return out;
  out.reserve(b.size());
  while (i < b.size()) {
    uint8_t c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t len;
    uint32_t min, r;
    // C0 and C1 could only start overlong forms, so they fall through to the single-byte
    // replacement.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, min = 0x80, r = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, r = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, min = 0x10000, r = c & 0x07;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take the longest valid prefix; a broken sequence is replaced as one
    // unit up to the byte that broke it (the Unicode "maximal subpart" rule).
    size_t k = 1;
    bool bad = false;
    for (; k < len; ++k) {
      if (i + k >= b.size() || (b[i + k] & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      uint8_t nb = b[i + k];
      if (k == 1) {
        // These second bytes would make an overlong form, a surrogate or a value above U+10FFFF.
        if ((c == 0xE0 && nb < 0xA0) || (c == 0xED && nb > 0x9F) || (c == 0xF0 && nb < 0x90) ||
            (c == 0xF4 && nb > 0x8F)) {
          bad = true;
          break;
        }
      }
      r = (r << 6) | (nb & 0x3F);
    }
    if (bad || r < min) {
      out += kReplacement;
      // Here k counts the bytes accepted before the break: E2 82 'x' skips two and keeps the x.
      i += (bad && k > 0) ? k : len;
      continue;
    }
    out.append(reinterpret_cast<const char*>(b.data() + i), len);
    i += len;
  }
  return out;
}

}  // namespace KivoHost
