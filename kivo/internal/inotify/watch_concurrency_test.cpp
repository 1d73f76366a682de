/*
 * Runs the file watch against the real kernel, with notices arriving in the callback while other
 * threads change files. One test sees a single notice through and then checks that a closed watch
 * refuses new targets. The other lets several threads add and remove a target of their own while a
 * writer keeps appending to the files. Whatever the callback shares with the test body is an
 * atomic or sits behind a mutex.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kivo/internal/inotify/watch.h"

namespace kivo::inotify {
namespace {

namespace fs = std::filesystem;
using platform::FileWatchNotice;
using platform::FileWatchTarget;

// stat follows symbolic links, so a link is described by the file it points to.
FileWatchTarget Target(uint64_t id, const fs::path& p) {
  struct ::stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return {.ID = id, .Path = p, .Directory = S_ISDIR(st.st_mode), .Info = st, .Subtree = false};
}

struct TempDir {
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kivo-watch-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a buffer it may change.
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Through the loop on the real kernel: the notice reaches the callback on
// the watch's own task.
TEST(InotifyWatchTest, NoticesReachTheCallback) {
  TempDir tmp;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<FileWatchNotice> got;
  auto w = New([&](const FileWatchNotice& n) {
    std::lock_guard<std::mutex> lock(mu);
    got.push_back(n);
    cv.notify_all();
  });
  ASSERT_TRUE(w.ok()) << w.error().text();
  ASSERT_TRUE((*w)->Add(Target(1, tmp.path)).ok());
  std::ofstream(tmp.path / "new") << "x";
  {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate also covers a notice that came before this wait began.
    cv.wait(lock, [&] { return !got.empty(); });
    EXPECT_EQ(got[0].Target, 1u);
    EXPECT_EQ(got[0].Kind, 0);
  }
  (*w)->Close();
  EXPECT_EQ((*w)->Add(Target(1, tmp.path)), watchdriver::ErrClosed);
}

// Targets are added and removed on several threads while their files keep
// changing; a target is silent from the moment its Remove returns until it
// is added again.
TEST(InotifyWatchTest, AddAndRemoveWhileEventsFlow) {
  TempDir tmp;
  constexpr int kThreads = 4;
  std::array<fs::path, kThreads> files;
  for (int i = 0; i < kThreads; ++i) {
    files[i] = tmp.path / ("f" + std::to_string(i));
    std::ofstream(files[i]) << "";
  }
  // Slot t belongs to target t + 1, as target numbers start at 1 here.
  std::array<std::atomic<bool>, kThreads> live{};
  std::atomic<int> stray{0}, notices{0};
  auto w = New([&](const FileWatchNotice& n) {
    ASSERT_GE(n.Target, 1u);
    ASSERT_LE(n.Target, static_cast<uint64_t>(kThreads));
    if (!live[n.Target - 1].load()) stray.fetch_add(1);
    notices.fetch_add(1);
  });
  ASSERT_TRUE(w.ok()) << w.error().text();

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<std::ofstream> out;
    for (auto& f : files) out.emplace_back(f, std::ios::app);
    while (!stop.load())
      for (auto& o : out) o << "x" << std::flush;
  });
  std::vector<std::thread> users;
  for (int t = 0; t < kThreads; ++t)
    users.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Set before Add, since a notice may come before Add returns, and cleared only after
        // Remove has returned. A callback that reads false has therefore run outside the target's
        // life.
        live[t] = true;
        EXPECT_TRUE((*w)->Add(Target(t + 1, files[t])).ok());
        std::this_thread::yield();
        (*w)->Remove(t + 1);
        live[t] = false;
      }
    });
  for (auto& u : users) u.join();
  stop = true;
  writer.join();
  (*w)->Close();
  // Without this check the stray count would also be zero if no notice had come at all.
  EXPECT_GT(notices.load(), 0);
  EXPECT_EQ(stray.load(), 0);
}

}  // namespace
}  // namespace kivo::inotify
