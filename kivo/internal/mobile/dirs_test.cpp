/*
 * Feeds a made-up host reply through hostDirs and usePlatformDirs and checks the paths that
 * appPath then returns. A second pass sets a path beforehand to check that it survives. The
 * application state and user directories outlive a single test, so both are reset at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kivo/app/app_internal.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/state/state.h"

namespace kivo::mobile {
namespace {

namespace fs = std::filesystem;

// The phone's per-user directories come from the host's application
// information, and "userData" lands in the path table for the locale file.
TEST(HostDirectories, FillThePathTable) {
  ResetAppForTesting();
  fs::path root = fs::temp_directory_path() / ("kivo-dirs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  wire::AppInfoReply ai;
  ai.Name = "Vantoro";
  ai.FilesDir = (root / "box" / "Library" / "Application Support").string();
  ai.CacheDir = (root / "box" / "Library" / "Caches").string();
  ai.TempDir = (root / "box" / "tmp").string();
  ai.DocumentsDir = (root / "box" / "Documents").string();
  ai.ResourcesDir = "/bundle";
  usePlatformDirs(hostDirs(ai), ai.Name);
  EXPECT_EQ(appState().paths["userData"], ai.FilesDir + "/Vantoro");
  EXPECT_EQ(*appPath("userData"), ai.FilesDir + "/Vantoro");
  EXPECT_EQ(*appPath("appData"), ai.FilesDir);
  // The reply has no field for home; the expected value is the folder that holds both "Library"
  // and "Documents".
  EXPECT_EQ(*appPath("home"), (root / "box").string());
  EXPECT_EQ(*appPath("documents"), ai.DocumentsDir);
  EXPECT_EQ(*appPath("temp"), ai.TempDir);
  EXPECT_EQ(*appPath("resources"), "/bundle");
  // The cache path ends in the application's name, so the name is set before asking.
  appState().name = "Vantoro";
  EXPECT_EQ(*appPath("cache"), ai.CacheDir + "/Vantoro");
  // The test creates no directory itself, so the code under test must have made this one.
  EXPECT_TRUE(fs::is_directory(ai.CacheDir + "/Vantoro"));
  // A product's own choice is kept.
  ResetAppForTesting();
  // Set before usePlatformDirs runs, which must leave it alone.
  appState().paths["userData"] = "/chosen";
  usePlatformDirs(hostDirs(ai), ai.Name);
  EXPECT_EQ(appState().paths["userData"], "/chosen");
  setUserDirs({});
  ResetAppForTesting();
  fs::remove_all(root);
}

}  // namespace
}  // namespace kivo::mobile
