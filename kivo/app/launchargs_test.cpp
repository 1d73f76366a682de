#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/app/launchargs.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

using apptest::FreshApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LaunchArgs, URLsNeedAHandledWellFormedScheme) {
  resetHandledSchemes();
  registerHandledScheme("MyApp");
  registerHandledScheme("x-kv");
  std::vector<std::string> args{"myapp://open?id=1", "MYAPP:x",   "x-kv:1", "m:x", "1ab:x",
                                "my_app:x",          "other://x", "plain",  ":x",  "myapp"};
  EXPECT_THAT(urlArgs(args), ElementsAre("myapp://open?id=1", "MYAPP:x", "x-kv:1"));
  unregisterHandledScheme("MYAPP");
  EXPECT_FALSE(handlesScheme("myapp"));
  EXPECT_TRUE(handlesScheme("X-KV"));
  resetHandledSchemes();
}

TEST(LaunchArgs, FilesNeedAListedExtensionAndAnExistingRegularFile) {
  auto dir = std::filesystem::temp_directory_path() / ("kivo-args-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "c.txt");
  std::filesystem::create_directories(dir / "v.1");
  for (const char* f : {"a.txt", "b.MD", "d.png", "my file.txt", "v.1/readme"}) {
    std::ofstream(dir / f) << "x";
  }
  std::string d = dir.string();
  std::vector<std::string> args{
      "a.txt",                            // relative, joined to the directory
      "./a.txt",                          // joined and cleaned
      "v.1/../my file.txt",               // joined and cleaned
      "file://" + d + "/b.MD",            // a file URL becomes its path
      "file://" + d + "/my%20file.txt",   // escapes decoded
      "c.txt",                            // a directory
      "d.png",                            // not listed
      "missing.txt",                      // absent
      "v.1/readme",                       // the dot is not in the last element
      "file://" + d + "/bad%zz.txt",      // broken escape: kept as a plain argument
      "file://localhost" + d + "/a.txt",  // the local host named
      "FILE://" + d + "/b.MD",            // the scheme in any case
      "file://elsewhere" + d + "/a.txt",  // another host's file: not ours
      "file://" + d + "/a.txt%00.md",     // a NUL in the name
  };
  EXPECT_THAT(fileArgs(args, " txt , .md", d),
              ElementsAre(d + "/a.txt", d + "/a.txt", d + "/my file.txt", d + "/b.MD",
                          d + "/my file.txt", d + "/a.txt", d + "/b.MD"));
  EXPECT_THAT(fileArgs(args, "", d), IsEmpty());
  std::filesystem::remove_all(dir);
}

TEST(LaunchArgs, DeliveredAsOpenedURLsInArgumentOrder) {
  FreshApp();
  registerHandledScheme("x-kv");
  std::vector<std::string> urls, files;
  App.OnOpenURL([&](const std::string& u) { urls.push_back(u); });
  App.OnOpenFile([&](const std::string& f) { files.push_back(f); });
  deliverArgs({"x-kv:2", "/etc/hostname", "other:1", "X-KV://1"});
  EXPECT_THAT(urls, ElementsAre("x-kv:2", "X-KV://1"));
  // This build opens no file types.
  EXPECT_THAT(files, IsEmpty());
}

}  // namespace
}  // namespace kivo
