/*
 * Pins down the HTTP model's helpers: header names, URL splitting, content sniffing, extensions,
 * byte ranges and request paths. The larger tests are tables of input and wanted result run
 * through one loop, so a new case is usually one more row. The failing input is streamed into many
 * expectations, because the line number alone would not say which row broke. The tests share no
 * state and can run in any order.
 */
#include "kivo/base/http.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::http {
namespace {

// Views the text as bytes without copying, so the text must outlive the span. The length comes
// from the view, which keeps embedded NUL bytes in the data.
std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Header, NamesAreCanonicalAndCaseInsensitive) {
  EXPECT_EQ(CanonicalHeaderKey("content-type"), "Content-Type");
  EXPECT_EQ(CanonicalHeaderKey("ACCESS-CONTROL-REQUEST-METHOD"), "Access-Control-Request-Method");
  // The digit takes the place right after the hyphen, so the "a" behind it is not a first letter
  // and stays lower case.
  EXPECT_EQ(CanonicalHeaderKey("x-1a"), "X-1a");
  EXPECT_EQ(CanonicalHeaderKey("bad name"), "bad name");  // not a token: left alone

  // Two spellings of one name go in as separate map entries and must come out as one field with
  // both values.
  Header h = Header::From({{"origin", {"a"}}, {"ORIGIN", {"b"}}, {"Range", {"bytes=0-1"}}});
  // An assertion, not an expectation: the next line dereferences the pointer, so the test has to
  // stop here when it is null.
  ASSERT_NE(h.Values("Origin"), nullptr);
  EXPECT_EQ(h.Values("oRiGiN")->size(), 2u);
  EXPECT_EQ(h.Get("range"), "bytes=0-1");
  h.Add("vary", "Accept");
  h.Add("Vary", "Origin");
  EXPECT_EQ(*h.Values("VARY"), (std::vector<std::string>{"Accept", "Origin"}));
  h.Del("vary");
  EXPECT_FALSE(h.Has("Vary"));
  EXPECT_EQ(h.Get("Missing"), "");
}

TEST(ParseURL, SplitsWithoutDecoding) {
  // Scheme and host lose their capitals, while the path keeps "%2F" as written. Decoding it here
  // would make it look like a separator between "a" and "b".
  Result<URL> u = ParseURL("KIVO://LocalHost/a%2Fb/c%20d/?x=1&y#frag");
  ASSERT_TRUE(u.ok()) << u.error().text();
  EXPECT_EQ(u->Scheme, "kivo");
  EXPECT_EQ(u->Host, "localhost");
  EXPECT_EQ(u->RawPath, "/a%2Fb/c%20d/");
  EXPECT_TRUE(u->HasQuery);
  EXPECT_EQ(u->RawQuery, "x=1&y");
  EXPECT_EQ(u->Fragment, "frag");
  EXPECT_EQ(u->RequestURI(), "/a%2Fb/c%20d/?x=1&y");

  // Without a path the request URI must still be "/", not empty.
  Result<URL> bare = ParseURL("kivo://localhost");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->RequestURI(), "/");

  Result<URL> full = ParseURL("kivo://user@localhost:8080/x");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->User, "user");
  EXPECT_EQ(full->Port, "8080");

  // The last entry needs its explicit length of 18, which is 17 visible characters and the NUL.
  // Built from the plain literal, the view would stop before the NUL and name a valid URL.
  for (std::string_view bad : std::initializer_list<std::string_view>{"", "/relative", "kivo:opaque", "kivo://local host/",
                               "kivo://localhost/a b", std::string_view("kivo://localhost/\0", 18)}) {
    Result<URL> r = ParseURL(bad);
    EXPECT_FALSE(r.ok()) << bad;
    // The error is read only when parsing failed, so a URL accepted by mistake is reported by the
    // expectation above and the loop goes on.
    if (!r.ok()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(r.error().text().rfind("kivo: invalid URL ", 0), 0u);
    }
  }
}

TEST(DetectContentType, FollowsTheSniffingRules) {
  struct Case {
    std::string data;
    std::string want;
  };
  // Rows with NUL bytes pass a length, since a string built from a bare literal would end at the
  // first NUL. The MP4 literal is split after "\x18" because the "f" that follows is a hex digit
  // and would be read as part of the escape.
  const Case cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"  \n<!DOCTYPE HTML><html>", "text/html; charset=utf-8"},
      {"<html>", "text/html; charset=utf-8"},
      {"<HtMl>", "text/html; charset=utf-8"},
      {"<htmlx>", "text/plain; charset=utf-8"},  // a tag must end with space or ">"
      {"<script>alert(1)</script>", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"GIF89a....", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\0\0\0\0WAVEfmt ", 16), "audio/wave"},
      {"\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
      {"\xFE\xFFhi", "text/plain; charset=utf-16be"},
      {"wOF2....", "font/woff2"},
      {std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24), "video/mp4"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
      {"export const x = 1;\n", "text/plain; charset=utf-8"},
      {std::string("text\0binary", 11), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectContentType(bytesOf(c.data)), c.want) << c.data;
  }
  // Only the first 512 bytes count.
  std::string late(512, 'a');
  // This NUL is byte 513. Inside the window it would turn the answer into
  // "application/octet-stream", as in the last row of the table.
  late += std::string("\0", 1);
  EXPECT_EQ(DetectContentType(bytesOf(late)), "text/plain; charset=utf-8");
}

TEST(TypeByExtension, KnowsTheWebTypesInAnyCase) {
  EXPECT_EQ(TypeByExtension(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".MJS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".Html"), "text/html; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".png"), "image/png");
  EXPECT_EQ(TypeByExtension(".wasm"), "application/wasm");
  EXPECT_EQ(TypeByExtension(".nope"), "");
  EXPECT_EQ(Extension("assets/index-BGealozB.js"), ".js");
  // The dot belongs to an earlier path element, so it does not count.
  EXPECT_EQ(Extension("a.b/c"), "");
  EXPECT_EQ(Extension("settings"), "");
  EXPECT_EQ(Extension(".hidden"), ".hidden");
}

TEST(ParseRange, Table) {
  struct Case {
    std::string field;
    int64_t size;
    RangeOutcome outcome;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // start, length
  };
  using O = RangeOutcome;
  // Both ends of a range are inclusive, so "0-9" is 10 bytes. Ends past the data are cut: "95-200"
  // of 100 bytes leaves 95 to 99, a length of 5, and a suffix of 500 becomes the whole. The two
  // long rows sit on either side of kMaxRanges, with 16 and 17 ranges.
  const Case cases[] = {
      {"bytes=0-9", 100, O::kRanges, {{0, 10}}},
      {"bytes=90-", 100, O::kRanges, {{90, 10}}},
      {"bytes=-10", 100, O::kRanges, {{90, 10}}},
      {"bytes=-500", 100, O::kRanges, {{0, 100}}},
      {"bytes=95-200", 100, O::kRanges, {{95, 5}}},
      {"BYTES=0-0", 100, O::kRanges, {{0, 1}}},
      {"bytes= 0-1 , 5-6", 100, O::kRanges, {{0, 2}, {5, 2}}},
      {"bytes=0-1,200-300", 100, O::kRanges, {{0, 2}}},  // the unsatisfiable one is dropped
      {"bytes=100-", 100, O::kUnsatisfiable, {}},
      {"bytes=-0", 100, O::kUnsatisfiable, {}},
      {"bytes=0-", 0, O::kUnsatisfiable, {}},
      {"bytes=200-300,400-", 100, O::kUnsatisfiable, {}},
      // Not understood: the whole representation.
      {"", 100, O::kWhole, {}},
      {"items=0-1", 100, O::kWhole, {}},
      {"bytes=", 100, O::kWhole, {}},
      {"bytes=5-1", 100, O::kWhole, {}},
      {"bytes=a-b", 100, O::kWhole, {}},
      {"bytes=1", 100, O::kWhole, {}},
      {"bytes=+1-2", 100, O::kWhole, {}},
      {"bytes=--1", 100, O::kWhole, {}},
      {"bytes=99999999999999999999-", 100, O::kWhole, {}},
      // More bytes than the whole (overlaps), or too many ranges.
      {"bytes=0-99,0-99", 100, O::kWhole, {}},
      {"bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15", 100,
       O::kRanges, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1},
                    {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}}},
      {"bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15,16-16",
       100, O::kWhole, {}},
  };
  for (const Case& c : cases) {
    RangeResult r = ParseRange(c.field, c.size);
    EXPECT_EQ(r.Outcome, c.outcome) << c.field;
    std::vector<std::pair<int64_t, int64_t>> got;
    // ByteRange has no comparison operator, so the ranges are turned into pairs before they are
    // compared.
    for (const ByteRange& b : r.Ranges) got.emplace_back(b.Start, b.Length);
    if (c.outcome == O::kRanges) {
      EXPECT_EQ(got, c.ranges) << c.field;
    }
  }
  // The last byte is inclusive: 90 + 10 - 1 = 99.
  EXPECT_EQ((ByteRange{90, 10}).ContentRange(100), "bytes 90-99/100");
}

TEST(Paths, CleaningAndDecoding) {
  // Extra ".." elements stop at the root, and "..." is an ordinary name that must survive.
  const std::pair<std::string, std::string> clean[] = {
      {"", "/"},          {"/", "/"},          {"/a/b", "/a/b"},   {"/a/b/", "/a/b"},
      {"a/./b", "/a/b"},  {"/a/../b", "/b"},   {"/../../x", "/x"}, {"//a//b//", "/a/b"},
      {"/a/b/..", "/a"},  {"/..", "/"},        {"/.../x", "/.../x"},
  };
  for (const auto& [in, want] : clean) EXPECT_EQ(CleanRootedPath(in), want) << in;

  // Decoding can produce ".." from escapes and leaves it in place, so dot elements must be cleaned
  // after decoding, not before.
  EXPECT_EQ(*DecodePath("/a%20b/%2e%2E/c"), "/a b/../c");
  EXPECT_EQ(*DecodePath("/%C3%A9"), "/\xC3\xA9");
  // A NUL is refused both as "%00" and as a raw byte. The length of 4 keeps the raw one in the
  // view.
  for (std::string_view bad : std::initializer_list<std::string_view>{"/a%2Fb", "/a%2fb", "/%00", "/%", "/%4", "/%zz",
                               std::string_view("/a\0b", 4)}) {
    EXPECT_FALSE(DecodePath(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace kivo::http
