// The catalogue's byte examples, written out by hand, through both halves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Events.h"
#include "KivoHost/Wire/Replies.h"
#include "kivo/internal/mobile/wire/catalogue.h"

namespace {

namespace w = kivo::mobile::wire;
namespace h = KivoHost;
using B = std::vector<uint8_t>;

// A message writes its own opcode ahead of its fields, so these bytes are the whole call as the
// host receives it.
B Encode(const w::Message& m) {
  w::Writer wr;
  m.Encode(wr);
  return wr.Buf;
}

// A host reader positioned after the opcode, which must be `op`.
h::WireReader HostAfterOp(const B& b, uint64_t op) {
  // The opcode is a plain unsigned varint, unlike the zig-zag integers in the fields. A wrong
  // opcode only records a failure: the reader is still returned and the caller goes on decoding.
  h::WireReader r(b);
  EXPECT_EQ(r.uvarint(), op);
  return r;
}

TEST(CatalogueExamples, WindowCalls) {
  w::SetAppearance dark;
  dark.Source = "dark";
  B b = Encode(dark);
  // Opcode 4, then the string's length as a plain count (4, not doubled), then its bytes.
  EXPECT_EQ(b, (B{0x04, 0x04, 0x64, 0x61, 0x72, 0x6B}));
  auto r = HostAfterOp(b, 4);
  EXPECT_EQ(h::SetAppearanceCall::decode(r).source, "dark");

  w::ShowWindow show;
  show.ID = 1;
  b = Encode(show);
  // Opcode 10, then ID 1 in zig-zag form, which doubles a non-negative number: 1 becomes 2.
  EXPECT_EQ(b, (B{0x0A, 0x02}));
  r = HostAfterOp(b, 10);
  EXPECT_EQ(h::ShowWindowCall::decode(r).id, 1);

  w::PopWindow pop;
  pop.ID = 3;
  pop.Animated = true;
  b = Encode(pop);
  // 0x17 is opcode 23, ID 3 zig-zags to 6, and the bool takes one byte of its own.
  EXPECT_EQ(b, (B{0x17, 0x06, 0x01}));
  r = HostAfterOp(b, 23);
  auto p = h::PopWindowCall::decode(r);
  EXPECT_EQ(p.id, 3);
  EXPECT_TRUE(p.animated);

  // No embedded views: the window's ID and an empty Places.
  w::PlaceViews place;
  place.ID = 1;
  EXPECT_EQ(Encode(place), (B{0x09, 0x02, 0x00}));
}

TEST(CatalogueExamples, CreateWindowBackground) {
  w::CreateWindow plain;
  plain.ID = 1;
  // ID, then sixteen zero fields: no background is Background 0 with
  // HasBackground false.
  B want{0x07, 0x02};
  // Opcode and ID take two bytes, and each of the sixteen zero fields takes one more.
  want.resize(2 + 16, 0x00);
  B b = Encode(plain);
  EXPECT_EQ(b, want);
  auto r = HostAfterOp(b, 7);
  auto c = h::CreateWindowCall::decode(r);
  EXPECT_EQ(c.background, 0);
  EXPECT_FALSE(c.hasBackground);
  // Nothing may be left over: a field known to one half only would leave bytes here or make the
  // host read short.
  EXPECT_EQ(r.remaining(), 0u);

  w::CreateWindow red;
  red.ID = 1;
  red.Background = 0xFF0000FF;  // opaque red, 0xRRGGBBAA
  red.HasBackground = true;
  b = Encode(red);
  // After opcode, ID and two zero fields comes the colour. 0xFF0000FF doubles to 0x1FE0001FE,
  // which is 33 bits and so needs five groups of seven, lowest first: FE 83 80 F0 1F. The closing
  // 01 is HasBackground; the other twelve fields stay zero.
  want = {0x07, 0x02, 0x00, 0x00, 0xFE, 0x83, 0x80, 0xF0, 0x1F, 0x01};
  want.resize(want.size() + 12, 0x00);
  EXPECT_EQ(b, want);
  r = HostAfterOp(b, 7);
  c = h::CreateWindowCall::decode(r);
  EXPECT_EQ(c.background, 0xFF0000FF);
  EXPECT_TRUE(c.hasBackground);
}

TEST(CatalogueExamples, SetStackCarriesParallelLists) {
  w::SetStack s;
  s.ID = 2;
  s.Titles = {"A", "B", "C"};
  s.Keys = {"1", "2", "18446744073709551615"};
  B b = Encode(s);
  // Opcode 24 and ID 2 (as 4), then each list as a plain count followed by its length-prefixed
  // strings. The last key has 20 digits, hence 0x14.
  B want{0x18, 0x04, 0x03, 0x01, 'A', 0x01, 'B', 0x01, 'C', 0x03, 0x01, '1', 0x01, '2', 0x14};
  // This key is 2^64 - 1, too large for a signed 64-bit integer; as a string it crosses digit by
  // digit.
  for (char ch : std::string("18446744073709551615")) want.push_back(static_cast<uint8_t>(ch));
  EXPECT_EQ(b, want);
  EXPECT_TRUE(s.Wait());
  auto r = HostAfterOp(b, 24);
  auto c = h::SetStackCall::decode(r);
  EXPECT_EQ(c.titles, s.Titles);
  EXPECT_EQ(c.keys, s.Keys);
}

TEST(CatalogueExamples, TimeZone) {
  // The call is the single byte 02 and has no fields, so no host record.
  B call{0x02};
  h::WireReader r(call);
  EXPECT_EQ(r.uvarint(), 2u);
  // The generic lambda would accept whatever record type decodeCall passed it; false is the
  // expected result for an opcode without one.
  EXPECT_FALSE(h::decodeCall(2, r, [](const auto&) {}));

  h::TimeZoneReply reply{.id = "UTC"};
  B b = reply.encoded();
  // A reply carries no opcode, so it starts directly with the string's length.
  EXPECT_EQ(b, (B{0x03, 'U', 'T', 'C'}));
  w::TimeZoneReply got;
  w::Reader rd(b);
  got.Decode(rd);
  EXPECT_EQ(got.id, "UTC");
  EXPECT_TRUE(rd.Err.ok());
}

TEST(CatalogueExamples, AppInfoReplyCutAfterHourCycle) {
  w::AppInfo call;
  EXPECT_EQ(Encode(call), B{0x01});
  EXPECT_TRUE(call.Wait());

  B b;
  // Eight one-letter strings, each a length of 1 and its letter, fill Name to ResourcesDir in
  // order. Distinct letters make two swapped fields show up below.
  for (char ch : std::string("abcdefgh")) b.insert(b.end(), {0x01, static_cast<uint8_t>(ch)});
  // A list count of 2, then each language with its own length.
  b.insert(b.end(), {0x02, 0x02, 'e', 'n', 0x02, 'f', 'r'});  // Languages
  b.insert(b.end(), {0x05, 'e', 'n', '_', 'G', 'B'});         // RegionLocale
  b.insert(b.end(), {0x02, 0x30});                            // FirstWeekday 1, HourCycle 24
  w::AppInfoReply a;
  w::Reader rd(b);
  a.Decode(rd);
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(a.Version, "b");
  EXPECT_EQ(a.Identifier, "c");
  EXPECT_EQ(a.FilesDir, "d");
  EXPECT_EQ(a.CacheDir, "e");
  EXPECT_EQ(a.TempDir, "f");
  EXPECT_EQ(a.DocumentsDir, "g");
  EXPECT_EQ(a.ResourcesDir, "h");
  EXPECT_EQ(a.Languages, (std::vector<std::string>{"en", "fr"}));
  EXPECT_EQ(a.RegionLocale, "en_GB");
  EXPECT_EQ(a.FirstWeekday, 1);
  EXPECT_EQ(a.HourCycle, 24);
  // The bytes end before System, so it and the fields after it read as empty or false. The fields
  // already read keep their values, and the reader's error records the cut.
  EXPECT_EQ(a.System, "");
  EXPECT_EQ(a.SystemVersion, "");
  EXPECT_EQ(a.Model, "");
  EXPECT_FALSE(a.Restoring);
  EXPECT_FALSE(a.Background);
  EXPECT_EQ(rd.Err, w::ErrShort);

  // The host writes the same fields in the same order.
  h::AppInfoReply ha{.name = "a",
                     .version = "b",
                     .identifier = "c",
                     .filesDir = "d",
                     .cacheDir = "e",
                     .tempDir = "f",
                     .documentsDir = "g",
                     .resourcesDir = "h",
                     .languages = {"en", "fr"},
                     .regionLocale = "en_GB",
                     .firstWeekday = 1,
                     .hourCycle = 24,
                     .system = "S",
                     .systemVersion = "",
                     .model = "",
                     .restoring = true,
                     .background = false};
  // The cut bytes are a true prefix of the full reply, so only the last five fields are added:
  // "S", two empty strings, true and false.
  B full = b;
  full.insert(full.end(), {0x01, 'S', 0x00, 0x00, 0x01, 0x00});
  EXPECT_EQ(ha.encoded(), full);
}

TEST(CatalogueExamples, Events) {
  EXPECT_EQ(h::Event::active(true), (B{0x02, 0x01}));
  EXPECT_EQ(h::Event::terminating(), B{0x09});
  EXPECT_EQ(h::Event::ready(), B{0x01});
  // 0x20 is opcode 32, and window 5 zig-zags to 10.
  EXPECT_EQ(h::Event::closedByPage(5), (B{0x20, 0x0A}));

  B tab = h::Event::tabSelected(2, 1);
  EXPECT_EQ(tab, (B{0x14, 0x04, 0x02}));
  w::Reader rd(tab);
  // The opcode must be consumed first, because the event's Decode starts at its first field.
  EXPECT_EQ(rd.Uvarint(), static_cast<uint64_t>(w::EventOp::TabSelected));
  w::TabSelectedEvent e;
  e.Decode(rd);
  EXPECT_EQ(e.id, 2);
  EXPECT_EQ(e.index, 1);
  EXPECT_TRUE(rd.Err.ok());
}

TEST(CatalogueExamples, UnknownWindowTextState) {
  w::TextStateReply none;
  w::Writer wr;
  none.Encode(wr);
  // A default reply is still written out in full, as 39 zero bytes, not as an empty reply.
  EXPECT_EQ(wr.Buf, B(39, 0x00));

  auto got = h::TextStateReply::decode(std::optional<B>(wr.Buf));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, "");
  EXPECT_EQ(got->length, 0);
  EXPECT_EQ(got->height, 0.0);
}

TEST(CatalogueExamples, AbsentAndEmptyEventReplies) {
  // The core answers WillNavigate for an unknown window with 01 and
  // NewWindow with 00; no core at all gives no reply.
  auto allow = h::WillNavigateReply::decode(std::optional<B>(B{0x01}));
  // The assertion stops the test when there is no reply, before the next line dereferences it.
  ASSERT_TRUE(allow);
  EXPECT_TRUE(allow->allow);
  // Present but empty bytes still decode to a reply; its missing bool reads as false, which here
  // means the navigation is not allowed.
  auto empty = h::WillNavigateReply::decode(std::optional<B>(B{}));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->allow);
  EXPECT_FALSE(h::WillNavigateReply::decode(std::optional<B>()));

  auto handled = h::NewWindowReply::decode(std::optional<B>(B{0x00}));
  ASSERT_TRUE(handled);
  EXPECT_FALSE(handled->handled);

  // An empty reply to BackgroundEvent is an answer, unlike an absent one.
  EXPECT_TRUE(h::BackgroundReply::decode(std::optional<B>(B{})));
  EXPECT_FALSE(h::BackgroundReply::decode(std::optional<B>()));

  // A bool byte of 2 reads as true.
  auto two = h::AccessibilityActionReply::decode(std::optional<B>(B{0x02}));
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->handled);
}

}  // namespace
