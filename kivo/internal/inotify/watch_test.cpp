/*
 * Checks the inotify driver without its loop: a test adds targets, changes files, and compares
 * what one Drain returns with a sorted list of target and kind. In these tests kind 1 follows a
 * write to a watched file, 0 a change of attributes, link count or directory entries, and 6 the
 * end of a target that was deleted or renamed. The fixture supplies a fresh driver, a directory
 * and a file in it. Drain must run between two actions whose notices are to be told apart, because
 * it merges what is pending.
 */
#include "kivo/internal/inotify/watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kivo/internal/platform/errors.h"

namespace kivo::inotify {
namespace {

namespace fs = std::filesystem;
using platform::FileWatchNotice;
using platform::FileWatchTarget;
using Seen = std::vector<std::pair<uint64_t, int>>;

// Follows links; a path that cannot be read gives nullopt, which Target passes on as a missing
// Info.
std::optional<struct ::stat> Stat(const fs::path& p) {
  struct ::stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Describes a link itself, which Stat cannot do.
std::optional<struct ::stat> Lstat(const fs::path& p) {
  struct ::stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Creates the file if needed. Without append the old content is cut off first.
void Write(const fs::path& p, const std::string& text, bool append = false) {
  std::ofstream f(p, append ? std::ios::app : std::ios::trunc);
  f << text;
}

FileWatchTarget Target(uint64_t id, const fs::path& p) {
  auto st = Stat(p);
  return {
      .ID = id, .Path = p, .Directory = st && S_ISDIR(st->st_mode), .Info = st, .Subtree = false};
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kivo-watch-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The driver alone: the kernel queues an event at the system call, so an
// action followed by Wake and one Wait sees every event of that action,
// merged, and nothing is left to race with.
class DriverTest : public ::testing::Test {
 protected:
  // The watched directory is a child of the temporary one, so a test can delete or rename it and
  // the clean-up still finds everything below tmp_.
  void SetUp() override {
    auto d = NewDriver();
    ASSERT_TRUE(d.ok()) << d.error().text();
    driver_ = std::move(*d);
    dir_ = tmp_.path() / "d";
    file_ = dir_ / "f";
    fs::create_directory(dir_);
    Write(file_, "one");
  }
  void TearDown() override { driver_->Close(); }

  Seen Drain() {
    // Wake comes first so that Wait returns even when no event is pending; the tests that expect
    // silence depend on it.
    driver_->Wake();
    auto r = driver_->Wait();
    EXPECT_TRUE(r.ok()) << r.error().text();
    Seen out;
    for (const auto& n : *r) {
      EXPECT_EQ(n.Name, "");
      EXPECT_TRUE(n.Err.ok());
      out.emplace_back(n.Target, n.Kind);
    }
    // Sorting makes the comparison independent of the order in which the driver reports its
    // targets.
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir tmp_;
  fs::path dir_, file_;
  std::unique_ptr<watchdriver::Driver> driver_;
};

// kDir is the smaller number, so its notice stands first in the sorted lists the tests expect.
constexpr uint64_t kDir = 1, kFile = 2;

// One action and the sorted notices that a single Drain must give after it; an empty list demands
// silence.
struct Step {
  std::function<void(const fs::path& dir, const fs::path& file)> act;
  Seen want;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(DriverTest, ActionsGiveTheirNotices) {
  const Case cases[] = {
      {"create in directory", {{[](auto& d, auto&) { Write(d / "new", "x"); }, {{kDir, 0}}}}},
      {"append to file", {{[](auto&, auto& f) { Write(f, "two", true); }, {{kFile, 1}}}}},
      {"chmod file",
       {{[](auto&, auto& f) { fs::permissions(f, fs::perms::owner_read); }, {{kFile, 0}}}}},
      {"chmod directory",
       {{[](auto& d, auto&) { fs::permissions(d, fs::perms::owner_all); }, {{kDir, 0}}}}},
      {"write then chmod merge into one",
       {{[](auto&, auto& f) {
           // Alone, a write gives 1 and a chmod gives 0. Merged, the file gets one notice, and the
           // 1 wins.
           Write(f, "two", true);
           fs::permissions(f, fs::perms::owner_read);
           Write(f, "three", true);
         },
         {{kFile, 1}}}}},
      {"rename file, then silence",
       {{[](auto& d, auto& f) { fs::rename(f, d / "g"); }, {{kDir, 0}, {kFile, 6}}},
        {[](auto& d, auto&) { Write(d / "g", "more", true); }, {}}}},
      {"delete file while open elsewhere",
       {{[](auto&, auto& f) {
           int fd = ::open(f.c_str(), O_RDONLY);
           ASSERT_GE(fd, 0);
           fs::remove(f);
           // The file lives on; our watch must still end.
           ::close(fd);
         },
         {{kDir, 0}, {kFile, 6}}}}},
      {"hard link changes the link count",
       {{[](auto& d, auto& f) { fs::create_hard_link(f, d / "h"); }, {{kDir, 0}, {kFile, 0}}},
        {[](auto& d, auto&) { fs::remove(d / "h"); }, {{kDir, 0}, {kFile, 0}}}}},
      {"editor's save by rename",
       {{[](auto& d, auto& f) {
           // The rename puts another inode under the name f, and the watched one loses its last
           // link, so the file target ends with 6. The watch does not move to the new file, hence
           // the silence in the next step. That step also shows that appending to a file is no
           // change of its directory.
           Write(d / "f.tmp", "new content");
           fs::rename(d / "f.tmp", f);
         },
         {{kDir, 0}, {kFile, 6}}},
        {[](auto&, auto& f) { Write(f, "after", true); }, {}}}},
      {"remove directory", {{[](auto& d, auto&) { fs::remove_all(d); }, {{kDir, 6}, {kFile, 6}}}}},
      {"rename directory, then silence",
       {{[](auto& d, auto&) { fs::rename(d, d.string() + ".moved"); }, {{kDir, 6}}},
        {[](auto& d, auto&) { Write(d.string() + ".moved/new", "x"); }, {}}}},
      {"remove empty directory",
       {{[](auto& d, auto& f) {
           // Removing f alone would give the directory a 0; removing the directory as well turns
           // its merged notice into 6.
           fs::remove(f);
           fs::remove(d);
         },
         {{kDir, 6}, {kFile, 6}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may have moved, deleted or restricted these, so each one starts from a new directory
    // and a new file.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Write(file_, "one");
    ASSERT_TRUE(driver_->Add(Target(kDir, dir_)).ok());
    ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
    // Proves that nothing is left over from the set-up, so the first step's notices come from its
    // own action.
    EXPECT_THAT(Drain(), ::testing::IsEmpty());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      c.steps[i].act(dir_, file_);
      EXPECT_EQ(Drain(), c.steps[i].want);
    }
    // A case may already have ended these targets; removing an unknown number is ignored.
    driver_->Remove(kDir);
    driver_->Remove(kFile);
    if (fs::exists(dir_)) fs::permissions(dir_, fs::perms::owner_all);
    if (fs::exists(file_)) fs::permissions(file_, fs::perms::owner_all);
  }
}

TEST_F(DriverTest, RemovedTargetIsSilent) {
  ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
  // Still undelivered when Remove is called, so this checks that a pending event is dropped along
  // with its target.
  Write(file_, "x", true);
  driver_->Remove(kFile);
  Write(file_, "y", true);
  EXPECT_THAT(Drain(), ::testing::IsEmpty());
  driver_->Remove(kFile);  // unknown now: ignored
  driver_->Remove(12345);
}

TEST_F(DriverTest, TwoTargetsOnOneInodeShareTheWatch) {
  // Linked before the targets are added, as a new link to a watched file is itself reported with
  // kind 0. Inotify has one watch per inode, so both names lead to the same one.
  fs::create_hard_link(file_, dir_ / "h");
  ASSERT_TRUE(driver_->Add(Target(2, file_)).ok());
  ASSERT_TRUE(driver_->Add(Target(3, dir_ / "h")).ok());
  Write(file_, "x", true);
  EXPECT_EQ(Drain(), (Seen{{2, 1}, {3, 1}}));
  // Removing one keeps the kernel watch for the other.
  driver_->Remove(2);
  Write(file_, "y", true);
  EXPECT_EQ(Drain(), (Seen{{3, 1}}));
  driver_->Remove(3);
  Write(file_, "z", true);
  EXPECT_THAT(Drain(), ::testing::IsEmpty());
}

TEST_F(DriverTest, AddingAnIdAgainReplacesItsTarget) {
  fs::path other = dir_ / "other";
  Write(other, "");
  ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
  ASSERT_TRUE(driver_->Add(Target(kFile, other)).ok());
  // The number now stands for the other file, so a change to the first must go unreported.
  Write(file_, "x", true);
  EXPECT_THAT(Drain(), ::testing::IsEmpty());
  Write(other, "x", true);
  EXPECT_EQ(Drain(), (Seen{{kFile, 1}}));
}

TEST_F(DriverTest, AddingTheSameTargetAgainKeepsItsWatch) {
  // A file and a directory take the same path here, but a change shows as kind 1 for the first and
  // 0 for the second.
  for (uint64_t id : {kFile, kDir}) {
    SCOPED_TRACE(id);
    fs::path p = id == kFile ? file_ : dir_;
    ASSERT_TRUE(driver_->Add(Target(id, p)).ok());
    ASSERT_TRUE(driver_->Add(Target(id, p)).ok());
    // No false "gone" from the replaced target, and the watch still works.
    EXPECT_THAT(Drain(), ::testing::IsEmpty());
    if (id == kFile) {
      Write(file_, "x", true);
      EXPECT_EQ(Drain(), (Seen{{kFile, 1}}));
    } else {
      Write(dir_ / "new", "");
      EXPECT_EQ(Drain(), (Seen{{kDir, 0}}));
    }
    driver_->Remove(id);
  }
  // Again after a change, and then a real deletion is still told.
  ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
  // This change is still pending when the target is added again, and it must survive that: the
  // Drain below expects it exactly once.
  Write(file_, "y", true);
  ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
  EXPECT_EQ(Drain(), (Seen{{kFile, 1}}));
  fs::remove(file_);
  EXPECT_EQ(Drain(), (Seen{{kFile, 6}}));
}

TEST_F(DriverTest, RefusedTargets) {
  // The stat is taken before the rename puts a different inode under the same path, so the Info no
  // longer matches what Add finds there.
  auto stale = Target(kFile, file_);
  Write(dir_ / "replacement", "other file");
  fs::rename(dir_ / "replacement", file_);
  EXPECT_EQ(driver_->Add(stale), ErrIdentityChanged);
  EXPECT_EQ(ErrIdentityChanged.text(), "watch target identity changed");

  auto noInfo = Target(kFile, file_);
  noInfo.Info.reset();
  EXPECT_EQ(driver_->Add(noInfo), ErrNoInfo);

  auto subtree = Target(kDir, dir_);
  subtree.Subtree = true;
  EXPECT_TRUE(driver_->Add(subtree).Is(platform::ErrUnsupported));

  // Described while the file still exists, so the Info is present and the refusal comes from
  // opening the path.
  auto missing = Target(kFile, file_);
  fs::remove(file_);
  EXPECT_EQ(driver_->Add(missing).text(), "open " + file_.string() + ": No such file or directory");

  // None of them left a watch behind.
  Write(file_, "again");
  EXPECT_THAT(Drain(), ::testing::IsEmpty());
}

TEST_F(DriverTest, LinksAndDevicesAreAcceptedAndSilent) {
  fs::path link = dir_ / "link";
  fs::create_symlink(file_, link);
  // Lstat gives the identity of the link; Stat would give that of file_.
  ASSERT_TRUE(
      driver_
          ->Add({.ID = 7, .Path = link, .Directory = false, .Info = Lstat(link), .Subtree = false})
          .ok());
  ASSERT_TRUE(driver_
                  ->Add({.ID = 8,
                         .Path = "/dev/null",
                         .Directory = false,
                         .Info = Stat("/dev/null"),
                         .Subtree = false})
                  .ok());
  // Changes the file behind the link, which must not be reported for target 7.
  Write(file_, "x", true);
  Write("/dev/null", "x", true);
  fs::remove(link);
  EXPECT_THAT(Drain(), ::testing::IsEmpty());
}

TEST_F(DriverTest, OverflowTellsEveryTarget) {
  fs::path gone = dir_ / "gone";
  Write(gone, "");
  Write(dir_ / "x", "");
  ASSERT_TRUE(driver_->Add(Target(kDir, dir_)).ok());
  ASSERT_TRUE(driver_->Add(Target(kFile, file_)).ok());
  ASSERT_TRUE(driver_->Add(Target(3, gone)).ok());
  // Not drained before the flood, so the one Drain below has to tell that this target ended, with
  // 6, while the living ones get their ordinary kinds.
  fs::remove(gone);
  // More events than the kernel queues (fs.inotify.max_queued_events).
  int limit = 16384;
  // The limit stays at 16384 if this file cannot be opened. A rename inside a watched directory
  // makes two events, one for the old name and one for the new, so limit / 2 + 1 renames exceed
  // the queue: 8193 of them make 16386 events.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // Renames, since the kernel folds identical events into one.
  for (int i = 0; i <= limit / 2; ++i)
    fs::rename(dir_ / (i % 2 ? "y" : "x"), dir_ / (i % 2 ? "x" : "y"));
  EXPECT_EQ(Drain(), (Seen{{kDir, 0}, {kFile, 1}, {3, 6}}));
  // The ended target is forgotten, the others still watched.
  Write(file_, "x", true);
  EXPECT_EQ(Drain(), (Seen{{kFile, 1}}));
}

}  // namespace
}  // namespace kivo::inotify
