// The pure steps of windows and pages: colours, origins and trust, URL
// resolution, saved page states, download names, script wrappers and
// document messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kivo/base/json.h"
#include "kivo/base/quote.h"
#include "kivo/window/page_internal.h"

namespace kivo {
namespace {

// Alpha is printed even when it is ff, unlike colorHex, so a comparison covers the four channels.
// {255, 0, 0, 128} gives "ff000080", eight digits that fit the buffer with their NUL.
std::string hex(const Color& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.R, c.G, c.B, c.A);
  return buf;
}

TEST(ParseColor, Table) {
  struct Case {
    const char* text;
    const char* want;  // rrggbbaa, or nullptr for the invalid-colour error
  };
  // Fractions round to the nearest byte: alpha 0.5 is 127.5, so 128 or 80 in hex, and a channel of
  // 12.5 becomes 13 or 0d. Channels out of range clamp instead of failing, so 300 gives ff and -4
  // gives 00. Number forms that a C parser would take, such as inf, nan and 0x10, are errors.
  const Case cases[] = {
      {"#abc", "aabbccff"},
      {"#abcd", "aabbccdd"},
      {"  #AbCdEf ", "abcdefff"},
      {"#11223344", "11223344"},
      {"transparent", "00000000"},
      {"rgb(255, 0, 0, 0.5)", "ff000080"},
      {"rgba(255,0,0,.5)", "ff000080"},
      {"rgb(0 0 0 / 50%)", "00000080"},
      {"rgb(100%, 50%, 0%)", "ff8000ff"},  // 127.5 rounds away from zero
      {"rgb(300, -4, 12.5)", "ff000dff"},
      {"rgb(1,2,3,4)", "010203ff"},  // alpha 4·255 clamps
      {"hsl(0,0%,0%)", nullptr},
      {"#0xabc", nullptr},
      {"0xaabbcc", nullptr},
      {"#ab", nullptr},
      {"#abcde", nullptr},
      {"#ggg", nullptr},
      {"rgb 1 2 3", nullptr},
      {"rgb(1,2,3", nullptr},
      {"rgb(1,2)", nullptr},
      {"rgb(1,2,3,4,5)", nullptr},
      {"rgb(inf,0,0)", nullptr},
      {"rgb(nan,0,0)", nullptr},
      {"rgb(0x10,0,0)", nullptr},
      {"rgb(1,2,3) x", nullptr},
      {"rgbx(1,2,3)", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    Result<Color> r = parseColor(c.text);
    if (c.want == nullptr) {
      // The streamed text is evaluated only when the expectation fails, which is when r holds a
      // colour, so *r is not read from an error.
      EXPECT_FALSE(r.ok()) << c.text << " gave " << hex(*r);
    } else {
      // ASSERT leaves the test at the first bad row, which keeps the next line from reading a
      // colour that is not there.
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text();
      EXPECT_EQ(hex(*r), c.want) << c.text;
    }
  }
}

TEST(ParseColor, ErrorQuotesTheTrimmedLowerCasedText) {
  EXPECT_EQ(parseColor("hsl(0,0%,0%)").error().text(), "kivo: invalid color \"hsl(0,0%,0%)\"");
  EXPECT_EQ(parseColor("  Blue ").error().text(), "kivo: invalid color \"blue\"");
}

TEST(ParseBackground, LightDarkPairsAndErrors) {
  // The dark side holds a comma-free rgb() with a slash before its alpha; 50% of 255 is 127.5,
  // which rounds to 80 in hex.
  Result<colorPair> p = parseBackground("light-dark(#fff, rgb(0 0 0 / 50%))");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(hex(p->light), "ffffffff");
  EXPECT_EQ(hex(p->dark), "00000080");

  // The comma inside rgb() is skipped until both sides parse.
  Result<colorPair> q = parseBackground("LIGHT-DARK(rgb(1,2,3), #000)");
  ASSERT_TRUE(q.ok());
  // A split at the first comma would leave "rgb(1" and at the second "rgb(1,2", neither of them a
  // colour. The third comma gives rgb(1,2,3) and #000.
  EXPECT_EQ(hex(q->light), "010203ff");
  EXPECT_EQ(hex(q->dark), "000000ff");

  // A plain colour outside light-dark() fills both sides, so callers can read the pair without
  // asking which form was given.
  Result<colorPair> one = parseBackground("#123");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->light, one->dark);

  // A failed pair quotes the text as given.
  EXPECT_EQ(parseBackground("Light-Dark(#fff)").error().text(),
            "kivo: invalid color \"Light-Dark(#fff)\"");
  // A missing closing bracket is an error even when both colours are there, as in the next line.
  EXPECT_FALSE(parseBackground("light-dark(").ok());
  EXPECT_FALSE(parseBackground("light-dark(#fff, #000").ok());
}

TEST(ColorHex, AlphaOnlyWhenNotOpaque) {
  // An alpha of 255 is left out, giving six digits; 128 is written as a fourth pair, 80.
  EXPECT_EQ(colorHex({0x12, 0xab, 0x00, 255}), "#12ab00");
  EXPECT_EQ(colorHex({0x12, 0xab, 0x00, 128}), "#12ab0080");
}

TEST(PageOrigin, ParsedNotPatternMatched) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // User info before the @ is dropped, so the host that counts is the one after it. A port
  // disappears only when it is the default of its own scheme: 443 goes from https, but 80 stays
  // there. A blob: prefix is unwrapped once, and text with no usable origin gives an empty string.
  const Case cases[] = {
      {"https://App.Example.com/path?q#f", "https://app.example.com"},
      {"https://a@evil.test/", "https://evil.test"},
      {"https://good.test:pw@evil.test/", "https://evil.test"},
      {"https://x:443/", "https://x"},
      {"http://x:80", "http://x"},
      {"http://x:8080/a", "http://x:8080"},
      {"https://x:80/", "https://x:80"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"blob:https://app.test/5b1e-44", "https://app.test"},
      {"blob:blob:https://app.test/x", ""},
      {"blob:nonsense", ""},
      {"kivo://localhost/index.html", "kivo://localhost"},
      {"index.html", ""},
      {"http://exa mple/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pageOrigin(c.url), c.origin) << c.url;
}

TEST(Trust, Table) {
  trustRules none;
  trustRules listed;
  listed.trustedOrigins = {"https://App.test/", "http://local.test:8080"};
  trustRules all;
  all.trustedOrigins = {"*"};
  // The untrusted flag wins over the other rules: with it set, neither the "*" entry nor the
  // built-in kivo: scheme gives trust.
  trustRules untrusted;
  untrusted.untrusted = true;
  untrusted.trustedOrigins = {"*"};
  // An entry must be a bare origin. One with a path or user info matches nothing, not even the
  // very URL it spells out.
  trustRules withPath;
  withPath.trustedOrigins = {"https://app.test/admin", "https://u@app.test"};
  // A scheme the application serves is trusted for whatever host it names, and its case does not
  // matter.
  trustRules served;
  served.servedSchemes = {"vantoro"};
  // Development mode alone trusts loopback hosts; devOrigin is left unset here. The host must
  // match whole, so localhost.evil.test fails.
  trustRules dev;
  dev.devMode = true;

  // The rules are held by pointer, so the objects above must outlive the table, as locals of the
  // same test do.
  struct Case {
    const trustRules* rules;
    const char* url;
    bool trusted;
  };
  const Case cases[] = {
      {&none, "about:blank", true},
      {&none, "FILE:///tmp/a.html", true},
      {&none, "kivo://localhost/", true},
      {&none, "https://app.test/", false},
      {&none, "not a url", false},
      {&none, "", false},
      {&listed, "https://app.test/page", true},
      {&listed, "HTTPS://APP.TEST:443/x", true},
      {&listed, "https://app.test.evil/", false},
      {&listed, "https://app.test@evil.test/", false},
      {&listed, "http://app.test/", false},
      {&listed, "http://local.test:8080/", true},
      {&listed, "http://local.test/", false},
      {&listed, "blob:https://app.test/1234", true},
      {&listed, "blob:https://evil.test/1234", false},
      {&all, "https://anything.test/", true},
      {&untrusted, "kivo://localhost/", false},
      {&untrusted, "https://anything.test/", false},
      {&withPath, "https://app.test/admin", false},
      {&served, "VANTORO://x/", true},
      {&none, "http://localhost:3000/", false},
      {&dev, "http://localhost:3000/", true},
      {&dev, "https://127.0.0.1/", true},
      {&dev, "http://localhost.evil.test/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTrustedURL(*c.rules, c.url), c.trusted) << c.url;
}

TEST(ResolveURL, RelativeAgainstThePrivateSchemeAbsoluteUnchanged) {
  const std::string base = "kivo://localhost/";
  EXPECT_EQ(*resolveURL("index.html", base), "kivo://localhost/index.html");
  // Dot segments are folded before the result is built: /a/../b.html becomes /b.html, and the
  // query is kept.
  EXPECT_EQ(*resolveURL("/a/../b.html?x=1", base), "kivo://localhost/b.html?x=1");
  EXPECT_EQ(*resolveURL("about:blank", base), "about:blank");
  // A space is refused, not escaped, and this holds for absolute URLs too although they are
  // otherwise returned unchanged.
  EXPECT_FALSE(resolveURL("https://x.test/a b", base).ok());
  Result<std::string> bad = resolveURL("http://exa mple/", base);
  // The error quotes the text as it was passed in, without the base.
  EXPECT_EQ(bad.error().text(), "kivo: invalid URL \"http://exa mple/\"");
  // The text would be a relative path, but %zz is not a valid percent escape.
  EXPECT_FALSE(resolveURL("%zz", base).ok());
}

TEST(SameDocument, FragmentsAndOneTrailingSlash) {
  EXPECT_TRUE(sameDocument("https://a.test/x/", "https://a.test/x#top"));
  // An empty URL counts as about:blank, the page a view shows before it has loaded anything.
  EXPECT_TRUE(sameDocument("", "about:blank"));
  // Only one slash is dropped: x// becomes x/, which still differs from x.
  EXPECT_FALSE(sameDocument("https://a.test/x//", "https://a.test/x"));
  EXPECT_FALSE(sameDocument("https://a.test/x", "https://a.test/y"));
}

TEST(SessionState, BytesRoundTripAndStrictDecoding) {
  // The layout is twelve bytes of magic (0 to 11), the version at 12, the platform with its NUL at
  // 13 to 16, and the URL with its NUL at 17 to 25. The state runs from 26 to the end with no
  // terminator, which is why it may hold zero bytes itself.
  std::vector<uint8_t> want = {'k', 'i', 'v', 'o', '-', 's', 'e',  's', 's', 'i',
                               'o', 'n', 1,   'i', 'o', 's', 0,    'h', 't', 't',
                               'p', ':', '/', '/', 'x', 0,   0xde, 0,   0xad};
  std::vector<uint8_t> got = encodeSessionState({"ios", "http://x", {0xde, 0, 0xad}});
  EXPECT_EQ(got, want);

  auto s = decodeSessionState(want);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->platform, "ios");
  EXPECT_EQ(s->url, "http://x");
  EXPECT_EQ(s->state, (std::vector<uint8_t>{0xde, 0, 0xad}));

  // Every truncation short of the URL's terminator is refused.
  for (size_t n = 0; n < 26; n++) {
    std::vector<uint8_t> cut(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(decodeSessionState(cut).has_value()) << n;
  }
  // 26 bytes, up to and including the URL's NUL, is the shortest valid form; the empty state after
  // it is accepted.
  auto bare = decodeSessionState(std::vector<uint8_t>(want.begin(), want.begin() + 26));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->state.empty());

  std::vector<uint8_t> version2 = want;
  // Index 12 is the version byte. Another version is refused, so a change of layout that raises it
  // is not misread as this one.
  version2[12] = 2;
  EXPECT_FALSE(decodeSessionState(version2).has_value());
  std::vector<uint8_t> magic = want;
  magic[0] = 'K';
  EXPECT_FALSE(decodeSessionState(magic).has_value());
}

TEST(Downloads, NamesAreCleanedToTheirLastElement) {
  struct Case {
    const char* suggested;
    const char* name;
  };
  // Backslashes separate path elements as slashes do, whatever the system. A trailing slash is
  // ignored, so a/b/ gives b, and a name with nothing usable left becomes "download".
  const Case cases[] = {
      {"..\\..\\report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"a/b/", "b"},
      {"/", "download"},
      {".", "download"},
      {"", "download"},
      {"..", "download"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanDownloadName(c.suggested), c.name) << c.suggested;

  // Control characters are replaced; a NUL is never kept; names over 255
  // bytes are shortened, keeping their extension and whole characters.
  const std::string e = "\xC3\xA9";  // é, two bytes
  // These are std::string, not const char*, because two of the names hold a NUL, and the explicit
  // lengths keep the text behind it. For a long name with an extension the stem gives way: 255
  // less the four bytes of ".pdf" leaves 251.
  struct Long {
    std::string suggested, name;
  } more[] = {
      {std::string("evil.sh\0.txt", 12), "evil.sh_.txt"},
      {"a\r\nb\tc\x1b\x7f.txt", "a__b_c__.txt"},
      {std::string("\0", 1), "_"},
      {std::string(300, 'x') + ".pdf", std::string(251, 'x') + ".pdf"},
      {std::string(300, 'x'), std::string(255, 'x')},
      {"." + std::string(300, 'x'), "." + std::string(254, 'x')},
      // An extension too long to be one is shortened with the rest.
      {"a." + std::string(300, 'x'), "a." + std::string(253, 'x')},
      {"x" +
           [&] {
             // The input is 1 + 400 + 4 = 405 bytes, well over the limit.
             std::string s;
             for (int i = 0; i < 200; i++) s += e;
             return s;
           }() +
           ".txt",
       "x" +
           [&] {
             // Of the 255 bytes ".txt" takes four and "x" one, which leaves 250, or 125 characters
             // of two bytes.
             std::string s;
             for (int i = 0; i < 125; i++) s += e;
             return s;
           }() +
           ".txt"},
  };
  for (const auto& c : more) {
    // The trace shows the first 40 bytes, enough to tell the rows apart without printing 300-byte
    // names.
    SCOPED_TRACE(Quote(c.suggested.substr(0, 40)));
    std::string got = cleanDownloadName(c.suggested);
    EXPECT_EQ(got, c.name);
    EXPECT_LE(got.size(), 255u);
    EXPECT_EQ(got.find('\0'), std::string::npos);
  }
}

class DownloadFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate folders.
    // The folder is cleared first in case an earlier run left one of the same name.
    dir = std::filesystem::temp_directory_path() /
          ("kivo-dl-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The known content lets a test prove later that an existing file was not overwritten.
  void touch(const std::string& name) { std::ofstream(dir / name) << "taken"; }

  std::filesystem::path dir;
};

TEST_F(DownloadFolder, UniqueNamesAreCreatedExclusively) {
  touch("report.pdf");
  touch("report (2).pdf");
  // The plain name and number 2 are taken, so the first free number is 3. The result is the full
  // path, not just the name.
  Result<std::string> p = createUniqueFile(dir.string(), cleanDownloadName("..\\..\\report.pdf"));
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(*p, (dir / "report (3).pdf").string());
  // The name is taken at once, so a second download cannot be handed it.
  Result<std::string> q = createUniqueFile(dir.string(), "report.pdf");
  EXPECT_EQ(*q, (dir / "report (4).pdf").string());
  // The existing files are untouched.
  std::ifstream in(dir / "report.pdf");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "taken");

  touch("notes");
  // Without an extension the number goes at the end.
  EXPECT_EQ(*createUniqueFile(dir.string(), "notes"), (dir / "notes (2)").string());
  touch("a.tar.gz");
  // Only the last extension counts, so the number lands between "a.tar" and ".gz".
  EXPECT_EQ(*createUniqueFile(dir.string(), "a.tar.gz"), (dir / "a.tar (2).gz").string());
}

TEST_F(DownloadFolder, RepeatsOfHostileNamesAreCreatedQuickly) {
  // The name the system sees is the one reported, for every repeat.
  const std::string nul = cleanDownloadName(std::string("evil.sh\0.txt", 12));
  // Numbering starts at 2, since the first file keeps the plain name.
  for (const char* want : {"evil.sh_.txt", "evil.sh_ (2).txt", "evil.sh_ (3).txt"}) {
    Result<std::string> p = createUniqueFile(dir.string(), nul);
    ASSERT_TRUE(p.ok()) << p.error().text();
    EXPECT_EQ(*p, (dir / want).string());
    EXPECT_TRUE(std::filesystem::exists(*p));
  }
  // A name of the longest length still has room for its number.
  const std::string longName = cleanDownloadName(std::string(400, 'n') + ".bin");
  ASSERT_EQ(longName.size(), 255u);
  for (int i = 1; i <= 3; i++) {
    Result<std::string> p = createUniqueFile(dir.string(), longName);
    ASSERT_TRUE(p.ok()) << p.error().text();
    std::string file = std::filesystem::path(*p).filename().string();
    EXPECT_LE(file.size(), 255u);
    // The name is already 255 bytes long, so the four bytes of " (2)" must come out of the run of
    // n, while ".bin" stays whole.
    EXPECT_TRUE(file.ends_with(i == 1 ? "n.bin" : " (" + std::to_string(i) + ").bin")) << file;
  }
  // Past the numbered names, random ones; the numbers are not tried for ever.
  touch("busy.txt");
  // With the plain file this takes the first hundred names, the plain one and the numbers 2 to
  // 100.
  for (int n = 2; n <= 100; n++) touch("busy (" + std::to_string(n) + ").txt");
  Result<std::string> r = createUniqueFile(dir.string(), "busy.txt");
  ASSERT_TRUE(r.ok()) << r.error().text();
  std::string file = std::filesystem::path(*r).filename().string();
  // The random part cannot be known in advance, so the test checks its length, eight characters,
  // and the text around it.
  EXPECT_EQ(file.size(), std::string("busy (12345678).txt").size()) << file;
  EXPECT_TRUE(file.starts_with("busy (") && file.ends_with(").txt")) << file;
}

TEST_F(DownloadFolder, MissingFolderIsAnError) {
  // createUniqueFile does not make the folder itself; DownloadStarted creates it before calling.
  EXPECT_FALSE(createUniqueFile((dir / "absent").string(), "x").ok());
}

TEST(EvalWrappers, ExactTexts) {
  // Trailing semicolons and white space are cut because await(1 + 1;) would not parse. The newline
  // after the expression ends a possible // comment, which would otherwise swallow the closing
  // brackets.
  EXPECT_EQ(evalExpressionWrapper("1 + 1; \t\n;"),
            "try{return JSON.stringify({ok:true,v:await(\n1 + 1\n)})}catch(e){return "
            "JSON.stringify({ok:false,e:String(e&&e.message||e)})}");
  // Statements run inside an async arrow function, so return and await are legal in them. The text
  // is not trimmed: its own last newline and the wrapper's give the two in a row.
  EXPECT_EQ(
      evalStatementWrapper("let a = 1;\nreturn a;\n"),
      "try{return JSON.stringify({ok:true,v:await(async()=>{\nlet a = 1;\nreturn a;\n\n})()})}"
      "catch(e){return JSON.stringify({ok:false,e:String(e&&e.message||e)})}");
  // The false in second place is the backward flag. The text goes in as a quoted string with its
  // quotes escaped, so it cannot end the argument early.
  EXPECT_EQ(
      findScript("a \"b\"", {true, false, true}),
      "window.__kivo.find(\"a \\\"b\\\"\", {\"backward\":false,\"matchCase\":true,\"next\":true})");
}

TEST(EvalResult, Decoding) {
  EXPECT_EQ(*decodeEvalResult(R"({"ok":true,"v":{"a":[1,2]}})"), R"({"a":[1,2]})");
  // JSON.stringify leaves out a key whose value is undefined, so a script without a result sends
  // no v, and that reads as an empty string.
  EXPECT_EQ(*decodeEvalResult(R"({"ok":true})"), "");
  Result<std::string> thrown = decodeEvalResult(R"({"ok":false,"e":"x"})");
  EXPECT_EQ(thrown.error().text(), "kivo: javascript error: x");
  // ok must be a boolean and e a string; text of another shape is reported as an unexpected
  // result, apart from errors the script threw.
  for (const char* bad : {"", "[]", "{\"ok\":1}", "{\"v\":2}", "{\"ok\":false,\"e\":3}", "nope"}) {
    Result<std::string> r = decodeEvalResult(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(r.error().text().starts_with("kivo: unexpected eval result ")) << r.error().text();
    EXPECT_FALSE(r.error().Unwrap().ok()) << bad;
  }
}

TEST(DocMessage, KnownKeysMustHaveTheirTypes) {
  // The unknown key zz is skipped whatever its type, while an integer such as -2 is accepted where
  // a double is wanted.
  auto m = decodeDocMessage(R"({"t":"drop","x":1.5,"y":-2,"e":true,"id":7,"v":"#fff","zz":[1]})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->t, "drop");
  EXPECT_EQ(m->x, 1.5);
  EXPECT_EQ(m->y, -2);
  EXPECT_TRUE(m->e);
  EXPECT_EQ(m->id, 7);
  EXPECT_EQ(m->v, "#fff");
  // The outer object is one level and the arrays add kJSONMaxDepth more, one past the limit.
  std::string tooDeep = R"({"zz":)" + std::string(kJSONMaxDepth, '[') +
                        std::string(kJSONMaxDepth, ']') + "}";
  for (const char* bad : {"", "[]", "\"t\"", R"({"t":1})", R"({"x":"1"})", R"({"e":1})",
                          R"({"id":1.5})", R"({"n":18446744073709551615})",
                          // The core's JSON rules: repeated keys (known or not, at any
                          // depth), nesting past the limit, numbers past a double.
                          R"({"t":"a","t":"b"})", R"({"zz":{"a":1,"a":2}})", tooDeep.c_str(),
                          R"({"zz":1e400})",
                          // Integers only as integer literals within int64_t.
                          R"({"id":1.0})", R"({"id":1e2})", R"({"c":-0.0})",
                          R"({"n":-9223372036854775809})",
                          // Text that is not UTF-8, and lone surrogates, are refused
                          // rather than read as U+FFFD.
                          "{\"t\":\"\xff\"}", "{\"zz\xff\":1}", R"({"s":"\ud800"})",
                          R"({"lt":"a\udc00"})"}) {
    // One bad value refuses the whole message; no fields are returned from the part that was well
    // formed.
    EXPECT_FALSE(decodeDocMessage(bad).has_value()) << bad;
  }
  // A key set to null counts as absent; a number past int64_t reads into a
  // double as its value.
  m = decodeDocMessage(
      R"({"t":null,"x":18446744073709551615,"id":null,"e":null,"c":-9223372036854775808})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->t, "");
  // 2^64 - 1 has no exact double, so both sides round to 2^64 and compare equal.
  EXPECT_EQ(m->x, 18446744073709551615.0);
  EXPECT_EQ(m->id, 0);
  EXPECT_FALSE(m->e);
  // The lowest int64_t is accepted, while the value one below it is refused in the list above.
  EXPECT_EQ(m->c, INT64_MIN);
  // One array fewer than in tooDeep brings the depth, object included, exactly to the limit.
  std::string deepest = R"({"zz":)" + std::string(kJSONMaxDepth - 1, '[') +
                        std::string(kJSONMaxDepth - 1, ']') + R"(,"t":"ok"})";
  // value_or turns a refusal into an empty t, so a failure shows as a mismatch instead of reading
  // an empty optional. It also shows that t is read after a skipped key.
  EXPECT_EQ(decodeDocMessage(deepest).value_or(docMessage{}).t, "ok");
}

TEST(Secret, TwentySixBase32Characters) {
  std::string a = newSecret(), b = newSecret();
  // Each base32 character carries five bits, so 26 of them have room for 130.
  EXPECT_EQ(a.size(), 26u);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kivo
