/*
 * Runs the atomic file writes against a real temporary directory and checks how download names are
 * taken from headers and URLs. The write tests look at what a reader of the directory could see:
 * the temporary name during the fill, the order of the system calls, and the old content after a
 * failure. The order test swaps the global appFileSys table for recording wrappers and puts it
 * back afterwards.
 */
#include "kivo/state/appfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "kivo/scheme/scheme_internal.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, named from the process id and the test's name, so that runs
// side by side do not meet. SetUp also clears what an earlier run with the same id may have left.
class AppFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kivo-appfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "window-state.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
  std::string path;
};

TEST_F(AppFile, ReplacesThroughAnExclusiveTemporaryName) {
  { std::ofstream(path) << "old"; }
  std::string seenTemp;
  // The fill runs while the temporary file exists under its drawn name, so listing the directory
  // here is what catches it before the rename.
  Error err = writeAppFile(path, [&](appFileWriter& w) {
    for (const std::string& e : entries()) {
      if (e != "window-state.json") seenTemp = e;
    }
    return w.Write("new content");
  });
  ASSERT_FALSE(err) << err.text();
  EXPECT_TRUE(std::regex_match(seenTemp, std::regex(R"(\.window-state\.json\.[A-Z2-7]{8}\.tmp)")))
      << seenTemp;
  Result<std::vector<uint8_t>> read = readAppFile(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(read->begin(), read->end()), "new content");
  EXPECT_THAT(entries(), ::testing::ElementsAre("window-state.json"));
}

// The file operations of a write as "op name", names without their folder.
std::vector<std::string> traced;
// Maps a descriptor to the name it was last opened with. The directory may get the number the
// temporary file just gave up; its open then replaces the entry.
std::map<int, std::string> names;
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

TEST_F(AppFile, TheDataIsOnDiskBeforeItsNameAndTheNameBeforeTheAnswer) {
  const appFileSyscalls real = appFileSys;
  // The table holds plain function pointers, so the lambdas cannot capture; they reach the real
  // calls through this static.
  static appFileSyscalls inner;
  inner = real;
  traced.clear();
  appFileSys.open = [](const char* p, int flags, unsigned mode) {
    int fd = inner.open(p, flags, mode);
    names[fd] = nameOf(p);
    traced.push_back("open " + names[fd]);
    return fd;
  };
  appFileSys.fsync = [](int fd) {
    traced.push_back("fsync " + names[fd]);
    return inner.fsync(fd);
  };
  appFileSys.close = [](int fd) {
    traced.push_back("close " + names[fd]);
    return inner.close(fd);
  };
  appFileSys.rename = [](const char* from, const char* to) {
    traced.push_back("rename " + nameOf(from) + " " + nameOf(to));
    return inner.rename(from, to);
  };
  Error err = writeAppFileWith(
      path, [](appFileWriter& w) { return w.Write("new"); }, [] { return std::string("ABCDEFGH"); });
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // wrappers in place for later tests.
  appFileSys = real;
  ASSERT_FALSE(err) << err.text();
  const std::string tmp = ".window-state.json.ABCDEFGH.tmp", folder = dir.filename().string();
  EXPECT_THAT(traced, ::testing::ElementsAre("open " + tmp, "fsync " + tmp, "close " + tmp,
                                             "rename " + tmp + " window-state.json",
                                             "open " + folder, "fsync " + folder,
                                             "close " + folder));
}

TEST_F(AppFile, FailuresKeepTheOldFileAndLeaveNoTemporary) {
  { std::ofstream(path) << "old"; }
  Error mine = Error::New("encode failed");
  // The fill's own error reaches the caller, and the bytes written before it go away with the
  // temporary file.
  EXPECT_EQ(writeAppFile(path,
                         [&](appFileWriter& w) {
                           (void)w.Write("partial");
                           return mine;
                         }),
            mine);
  EXPECT_THAT(entries(), ::testing::ElementsAre("window-state.json"));
  Result<std::vector<uint8_t>> read = readAppFile(path);
  EXPECT_EQ(std::string(read->begin(), read->end()), "old");

  // Every name drawn is taken: ten tries, then the error.
  int draws = 0;
  { std::ofstream(dir / ".window-state.json.AAAAAAAA.tmp") << ""; }
  Error err = writeAppFileWith(
      path, [](appFileWriter&) { return Error(); },
      [&] {
        draws++;
        return std::string("AAAAAAAA");
      });
  EXPECT_EQ(err.text(), "kivo: cannot create a temporary file next to " + path);
  EXPECT_EQ(draws, 10);

  // A folder that does not exist.
  std::string nowhere = (dir / "missing" / "f.json").string();
  // The create fails here for a reason other than a taken name, so no second name is tried.
  EXPECT_TRUE(writeAppFile(nowhere, [](appFileWriter&) { return Error(); }));
  EXPECT_FALSE(readAppFile(nowhere).ok());
}

TEST(DownloadNames, DispositionAndURL) {
  // The cases fix these rules: the parameter name ignores case, backslash escapes are undone
  // inside quotes, filename* in UTF-8 wins over filename, and filename* in another charset gives
  // way to the plain one.
  const std::pair<std::string, std::string> disposition[] = {
      {"attachment; filename=report.pdf", "report.pdf"},
      {"attachment; filename=\"a \\\"quoted\\\" name.txt\"", "a \"quoted\" name.txt"},
      {"inline; FILENAME=\"x.txt\"; size=3", "x.txt"},
      {"attachment; filename=plain.txt; filename*=UTF-8''%C3%A9t%C3%A9.txt",
       "\xC3\xA9t\xC3\xA9.txt"},
      {"attachment; filename*=iso-8859-1''x.txt; filename=fallback.txt", "fallback.txt"},
      {"attachment", ""},
      {"", ""},
      {"attachment; name=x", ""},
  };
  for (const auto& [value, want] : disposition)
    EXPECT_EQ(dispositionFilename(value), want) << value;

  // A trailing slash is dropped, a path with no name left gives "/", percent escapes are decoded,
  // and a slash in the query does not count.
  const std::pair<std::string, std::string> base[] = {
      {"kivo://localhost/a/b.txt", "b.txt"}, {"kivo://localhost/a/", "a"},
      {"kivo://localhost//", "/"},           {"kivo://localhost", "/"},
      {"kivo://localhost/a%20b", "a b"},     {"kivo://localhost/x?y=/z", "x"},
  };
  for (const auto& [url, want] : base) EXPECT_EQ(urlBaseName(url), want) << url;
}

}  // namespace
}  // namespace kivo
