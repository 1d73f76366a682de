/*
 * Feeds hand-written bytes through the codec and compares the values and, for several reads, where
 * the cursor ends. The writer is checked against literal bytes, not by reading back, so an error
 * shared by both sides would still show.
 */
#include "KivoHost/Wire/WireCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace KivoHost {
namespace {

using B = std::vector<uint8_t>;

TEST(WireWriter, WritesTheCoreBytes) {
  WireWriter w;
  w.uvarint(300);
  w.int64(-64);
  w.int64(std::numeric_limits<int64_t>::min());
  w.float64(-2.5);
  w.string("abc");
  w.boolean(true);
  // 300 gives AC 02, and -64 zigzags to 127, the largest value that fits one byte.
  B want = {0xAC, 0x02, 0x7F};
  // The smallest int64 zigzags to 64 set bits: nine full groups of seven, then one bit left over.
  want.insert(want.end(), 9, 0xFF);
  want.push_back(0x01);
  want.insert(want.end(), {0, 0, 0, 0, 0, 0, 0x04, 0xC0, 3, 'a', 'b', 'c', 1});
  EXPECT_EQ(w.buf, want);
}

TEST(WireReader, NeverFails) {
  // A float from 5 remaining bytes: 0.0, and the position moves to the end.
  B five = {1, 2, 3, 4, 5};
  WireReader r(five);
  EXPECT_EQ(r.float64(), 0.0);
  EXPECT_EQ(r.at, 5u);
  EXPECT_EQ(r.uvarint(), 0u);
  EXPECT_EQ(r.string(), "");
  EXPECT_FALSE(r.boolean());
  EXPECT_EQ(r.at, 5u);

  // A uvarint that never ends: 0, position at the end.
  B endless = {0x80, 0x80};
  WireReader e(endless);
  EXPECT_EQ(e.uvarint(), 0u);
  EXPECT_EQ(e.at, 2u);

  // Groups past 64 bits are dropped rather than refused.
  B long_one(12, 0xFF);
  // The cursor must pass all 13 bytes, although ten already fill the value.
  long_one.push_back(0x00);
  WireReader l(long_one);
  EXPECT_EQ(l.uvarint(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(l.at, 13u);

  B two = {0x02};
  WireReader t(two);
  EXPECT_TRUE(t.boolean());
}

TEST(WireReader, ListsAreCappedByTheRemainingBytes) {
  // The count claims five strings; four bytes follow, and they hold only two.
  B b = {0x05, 0x01, 'a', 0x01, 'b'};
  WireReader r(b);
  auto ss = r.strings();
  EXPECT_EQ(ss, (std::vector<std::string>{"a", "b"}));

  B empty_bytes = {0x00};
  WireReader z(empty_bytes);
  EXPECT_TRUE(z.bytes().empty());

  B too_long = {0x09, 'x'};
  WireReader x(too_long);
  EXPECT_TRUE(x.bytes().empty());
  EXPECT_EQ(x.at, 2u);
}

TEST(WireReader, InvalidUTF8BecomesReplacementCharacters) {
  // Each input begins with its own length byte, since it is read as a wire string.
  struct Case {
    B in;
    std::string want;
  } cases[] = {
      {{0x02, 0xFF, 0xFE}, "\uFFFD\uFFFD"},
      {{0x03, 'a', 0xC3, 0xA9}, "a\u00e9"},
      {{0x02, 0xC0, 0xAF}, "\uFFFD\uFFFD"},              // overlong
      {{0x03, 0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {{0x03, 0xE2, 0x82, 'x'}, "\uFFFDx"},              // cut short
  };
  for (const auto& c : cases) {
    WireReader r(c.in);
    EXPECT_EQ(r.string(), c.want);
  }
}

}  // namespace
}  // namespace KivoHost
