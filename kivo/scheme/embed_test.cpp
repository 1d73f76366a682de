// The folder kivo/scheme/testdata compiled into the test by kivo_embed.
#include <gtest/gtest.h>

#include <filesystem>

#include "kivo/state/appfile.h"
#include "kivo/base/http.h"
#include "kivo/embedded/kivo_test_files.h"

namespace kivo {
namespace {

// The folder on disk is the reference: each regular file below it must open under its relative
// path and agree in bytes, size and SHA-256.
TEST(Embed, EveryFileWithItsBytesSizeAndHash) {
  FSPtr files = embedded::kivo_test_files();
  const std::filesystem::path root = KIVO_TESTDATA_DIR;
  int count = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    count++;
    // generic_string writes "/" between folders on every platform, the separator the embedded
    // names use.
    std::string name = std::filesystem::relative(e.path(), root).generic_string();
    SCOPED_TRACE(name);
    Result<std::shared_ptr<const File>> f = files->Open(name);
    ASSERT_TRUE(f.ok()) << f.error().text();
    Result<std::vector<uint8_t>> want = readAppFile(e.path().string());
    ASSERT_TRUE(want.ok());
    std::span<const uint8_t> got = (*f)->Contents();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), *want);
    EXPECT_EQ((*f)->Stat().Size, static_cast<int64_t>(want->size()));
    EXPECT_EQ((*f)->Stat().Hash, SHA256Hex(*want));
  }
  // Without a lower bound, an empty folder would pass with nothing compared.
  EXPECT_GE(count, 5);

  // A sub-tree is what a product hands to SetFrontend.
  Result<FSPtr> site = Sub(files, "frontend");
  ASSERT_TRUE(site.ok());
  Result<std::shared_ptr<const File>> logo = (*site)->Open("logo.png");
  ASSERT_TRUE(logo.ok());
  EXPECT_EQ(http::DetectContentType((*logo)->Contents()), "image/png");
  Result<std::shared_ptr<const File>> empty = (*site)->Open("empty.txt");
  ASSERT_TRUE(empty.ok());
  // A file of no bytes still opens and carries a hash, the SHA-256 of empty input.
  EXPECT_EQ((*empty)->Stat().Size, 0);
  EXPECT_EQ((*empty)->Stat().Hash,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE((*site)->Open("nested/deep").ok());
  // The path leads back into the same sub-tree, but a name with ".." is refused whatever it would
  // resolve to.
  EXPECT_FALSE((*site)->Open("../frontend/index.html").ok());
}

}  // namespace
}  // namespace kivo
