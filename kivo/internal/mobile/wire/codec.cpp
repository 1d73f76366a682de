/*
 * Turns numbers, strings and lists into bytes and back. Integers are written in groups of seven
 * bits, lowest first, doubles as eight little-endian bytes, and strings and lists behind a count.
 * Reading consumes the view from the front, and each list count is checked against the bytes left
 * before memory is reserved for it.
 */
#include "kivo/internal/mobile/wire/codec.h"

#include <bit>
#include <cstring>

namespace kivo::mobile::wire {

const Error ErrShort = Error::New("wire: message too short");

void Writer::Uvarint(uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low eight bits and the top one is forced on to say that more follows: 300
    // gives 0xAC, then 300 >> 7 = 2 ends it.
    Buf.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  Buf.push_back(static_cast<uint8_t>(v));
}

void Writer::Float(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) Buf.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void Writer::String(std::string_view s) {
  Uvarint(s.size());
  Buf.insert(Buf.end(), s.begin(), s.end());
}

void Writer::Bytes(ByteView b) {
  Uvarint(b.size());
  Buf.insert(Buf.end(), b.begin(), b.end());
}

void Writer::Floats(std::span<const double> fs) {
  Uvarint(fs.size());
  for (double f : fs) Float(f);
}

void Writer::Strings(std::span<const std::string> ss) {
  Uvarint(ss.size());
  for (const auto& s : ss) String(s);
}

// Emptying the buffer is what makes later reads fail too.
void Reader::Fail() {
  if (Err.ok()) Err = ErrShort;
  Buf = {};
}

uint64_t Reader::Uvarint() {
  uint64_t v = 0;
  for (size_t i = 0; i < 10; ++i) {
    if (i >= Buf.size()) break;
    uint8_t b = Buf[i];
    // Nine bytes carry 63 bits, so the tenth has room for bit 63 alone.
    if (i == 9 && b > 1) break;  // overflow, or a continuation past 64 bits
    v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      Buf = Buf.subspan(i + 1);
      return v;
    }
  }
  Fail();
  return 0;
}

int64_t Reader::Int() {
  uint64_t u = Uvarint();
  // Undoes zigzag: an even u is u/2, an odd one flips all bits, so 1 gives -1 and 2 gives 1.
  return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

bool Reader::Bool() {
  if (Buf.empty()) {
    Fail();
    return false;
  }
  bool v = Buf[0] != 0;
  Buf = Buf.subspan(1);
  return v;
}

double Reader::Float() {
  if (Buf.size() < 8) {
    Fail();
    return 0.0;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(Buf[i]) << (8 * i);
  Buf = Buf.subspan(8);
  return std::bit_cast<double>(bits);
}

ByteView Reader::raw() {
  uint64_t n = Uvarint();
  if (!Err.ok()) return {};
  if (n > Buf.size()) {
    Fail();
    return {};
  }
  ByteView out = Buf.first(n);
  Buf = Buf.subspan(n);
  return out;
}

std::string Reader::String() {
  ByteView b = raw();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

ByteVec Reader::Bytes() {
  ByteView b = raw();
  if (b.empty()) return {};
  return ByteVec(b.begin(), b.end());
}

std::vector<std::string> Reader::Strings() {
  uint64_t n = Uvarint();
  if (!Err.ok()) return {};
  // Even an empty string takes one length byte, so n strings need at least n bytes.
  if (n > Buf.size()) {
    Fail();
    return {};
  }
  std::vector<std::string> out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    ByteView b = raw();
    // A list cut inside one of its strings is a failed read: its zero value
    // is the absent list, not the strings that happened to be complete.
    if (!Err.ok()) return {};
    out.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

std::vector<double> Reader::Floats() {
  uint64_t n = Uvarint();
  if (!Err.ok()) return {};
  // Dividing avoids the overflow that n * 8 could have.
  if (n > Buf.size() / 8) {
    Fail();
    return {};
  }
  std::vector<double> out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) out.push_back(Float());
  return out;
}

}  // namespace kivo::mobile::wire
