/*
 * Checks the hash against known digests, the path rules against a table, and both kinds of tree
 * through the same file system interface. Trees are built from file paths alone, then opened,
 * listed and narrowed to a sub-tree. Refused names are checked by error identity or by their
 * absence from listings.
 */
#include "kivo/base/fs.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

std::string text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST(SHA256, KnownVectors) {
  auto hex = [](std::string_view s) {
    return SHA256Hex({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  };
  // Empty input has no bytes to copy and hashes a single block of padding.
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the padding needs a second block.
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 1000000 is 15625 blocks of 64 with nothing left over, so the last block is padding alone.
  EXPECT_EQ(hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ValidPath, Table) {
  // "..a" and "a.." are ordinary names; only an element that is exactly "." or ".." is refused.
  for (std::string_view ok : {".", "a", "a/b", "a/b.c", "..a", "a..", "a b"}) {
    EXPECT_TRUE(ValidPath(ok)) << ok;
  }
  for (std::string_view bad : {"", "/", "/a", "a/", "a//b", "./a", "a/.", "..", "a/../b"}) {
    EXPECT_FALSE(ValidPath(bad)) << bad;
  }
}

TEST(MemoryFS, FilesDirectoriesAndSubTrees) {
  // No directory is listed; "site" and "site/assets" exist because the file paths imply them.
  FSPtr fs = MemoryFS({{"site/index.html", "<html>"},
                       {"site/assets/app.js", "1;"},
                       {"site/assets/app.css", "b{}"},
                       {"top.txt", "t"}});
  auto f = fs->Open("site/assets/app.js");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(text((*f)->Contents()), "1;");
  FileInfo info = (*f)->Stat();
  EXPECT_EQ(info.Name, "app.js");
  EXPECT_EQ(info.Size, 2);
  EXPECT_FALSE(info.IsDir);
  EXPECT_EQ(info.Hash, SHA256Hex((*f)->Contents()));

  auto root = fs->Open(".");
  ASSERT_TRUE(root.ok());
  ASSERT_TRUE((*root)->Stat().IsDir);
  std::vector<std::string> names;
  for (const FileInfo& e : (*root)->ReadDir()) names.push_back(e.Name + (e.IsDir ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"site/", "top.txt"}));

  auto missing = fs->Open("site/nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(ErrNotExist));
  // The path would lead to an existing file if resolved, but ".." is refused, not resolved.
  auto invalid = fs->Open("site/../top.txt");
  ASSERT_FALSE(invalid.ok());
  EXPECT_TRUE(invalid.error().Is(ErrInvalid));

  Result<FSPtr> sub = Sub(fs, "site");
  ASSERT_TRUE(sub.ok());
  EXPECT_TRUE((*sub)->Open("index.html").ok());
  EXPECT_TRUE((*sub)->Open("assets").ok());
  // A sub-tree has no way out of itself.
  EXPECT_FALSE((*sub)->Open("../top.txt").ok());
  // top.txt exists in the parent, yet inside the sub-tree the name means "site/top.txt".
  EXPECT_FALSE((*sub)->Open("top.txt").ok());
  // Three ways to fail: a file in place of a directory, a missing name, and a rooted path.
  EXPECT_FALSE(Sub(fs, "top.txt").ok());
  EXPECT_FALSE(Sub(fs, "nope").ok());
  EXPECT_FALSE(Sub(fs, "/site").ok());
}

TEST(EmbeddedFS, ATableOfStaticBytes) {
  static const uint8_t a[] = {'h', 'i'};
  static const EmbeddedFile table[] = {
      {"d/a.txt", a, 2, "hash-a"},
      {"d/a.txt/x", a, 2, "shadowed"},  // a file cannot also be a folder: skipped
      {"../escape", a, 2, "bad"},       // not a valid name: skipped
  };
  FSPtr fs = EmbeddedFS(table);
  auto f = fs->Open("d/a.txt");
  ASSERT_TRUE(f.ok());
  // The table's hash is passed on as given; it is not recomputed from the bytes.
  EXPECT_EQ((*f)->Stat().Hash, "hash-a");
  EXPECT_EQ(text((*f)->Contents()), "hi");
  EXPECT_FALSE(fs->Open("d/a.txt/x").ok());
  auto d = fs->Open("d");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ((*d)->ReadDir().size(), 1u);
  // Only "d" is listed, so the skipped entries left nothing behind in the root.
  EXPECT_EQ((*fs->Open("."))->ReadDir().size(), 1u);
}

}  // namespace
}  // namespace kivo
