// The core's side of the wire format: a positional binary encoding shared
// with the host, which writes byte-identical messages with its own codec.
//
// Writer only appends. Reader is strict: the first failed read records
// ErrShort, drops the rest of the buffer and every read from then on yields
// a zero value, so a decoder never checks between fields and a truncated
// message decodes to its complete fields followed by zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/error.h"

namespace kivo::mobile::wire {

// "wire: message too short"
extern const Error ErrShort;

using ByteVec = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

struct Writer {
  ByteVec Buf;

  // Most messages are small: one allocation up front saves the run of
  // reallocations that growing from empty would make.
  Writer() { Buf.reserve(kInitialCapacity); }
  static constexpr size_t kInitialCapacity = 256;

  void Reset() { Buf.clear(); }
  void Uvarint(uint64_t v);
  void Int(int64_t v) { Uvarint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void Bool(bool v) { Buf.push_back(v ? 1 : 0); }
  void Float(double v);
  void String(std::string_view s);
  void Bytes(ByteView b);
  void Floats(std::span<const double> fs);
  void Strings(std::span<const std::string> ss);
  // An opcode is a one-byte uvarint (every opcode is below 128).
  void Op(uint8_t op) { Buf.push_back(op); }
};

struct Reader {
  ByteView Buf;  // the unread rest of the message; a view, never a copy
  Error Err;     // the first error met

  Reader() = default;
  explicit Reader(ByteView b) : Buf(b) {}

  uint64_t Uvarint();
  int64_t Int();
  bool Bool();
  double Float();
  std::string String();
  ByteVec Bytes();
  std::vector<std::string> Strings();
  std::vector<double> Floats();

  // The length-prefixed bytes as a view into the message.
  ByteView raw();

 private:
  void Fail();
};

}  // namespace kivo::mobile::wire
