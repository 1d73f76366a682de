// The host's side of the wire format. It writes the same bytes as the core,
// but reads leniently: a read never fails, running off the end yields zero or
// empty values, and strings are repaired to valid UTF-8 (U+FFFD for every
// invalid sequence). The host trusts no message to be well formed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KivoHost {

using Bytes = std::vector<uint8_t>;

struct WireWriter {
  Bytes buf;

  void init() { buf.clear(); }
  void uvarint(uint64_t v);
  void int64(int64_t v) { uvarint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void boolean(bool v) { buf.push_back(v ? 1 : 0); }
  void float64(double v);
  void string(std::string_view s);
  void bytes(std::span<const uint8_t> b);
  void strings(std::span<const std::string> ss);
  void floats(std::span<const double> fs);
  void op(uint8_t op) { buf.push_back(op); }
};

struct WireReader {
  std::span<const uint8_t> buf;  // the caller's bytes, never copied
  size_t at = 0;

  WireReader() = default;
  explicit WireReader(std::span<const uint8_t> b) : buf(b) {}
  void init(std::span<const uint8_t> b) {
    buf = b;
    at = 0;
  }

  size_t remaining() const { return buf.size() - at; }

  uint64_t uvarint();
  int64_t int64();
  bool boolean();
  double float64();
  Bytes bytes();
  std::string string();
  std::vector<std::string> strings();
  std::vector<double> floats();
};

// Decodes UTF-8, replacing every invalid sequence with U+FFFD.
std::string RepairUTF8(std::span<const uint8_t> b);

}  // namespace KivoHost
