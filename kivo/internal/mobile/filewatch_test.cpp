/*
 * Creates a file in a watched temporary directory and waits for the backend's watch to report it.
 * The callback hands the notice to the test through a mutex and condition variable, so it may run
 * on another thread.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "gtest/gtest.h"
#include "kivo/internal/mobile/backend.h"

namespace kivo::mobile {
namespace {

// The backend's watch is a working one, not the unsupported default.
TEST(MobileFileWatch, WatchesTheRealFileSystem) {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "kivo-mobile-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  std::mutex mu;
  std::condition_variable cv;
  std::optional<platform::FileWatchNotice> got;
  auto b = Backend::New();
  auto w = b->NewFileWatch([&](const platform::FileWatchNotice& n) {
    std::lock_guard<std::mutex> lock(mu);
    got = n;
    cv.notify_all();
  });
  ASSERT_TRUE(w.ok()) << w.error().text();
  // Add takes the directory's state from before the change, so it is read before the file is
  // created.
  struct ::stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  ASSERT_TRUE(
      (*w)->Add({.ID = 4, .Path = dir, .Directory = true, .Info = st, .Subtree = false}).ok());
  std::ofstream(dir / "new") << "x";
  {
    std::unique_lock<std::mutex> lock(mu);
    // The predicate also covers a notice that came before the wait began.
    cv.wait(lock, [&] { return got.has_value(); });
    // Target repeats the ID given to Add.
    EXPECT_EQ(got->Target, 4u);
    EXPECT_EQ(got->Kind, 0);
  }
  (*w)->Close();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kivo::mobile
