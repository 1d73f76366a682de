/*
 * Exercises the transfer types through their public calls, mostly by building small Data values by
 * hand and reading them back. Counters captured by the providers show how often each one ran,
 * which is how the tests tell a cached result from a second run. Errors are compared by identity
 * or with Is, and by text where the wording is part of the contract. The death tests at the end
 * cover input that stops the process.
 */
#include "kivo/transfer/transfer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo::transfer {
namespace {

Buffer B(std::string_view s) { return Buffer(s.begin(), s.end()); }
std::string S(const Buffer& b) { return std::string(b.begin(), b.end()); }

Item textItem(std::string_view s) { return Item({Bytes(TextPlain, B(s))}); }

TEST(Transfer, ReadJoinsTextAndListsAndTakesOtherFormatsFromTheFirstItem) {
  // No format is in all three items. The middle one has no text, and the wanted "one\ntwo" shows
  // that it adds no empty line to the join.
  Data d({
      Item({Bytes(TextPlain, B("one")), Bytes(ImagePNG, B("png1")), Bytes(URIList, B("a:x"))}),
      Item({Bytes(ImagePNG, B("png2")), Bytes(FileList, B("file:///f"))}),
      Item({Bytes(TextPlain, B("two")), Bytes(URIList, B("b:y")), Bytes(FileList, B("file:///g"))}),
  });
  struct {
    Format f;
    std::string want;
  } cases[] = {{TextPlain, "one\ntwo"},
               {ImagePNG, "png1"},
               {URIList, "a:x\r\nb:y"},
               {FileList, "file:///f\r\nfile:///g"}};
  for (const auto& c : cases) {
    auto r = d.Read(c.f);
    ASSERT_TRUE(r.ok()) << c.f;
    EXPECT_EQ(S(*r), c.want) << c.f;
  }
  EXPECT_TRUE(d.Read("text/html").error().Is(ErrFormat));
  EXPECT_EQ(d.Read("text/html").error().text(), "transfer: representation unavailable");
  // Order of first appearance across items: text, image and links come from the first item, and
  // the file list is first met in the second.
  EXPECT_EQ(d.Formats(), (std::vector<Format>{TextPlain, ImagePNG, URIList, FileList}));
}

TEST(Transfer, PreferredAndAllowed) {
  Data d({textItem("x")});
  EXPECT_EQ(d.Preferred({"image/png", TextPlain}), TextPlain);
  EXPECT_EQ(d.Preferred({"image/png", "text/html"}), std::nullopt);
  Offer o{{URIList, ImagePNG}, OpCopy, OpCopy};
  // The offer lists URIList first, yet ImagePNG wins: the order of the argument decides, not the
  // order of the offer.
  EXPECT_EQ(o.Preferred({TextPlain, ImagePNG, URIList}), ImagePNG);
  EXPECT_EQ(o.Preferred({TextPlain}), std::nullopt);
  EXPECT_EQ(Allowed(0), OpCopy);
  EXPECT_EQ(Allowed(OpCopy | OpMove), OpCopy | OpMove);
  // OpMove | 4 is 6; only the copy and move bits are kept, which leaves 2.
  EXPECT_EQ(Allowed(OpMove | 4), OpMove);
}

TEST(Transfer, BytesAreCopiedInAndOut) {
  Buffer src = B("abc");
  Data d({Item({Bytes(TextPlain, src)})});
  // Changing the source after the build, and the result after a read, must both leave the stored
  // bytes alone.
  src[0] = 'X';
  auto r = d.Read(TextPlain);
  ASSERT_TRUE(r.ok());
  r->at(0) = 'Y';
  EXPECT_EQ(S(*d.Read(TextPlain)), "abc");
  // Empty bytes are still a present representation: the read succeeds with nothing in it instead
  // of giving ErrFormat.
  EXPECT_TRUE(Data({Item({Bytes(TextPlain, {})})}).Read(TextPlain)->empty());
}

TEST(Transfer, ProviderRunsOnceAndItsErrorIsCached) {
  int runs = 0;
  Error fail = Error::New("no bytes today");
  Data d({Item({Lazy(TextPlain,
                     [&]() -> kivo::Result<Buffer> {
                       ++runs;
                       // Returns bytes and an error together, to show that the error wins and the
                       // bytes are not handed on.
                       return kivo::Result<Buffer>(B("partial"), fail);
                     }),
                Lazy(ImagePNG, [&]() -> kivo::Result<Buffer> {
                  ++runs;
                  return B("img");
                })})});
  for (int i = 0; i < 2; ++i) {
    auto r = d.Read(TextPlain);
    EXPECT_EQ(r.error(), fail);
    EXPECT_TRUE(r->empty());  // bytes returned beside an error are dropped
    EXPECT_EQ(S(*d.Read(ImagePNG)), "img");
  }
  // Four reads but two runs, one for each provider: a failed run is remembered just as a good one
  // is.
  EXPECT_EQ(runs, 2);
}

TEST(Transfer, ThrowingProviderGivesThePanicErrorOnEveryRead) {
  int runs = 0;
  Data d({Item({Lazy(TextPlain, [&]() -> kivo::Result<Buffer> {
    ++runs;
    throw std::runtime_error("boom");
  })})});
  for (int i = 0; i < 2; ++i) {
    auto r = d.Read(TextPlain);
    EXPECT_TRUE(r.error().Is(ErrProviderPanic));
    EXPECT_EQ(r.error().text(), "transfer: provider panicked: boom");
  }
  EXPECT_EQ(runs, 1);
  // An int carries no what() text, so the message falls back to a fixed wording.
  Data odd({Item({Lazy(TextPlain, []() -> kivo::Result<Buffer> { throw 42; })})});
  EXPECT_EQ(odd.Read(TextPlain).error().text(), "transfer: provider panicked: unknown exception");
}

TEST(Transfer, ProviderReadingItsOwnDataFailsInsteadOfHanging) {
  // The provider captures this pointer by reference because the data does not exist yet when the
  // lambda is made; it is set before the first read.
  std::shared_ptr<Data> d;
  d = std::make_shared<Data>(std::vector<Item>{Item({Lazy(TextPlain, [&]() {
    // This read happens on the task that is already producing the same bytes, so waiting for them
    // would never end. It fails at once, and the outer read still completes with the provider's
    // own result.
    auto inner = d->Read(TextPlain);
    EXPECT_TRUE(inner.error().Is(ErrProviderReentrant));
    return kivo::Result<Buffer>(B("outer"));
  })})});
  EXPECT_EQ(S(*d->Read(TextPlain)), "outer");
}

TEST(Transfer, SnapshotCopiesSettledValuesAndNeverRunsAProviderTwice) {
  int runs = 0;
  auto provider = [&]() -> kivo::Result<Buffer> {
    ++runs;
    return B("lazy");
  };
  Data read({Item({Lazy(TextPlain, provider), Bytes(ImagePNG, B("eager"))})});
  // Settles the lazy value first, so that the snapshot below takes the copying path and not the
  // sharing one.
  ASSERT_TRUE(read.Read(TextPlain).ok());
  Data snap = read.Snapshot();
  EXPECT_EQ(S(*snap.Read(TextPlain)), "lazy");
  EXPECT_EQ(S(*snap.Read(ImagePNG)), "eager");
  EXPECT_EQ(runs, 1);

  // The same function in a new Lazy makes a new value with its own single run, so the counter may
  // go from 1 to 2 but no further.
  Data unread({Item({Lazy(TextPlain, provider)})});
  Data snap2 = unread.Snapshot();
  EXPECT_EQ(S(*snap2.Read(TextPlain)), "lazy");
  EXPECT_EQ(S(*unread.Read(TextPlain)), "lazy");
  EXPECT_EQ(runs, 2);  // one run for the original and its snapshot together
}

TEST(Transfer, MaterializeKeepsRequestedFormatsAsEagerCopies) {
  int runs = 0;
  Data d({Item({Bytes(ImagePNG, B("p")), Lazy(TextPlain,
                                              [&]() -> kivo::Result<Buffer> {
                                                ++runs;
                                                return B("t");
                                              })}),
          Item({Bytes("text/html", B("<b>"))})});
  auto m = d.Materialize({TextPlain, ImagePNG});
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->Items().size(), 1u);  // the html-only item is dropped
  // The item's own order is kept, image before text, although the request named text first.
  EXPECT_EQ(m->Items()[0].Formats(), (std::vector<Format>{ImagePNG, TextPlain}));
  // Index 1 is the text that came from a provider; in the new data it is already settled, so the
  // read below cannot add a run.
  EXPECT_TRUE(m->Items()[0].Reps()[1].value->settled());
  EXPECT_EQ(S(*m->Read(TextPlain)), "t");
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(d.Materialize({"text/rtf"}).error().Is(ErrFormat));

  Error fail = Error::New("x");
  Data bad({Item({Lazy(TextPlain, [&]() { return kivo::Result<Buffer>(fail); })})});
  // A provider's failure is returned as it is; the format is not skipped as if it were absent.
  EXPECT_EQ(bad.Materialize({TextPlain}).error(), fail);
}

TEST(Transfer, URLsDropCommentsAndBlankLines) {
  // Mixes both line breaks, a blank line, a comment and padding around a link; the last "\n" must
  // not add an empty entry.
  Data d({Item(
      {Bytes(URIList, B("# comment\r\n\r\n  https://a.example/x  \r\nhttps://b.example/\n"))})});
  auto u = d.URLs();
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(*u, (std::vector<std::string>{"https://a.example/x", "https://b.example/"}));
  // Data without a link list is an error, which a caller can tell from a list that holds no links.
  EXPECT_TRUE(Data({textItem("x")}).URLs().error().Is(ErrFormat));
}

TEST(Transfer, FilesKeepLocalFileURLs) {
  struct {
    std::string line;
    std::string want;  // empty: dropped
  } cases[] = {
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file:///tmp/a%20b", "/tmp/a b"},
      {"FILE:///etc/hosts", "/etc/hosts"},
      {"file:/only/path", "/only/path"},
      {"file://other.example/tmp/x", ""},
      {"file:///C:/Windows", ""},  // a drive path is not absolute here
      {"file:///tmp/%00nul", ""},
      {"https://example.com/x", ""},
      {"file:relative", ""},
      {"file://localhost", ""},
      {"/tmp/plain", ""},
      {"# not a url", ""},
  };
  // Each line goes through FilePaths alone, so a dropped line shows as an empty list and cannot be
  // hidden by its neighbours.
  for (const auto& c : cases) {
    auto got = FilePaths({c.line});
    std::vector<std::string> want;
    if (!c.want.empty()) want.push_back(c.want);
    EXPECT_EQ(got, want) << c.line;
  }
  // The middle line names the host "h", which is not local, so only the first and last paths
  // remain.
  Data list({Item({Bytes(FileList, B("file:///a\r\nfile://h/b\r\nfile:///c"))})});
  EXPECT_EQ(*list.Files(), (std::vector<std::string>{"/a", "/c"}));
  // Without a file list the links serve, comments and all removed.
  Data links({Item({Bytes(URIList, B("#c\r\nfile:///d\r\nhttps://x/"))})});
  EXPECT_EQ(*links.Files(), (std::vector<std::string>{"/d"}));
  // The links are a substitute only for an absent file list. One that is present but cannot be
  // read gives its own error, even though the links here hold a usable path.
  Error fail = Error::New("gone");
  Data broken({Item({Lazy(FileList, [&]() { return kivo::Result<Buffer>(fail); }),
                     Bytes(URIList, B("file:///d"))})});
  EXPECT_EQ(broken.Files().error(), fail);
}

TEST(TransferDeathTest, BadFormatsAndDuplicatesAreFatal) {
  EXPECT_DEATH(Bytes("", {}), "transfer: invalid format");
  EXPECT_DEATH(Bytes("text/plain\n", {}), "transfer: invalid format");
  // The explicit length keeps the NUL inside the string; without it the string would end after
  // "a".
  EXPECT_DEATH(Bytes(std::string("a\0b", 3), {}), "transfer: invalid format");
  EXPECT_DEATH(Item({Bytes(TextPlain, {}), Bytes(TextPlain, {})}),
               "transfer: invalid or duplicate representation");
  // Built by hand to get a representation with no value, which the Item constructor must refuse
  // just as it refuses a repeated format.
  EXPECT_DEATH(Item({Representation{TextPlain, nullptr}}),
               "transfer: invalid or duplicate representation");
}

}  // namespace
}  // namespace kivo::transfer
