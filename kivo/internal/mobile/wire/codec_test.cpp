/*
 * Pins the encoding down to exact bytes and checks how reading fails. Writer results are compared
 * with literal byte tables, so a change that Writer and Reader made together would still be
 * noticed. The Reader tests feed hand-made or cut messages and look at both the value returned and
 * Err.
 */
#include "kivo/internal/mobile/wire/codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kivo::mobile::wire {
namespace {

using B = std::vector<uint8_t>;

// Nine continuation bytes full of ones, then a chosen tenth, the last a uvarint may have. With
// 0x01 the value is the largest 64-bit one.
B Nines(uint8_t last) {
  B b(9, 0xFF);
  b.push_back(last);
  return b;
}

TEST(Writer, ByteTables) {
  struct U {
    uint64_t v;
    B want;
  } uvarints[] = {
      {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}},
      {std::numeric_limits<uint64_t>::max(), Nines(0x01)},
  };
  for (const auto& c : uvarints) {
    Writer w;
    w.Uvarint(c.v);
    EXPECT_EQ(w.Buf, c.want) << c.v;
    Reader r(w.Buf);
    EXPECT_EQ(r.Uvarint(), c.v);
    EXPECT_TRUE(r.Err.ok());
  }
  // The largest int64 zigzags to 2^64 - 2: only the lowest bit is clear, hence 0xFE in front.
  B max_int = {0xFE};
  max_int.insert(max_int.end(), 8, 0xFF);
  max_int.push_back(0x01);
  struct I {
    int64_t v;
    B want;
  } ints[] = {
      {0, {0x00}}, {-1, {0x01}}, {1, {0x02}}, {-64, {0x7F}}, {64, {0x80, 0x01}},
      {std::numeric_limits<int64_t>::min(), Nines(0x01)},
      {std::numeric_limits<int64_t>::max(), max_int},
  };
  for (const auto& c : ints) {
    Writer w;
    w.Int(c.v);
    EXPECT_EQ(w.Buf, c.want) << c.v;
    Reader r(w.Buf);
    EXPECT_EQ(r.Int(), c.v);
  }
  struct F {
    double v;
    B want;
  } floats[] = {
      {1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
  };
  for (const auto& c : floats) {
    Writer w;
    w.Float(c.v);
    EXPECT_EQ(w.Buf, c.want) << c.v;
  }
  Writer w;
  w.String("abc");
  w.String("");
  w.Bool(true);
  w.Bool(false);
  w.Strings(std::vector<std::string>{"a", ""});
  w.Floats(std::vector<double>{1.0});
  EXPECT_EQ(w.Buf, (B{3, 'a', 'b', 'c', 0, 1, 0, 2, 1, 'a', 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  w.Reset();
  EXPECT_TRUE(w.Buf.empty());
  // Reset keeps the allocation for the next message.
  EXPECT_GT(w.Buf.capacity(), 0u);
}

TEST(Reader, OverflowFailsAndPoisonsTheRest) {
  // A tenth byte of 2 would set bit 64.
  B b = Nines(0x02);
  b.push_back(0x05);
  Reader r(b);
  EXPECT_EQ(r.Uvarint(), 0u);
  EXPECT_EQ(r.Err.text(), "wire: message too short");
  EXPECT_TRUE(r.Err == ErrShort);
  EXPECT_EQ(r.Uvarint(), 0u);  // the 0x05 left behind is gone
  EXPECT_EQ(r.String(), "");
  EXPECT_FALSE(r.Bool());

  B cont = Nines(0x81);  // tenth byte still continues
  Reader r2(cont);
  r2.Uvarint();
  EXPECT_TRUE(r2.Err == ErrShort);
}

TEST(Reader, FirstErrorStays) {
  const Error other = Error::New("other");
  B b = {0x05};
  Reader r(b);
  r.Err = other;
  // An error that is already set makes raw stop after the length, and Fail would not replace it.
  r.String();  // length 5 with nothing behind it
  EXPECT_TRUE(r.Err == other);
}

TEST(Reader, TruncatedMessageGivesCompleteFieldsThenZeros) {
  Writer w;
  w.Int(-7);
  w.String("kept");
  w.Float(3.5);
  w.Bool(true);
  // This removes the bool and three of the float's eight bytes, so Float finds five and fails.
  B cut(w.Buf.begin(), w.Buf.end() - 4);  // inside the float
  Reader r(cut);
  EXPECT_EQ(r.Int(), -7);
  EXPECT_EQ(r.String(), "kept");
  EXPECT_EQ(r.Float(), 0.0);
  EXPECT_FALSE(r.Bool());
  EXPECT_TRUE(r.Err == ErrShort);
}

TEST(Reader, ListsAndBytes) {
  // Five strings are claimed with two bytes left.
  B strings_too_many = {0x05, 0x01, 'a'};
  Reader r(strings_too_many);
  EXPECT_TRUE(r.Strings().empty());
  EXPECT_TRUE(r.Err == ErrShort);

  // "a" is complete, but the second string claims five bytes and has one.
  B cut_inside = {0x02, 0x01, 'a', 0x05, 'x'};
  Reader c(cut_inside);
  EXPECT_TRUE(c.Strings().empty());
  EXPECT_TRUE(c.Err == ErrShort);

  // Two doubles need sixteen bytes and eight are left.
  B floats_too_many = {0x02, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  Reader f(floats_too_many);
  EXPECT_TRUE(f.Floats().empty());
  EXPECT_TRUE(f.Err == ErrShort);

  B zero_bytes = {0x00, 0x02, 0xFF, 0xFE};
  Reader z(zero_bytes);
  ByteVec empty = z.Bytes();
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.capacity(), 0u);  // absent, not an empty allocation
  EXPECT_EQ(z.String(), "\xFF\xFE");  // kept as it is
  EXPECT_TRUE(z.Err.ok());

  B bool_two = {0x02};
  Reader t(bool_two);
  EXPECT_TRUE(t.Bool());
}

TEST(Reader, RawIsAViewIntoTheMessage) {
  B b = {0x03, 'x', 'y', 'z', 0x09};
  Reader r(b);
  ByteView v = r.raw();
  ASSERT_EQ(v.size(), 3u);
  // The data begins after the one-byte length, in the message's own memory.
  EXPECT_EQ(v.data(), b.data() + 1);
  EXPECT_EQ(r.Buf.data(), b.data() + 4);
}

}  // namespace
}  // namespace kivo::mobile::wire
