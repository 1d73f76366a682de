/*
 * Runs the kept-state code against real files in a temporary directory and compares the answers,
 * the file contents and the permission bits. The paths, the window-state cache, the recent
 * documents and the application state belong to the process, so the fixture resets them and points
 * the environment into its own directory before each of its tests. Window geometry follows one
 * path here: a stateSource is captured into the cache, saveWindowStates writes the cache as JSON,
 * and the next load decodes that file entry by entry. Fake windows, a hand-fired timer and a store
 * that can fail let a test choose the order of events, so nothing waits for real time.
 */
#include "kivo/state/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kivo/app/hooks.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/startup.h"
#include "kivo/app/test_backend.h"
#include "kivo/include/kivo/menu.h"
#include "kivo/state/appfile.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, the same as an empty file, so a test for absence has to
// ask the file system instead. Binary mode keeps the bytes as they are on disk.
std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The parent directory must exist already, because an ofstream does not create it; tests that
// plant a file in userData make that folder first.
void spit(const std::string& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// Keeps only the nine permission bits, so the file type does not disturb a comparison. The zeroed
// struct makes a path that cannot be examined read as mode 0, and a symbolic link reports the mode
// of its target.
unsigned modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Files the atomic writer left behind besides the real ones.
std::vector<std::string> strays(const std::string& dir) {
  std::vector<std::string> out;
  // The iterator throws when the directory is missing, so callers need an existing folder.
  for (const auto& e : fs::directory_iterator(dir)) {
    auto n = e.path().filename().string();
    // The size is checked first because n.size() - 4 is unsigned and would wrap for a shorter
    // name. A file called exactly ".tmp" is not counted.
    if (n.size() > 4 && n.substr(n.size() - 4) == ".tmp") out.push_back(n);
  }
  return out;
}

class RecentApp : public unsupported::App {
 public:
  int cleared = 0;
  Error ClearRecentDocuments() override {
    ++cleared;
    return {};
  }
};

class StateBackend : public apptest::TestBackend {
 public:
  // The same object is handed out on each call of App(), so a test can read its counter after the
  // code under test has used it.
  std::shared_ptr<RecentApp> app = std::make_shared<RecentApp>();
  std::shared_ptr<platform::AppController> App() override { return app; }
};

// A phone backend: its presence is what turns kept state on.
class DeviceStateBackend : public StateBackend, public platform::DeviceBackend {
 public:
  platform::BatteryStatus Battery() override { return {}; }
  void Haptic(const std::string&) override {}
  void SaveFile(const std::string&, const std::string&,
                std::function<void(std::string, Error)>) override {}
  void SetBarItems(std::shared_ptr<platform::Window>,
                   const std::vector<platform::BarItem>&) override {}
  void SetOrientations(uint32_t) override {}
  void SetSystemBars(const std::string&, bool) override {}
  void Share(const platform::ShareRequest&, platform::Done) override {}
};

// Gives each test an empty directory tree and fresh process-wide state. The caches must be
// forgotten before a test plants a file, since a cache filled earlier would hide what the file
// holds.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppForTesting();
    resetBackend();
    resetWindowStatesForTesting();
    resetRecentForTesting();
    setUserDirs({});
    // The process id and the test name keep concurrent runs apart; the removal below clears what
    // an interrupted run with the same id may have left.
    root = fs::temp_directory_path() /
           ("kivo-state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // Only the home folder is made. The config and cache folders stay absent so that a test can
    // see whether appPath creates them.
    fs::create_directories(root / "home");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    appState().name = "Demo";
    // This must agree with the environment and the application name set above: the user-data
    // folder is the configuration directory plus "Demo".
    userData = (root / "config" / "Demo").string();
  }
  void TearDown() override {
    fs::remove_all(root);
    resetBackend();
    // The flag is global, so it is cleared here as well, for a test that ends early on a failed
    // assertion while it is set.
    devLaunched = false;
  }
  std::string stateJSON() { return userData + "/window-state.json"; }

  fs::path root;
  std::string userData;
};

// ---- paths

TEST_F(StateTest, PathAnswers) {
  unsetenv("TMPDIR");
  const std::string home = (root / "home").string();
  // The created column separates the application's own folders, which appPath makes, from places
  // that belong to the user or the system, which it only names.
  const struct {
    const char* name;
    std::string want;
    bool created;
  } cases[] = {
      {"userData", userData, true},
      {"cache", (root / "cache" / "Demo").string(), true},
      {"logs", userData + "/logs", true},
      {"appData", (root / "config").string(), false},
      {"home", home, false},
      {"temp", "/tmp", false},
      {"documents", home + "/Documents", false},
      {"videos", home + "/Videos", false},
  };
  for (const auto& c : cases) {
    auto got = appPath(c.name);
    // An assertion that ends the test is needed here, because the next line dereferences the
    // result and an error holds no value.
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
    if (c.created) {
      EXPECT_TRUE(fs::is_directory(c.want)) << c.name;
      EXPECT_EQ(modeOf(c.want), 0755u) << c.name;
    } else if (c.want.find("/home/") != std::string::npos) {
      // The pattern with its closing slash matches the folders below home, such as Documents, but
      // not home itself, which SetUp did create.
      EXPECT_FALSE(fs::exists(c.want)) << c.name;
    }
    // A second call finds what the first made.
    EXPECT_EQ(*appPath(c.name), c.want);
  }
  setenv("TMPDIR", "/var/scratch", 1);
  // The variable is read on each call and not remembered: the same name answered "/tmp" in the
  // table above and answers the new value now.
  EXPECT_EQ(*appPath("temp"), "/var/scratch");
  unsetenv("TMPDIR");
  EXPECT_FALSE(appPath("exe")->empty());

  EXPECT_EQ(*App.Path("logs"), userData + "/logs");
  auto bad = App.Path("no\"pe");
  // The quote inside the name is escaped in the message, so the end of the quoted name stays
  // clear.
  EXPECT_EQ(bad.error().text(), "kivo: unknown path \"no\\\"pe\"");

  // An override is taken as it is and not created.
  appState().paths["cache"] = (root / "elsewhere").string();
  EXPECT_EQ(*appPath("cache"), (root / "elsewhere").string());
  EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

TEST_F(StateTest, WithoutSetNameTheFoldersAreNamedAfterTheApplication) {
  appState().name.clear();
  const std::string name = App.Name();
  ASSERT_FALSE(name.empty());
  // The expected folders are built from App.Name() at run time. The test holds the paths and the
  // reported name together and does not fix which name is chosen.
  EXPECT_EQ(*appPath("userData"), (root / "config" / name).string());
  EXPECT_EQ(*appPath("cache"), (root / "cache" / name).string());
  EXPECT_EQ(*appPath("logs"), (root / "config" / name / "logs").string());
}

TEST_F(StateTest, FailedCreationIsTheAnswer) {
  // With a regular file at the configuration path, creating Demo below it must fail, and appPath
  // has to return that error and not a path nobody can use.
  spit((root / "config").string(), "a file where the folder should be");
  auto got = appPath("userData");
  EXPECT_FALSE(got.ok());
  EXPECT_NE(got.error().text().find("kivo: mkdir "), std::string::npos);
}

// A bundle's Contents/MacOS maps to its Resources folder. An executable one or two folders below a
// kivo-build directory uses the working directory's resources, while three folders down it falls
// back to its own directory, as does one that lies directly in a .app folder.
TEST(ResourceDir, Table) {
  const struct {
    const char* exe;
    const char* want;
  } cases[] = {
      {"/Apps/Demo.app/Contents/MacOS/demo", "/Apps/Demo.app/Contents/Resources"},
      {"/tmp/kivo-build42/bin/demo", "/work/proj/resources"},
      {"/tmp/kivo-build42/a/b/demo", "/work/proj/resources"},
      {"/tmp/kivo-build42/a/b/c/demo", "/tmp/kivo-build42/a/b/c"},
      {"/var/containers/Demo.app/demo", "/var/containers/Demo.app"},
  };
  // Without TMPDIR the temporary directory is /tmp, which is where the kivo-build rows of the
  // table lie.
  unsetenv("TMPDIR");
  for (const auto& c : cases) EXPECT_EQ(resourceDirFor(c.exe, "/work/proj"), c.want) << c.exe;
}

// ---- window-state file

TEST(WindowStateFile, DecodesEntryByEntry) {
  // A member of the wrong type drops its whole entry, and a nested value is stepped over so that
  // the next key is still found. Missing members are allowed: {"width":5} is kept. Repeated keys
  // and trailing text leave the good entries in place but make complete false.
  const struct {
    const char* text;
    std::vector<std::string> keys;
    bool complete;
  } cases[] = {
      {R"({})", {}, true},
      {R"({"a":{"x":1,"y":2,"width":3,"height":4}})", {"a"}, true},
      {R"({"a":{"width":"wide"},"b":{"width":5,"height":6}})", {"b"}, false},
      {R"({"a":[1,2],"b":{"maximized":1},"c":{"width":5}})", {"c"}, false},
      {R"({"a":{"x":{"deep":{"er":1}}},"b":{"width":5}})", {"b"}, false},
      {R"({"a":{"width":1},"a":{"width":2}})", {"a"}, false},
      {R"({"a":{"width":1},)", {"a"}, false},
      {R"({"a":{"width":1}} trailing)", {"a"}, false},
      // Keys that are not JSON strings: a bad escape, a raw control byte.
      {R"({"\q":{"width":1},"b":{"width":2}})", {"b"}, false},
      {"{\"a\x01\":{\"width\":1},\"b\":{\"width\":2}}", {"b"}, false},
      {R"([{"a":1}])", {}, false},
      {"", {}, false},
  };
  for (const auto& c : cases) {
    auto d = decodeWindowStates(c.text);
    std::vector<std::string> keys;
    // The map yields its keys in sorted order, so the expected lists have to be sorted too.
    for (const auto& [k, v] : d.states) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << c.text;
    EXPECT_EQ(d.complete, c.complete) << c.text;
  }
  // The first of repeated keys wins.
  EXPECT_EQ(decodeWindowStates(R"({"a":{"width":1},"a":{"width":2}})").states["a"].Width, 1);
}

TEST(WindowStateFile, NumbersAreClampedBeforeConversion) {
  auto d = decodeWindowStates(
      R"({"k":{"x":1e20,"y":-1e300,"width":-50,"height":12.6,"pixelWidth":3000000000}})");
  // Stops here when the entry was dropped, since the subscript below would otherwise insert a
  // default one and hide that. Numbers out of range are corrected and do not cost the entry.
  ASSERT_EQ(d.states.count("k"), 1u);
  const WindowState& s = d.states["k"];
  // The limit is 16777216 in either direction. Converting a double that an int cannot hold is
  // undefined, and both 1e20 and 3000000000 are past the int range, so the clamp has to come
  // first. A size also has a lower limit of 0, which turns -50 into 0, and fractions are rounded,
  // 12.6 to 13.
  EXPECT_EQ(s.X, 1 << 24);
  EXPECT_EQ(s.Y, -(1 << 24));
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.Height, 13);
  EXPECT_EQ(s.PixelWidth, 1 << 24);
}

TEST(WindowStateFile, EncodesTheFileFormat) {
  WindowStates m;
  m["main"] = {10, 20, 800, 600};
  // The initialisers follow the member order of WindowState: position, size, maximized, full
  // screen, then the four device-pixel fields. The entry above leaves flags and pixels at their
  // defaults, and the expected text omits them; this one sets them all.
  m["max"] = {1, 2, 3, 4, true, true, 5, 6, 7, 8};
  std::string text = encodeWindowStates(m);
  EXPECT_EQ(text,
            "{\n"
            "  \"main\": {\n"
            "    \"height\": 600,\n"
            "    \"width\": 800,\n"
            "    \"x\": 10,\n"
            "    \"y\": 20\n"
            "  },\n"
            "  \"max\": {\n"
            "    \"fullScreen\": true,\n"
            "    \"height\": 4,\n"
            "    \"maximized\": true,\n"
            "    \"pixelHeight\": 8,\n"
            "    \"pixelWidth\": 7,\n"
            "    \"pixelX\": 5,\n"
            "    \"pixelY\": 6,\n"
            "    \"width\": 3,\n"
            "    \"x\": 1,\n"
            "    \"y\": 2\n"
            "  }\n"
            "}");
  // Members left out of the text decode to their defaults, which is why "main" comes back equal
  // although its flags and pixel fields were not written.
  auto back = decodeWindowStates(text);
  EXPECT_TRUE(back.complete);
  EXPECT_EQ(back.states, m);
}

// A file cut at any byte (a power cut mid-write by an older build, a full
// disk) keeps every entry that was whole, and a save never loses them.
TEST_F(StateTest, TruncatedFileNeverLosesGoodEntries) {
  WindowStates m;
  m["a"] = {1, 2, 300, 400};
  m["b"] = {5, 6, 700, 800, true};
  m["c"] = {-9, -8, 100, 200, false, true, 1, 2, 3, 4};
  const std::string full = encodeWindowStates(m);
  fs::create_directories(userData);
  size_t lastCount = 0;
  // The bound is inclusive, so the loop covers the empty file at 0 as well as the complete text at
  // full.size().
  for (size_t n = 0; n <= full.size(); ++n) {
    auto d = decodeWindowStates(std::string_view(full).substr(0, n));
    for (const auto& [k, v] : d.states) {
      ASSERT_EQ(m.count(k), 1u) << n;
      // An entry that survives must be exact, not merely present: a cut inside the width 300 after
      // "30" must not produce an entry 30 wide.
      EXPECT_EQ(v, m.at(k)) << "cut at " << n;
    }
    // Moving the cut one byte to the right may add an entry but must not lose one found at a
    // shorter length.
    EXPECT_GE(d.states.size(), lastCount) << "cut at " << n;
    lastCount = d.states.size();

    spit(stateJSON(), full.substr(0, n));
    stateFile store(userData);
    auto loaded = store.LoadWindowStates();
    ASSERT_TRUE(loaded.ok()) << n;
    EXPECT_EQ(*loaded, d.states);
    WindowStates next = *loaded;
    next["new"] = {0, 0, 10, 10};
    // The save meets the damaged file on disk, merges what can be read from it and replaces it
    // with a whole one, so the decode below has to report complete.
    ASSERT_TRUE(store.SaveWindowStates(next).ok());
    auto saved = decodeWindowStates(slurp(stateJSON()));
    EXPECT_TRUE(saved.complete);
    for (const auto& [k, v] : d.states) EXPECT_EQ(saved.states[k], v) << "cut at " << n;
    EXPECT_EQ(saved.states.count("new"), 1u);
  }
  EXPECT_EQ(lastCount, 3u);
  // Cut right after the first entry's comma: exactly that entry.
  size_t comma = full.find("},") + 2;
  EXPECT_EQ(decodeWindowStates(full.substr(0, comma)).states.size(), 1u);
  EXPECT_TRUE(strays(userData).empty());
}

TEST_F(StateTest, BadEntryAmongGoodOnesCostsOnlyItself) {
  fs::create_directories(userData);
  spit(stateJSON(), R"({"a":{"x":1,"y":2,"width":30,"height":40},)"
                    R"("bad":{"width":"?"},"c":{"x":3,"y":4,"width":50,"height":60}})");
  // This first use of the cache after the reset loads the file, so the file must be in place
  // before it.
  auto a = windowStateFor("a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->Width, 30);
  EXPECT_FALSE(windowStateFor("bad").has_value());
  // A change elsewhere is saved with the good entries beside it.
  struct fixed : stateSource {
    bool isMaximized() override { return false; }
    bool isFullScreen() override { return false; }
    bool isMinimized() override { return false; }
    platform::Rect bounds() override { return {7, 8, 90, 100}; }
    std::optional<platform::Rect> pixelBounds() override { return std::nullopt; }
  } w;
  // A capture changes only the cache; the file stays as it was until saveWindowStates runs.
  captureState("d", &w);
  saveWindowStates();
  auto saved = decodeWindowStates(slurp(stateJSON()));
  EXPECT_TRUE(saved.complete);
  // The three are a, c and the new d. The entry that could not be decoded has no value to write
  // back and disappears with this save.
  EXPECT_EQ(saved.states.size(), 3u);
  EXPECT_EQ(saved.states["c"].Height, 60);
  EXPECT_EQ(saved.states["d"].X, 7);
  EXPECT_EQ(modeOf(stateJSON()), 0644u);
}

TEST_F(StateTest, UnreadableFileIsNotReplaced) {
  // A directory at the file's path fails to read for a superuser too, whom permission bits would
  // not stop.
  fs::create_directories(stateJSON());  // reading it fails
  stateFile store(userData);
  EXPECT_FALSE(store.LoadWindowStates().ok());
  EXPECT_FALSE(store.SaveWindowStates({{"a", {0, 0, 1, 1}}}).ok());
  EXPECT_TRUE(fs::is_directory(stateJSON()));
}

TEST_F(StateTest, StaleTemporariesOfTheStateFilesAreRemovedAtStart) {
  fs::create_directories(userData);
  // The form is a leading dot, the state file's name, a dot, eight characters and ".tmp". These
  // rows draw the eight from capital letters and the digits 2 to 7.
  const std::string stale[] = {".window-state.json.ABCDEFGH.tmp",
                               ".recent-documents.json.Z2345677.tmp",
                               ".restoration.state.QQQQQQQQ.tmp"};
  const std::string kept[] = {
      "window-state.json",                 // the file itself
      ".window-state.json.abcdefgh.tmp",   // not a name the writer draws
      ".window-state.json.ABCDEFG.tmp",    // too short
      ".settings.json.ABCDEFGH.tmp",       // the product's own file
      "window-state.json.ABCDEFGH.tmp",    // no leading dot
      ".window-state.json.ABCDEFGH.tmp~",  // something else
  };
  for (const auto& n : stale) std::ofstream(fs::path(userData) / n) << "partial";
  for (const auto& n : kept) std::ofstream(fs::path(userData) / n) << "keep";
  // A link at a temporary's name is removed as a link, its target kept.
  fs::path outside = root / "outside.txt";
  std::ofstream(outside) << "outside";
  fs::create_symlink(outside, fs::path(userData) / ".restoration.state.LINKLINK.tmp");
  // The name fits the form, with eight capitals, so it is the type of the entry that has to keep
  // this directory from being removed.
  fs::create_directories(fs::path(userData) / ".window-state.json.DIRDIRDI.tmp");

  removeStaleStateTemporaries();
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(fs::path(userData) / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(fs::path(userData) / n)) << n;
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(fs::path(userData) / ".window-state.json.DIRDIRDI.tmp"));

  // The writer's own names are the ones recognised.
  std::string drawn;
  // The callback runs while the temporary exists and before it is renamed to the final name, which
  // is the moment its drawn name can be seen in the folder.
  Error wrote = writeAppFile(userData + "/window-state.json", [&](appFileWriter&) {
    for (const auto& n : strays(userData)) {
      if (isStateTemporary(n)) drawn = n;
    }
    return Error();
  });
  EXPECT_TRUE(wrote.ok()) << wrote.text();
  EXPECT_FALSE(drawn.empty()) << "the temporary of a write in progress has the stale form";

  // The application becoming ready is the start meant.
  std::ofstream(fs::path(userData) / stale[0]) << "partial";
  // The first stale name was removed by the earlier pass and has just been written again, so its
  // absence afterwards comes from handleReady.
  appState().handleReady();
  EXPECT_FALSE(fs::exists(fs::path(userData) / stale[0]));

  // Without a user-data folder there is nothing to do, and none is made.
  fs::remove_all(userData);
  removeStaleStateTemporaries();
  EXPECT_FALSE(fs::exists(userData));
}

TEST_F(StateTest, PlantedLinkAtATemporaryNameIsNotFollowed) {
  fs::create_directories(userData);
  const std::string victim = (root / "victim").string();
  spit(victim, "keep");
  // The temporary is created exclusively, and the rename replaces a link
  // at the file's name rather than writing through it.
  fs::create_symlink(victim, stateJSON());
  ASSERT_TRUE(writeStateFile(stateJSON(), "{}", 0644).ok());
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(stateJSON()));
  EXPECT_EQ(slurp(stateJSON()), "{}");
}

// ---- restoring and capturing

platform::Display display(int x, int y, int w, int h, bool primary, double scale = 1) {
  platform::Display d;
  d.Bounds = {x, y, w, h};
  // The top 20 units are kept out of the work area, as a menu bar would take them: bounds (0, 0,
  // 1000, 800) give a work area of (0, 20, 1000, 780).
  d.WorkArea = {x, y + 20, w, h - 20};
  d.Primary = primary;
  d.ScaleFactor = scale;
  return d;
}

TEST_F(StateTest, RestoreTable) {
  // The primary display is the second one, so its work area is (1000, 20, 1600, 880). A saved 3000
  // x 2000 window that lies on no display is therefore cut to 1600 x 880 and centred.
  const std::vector<platform::Display> two = {display(0, 0, 1000, 800, false),
                                              display(1000, 0, 1600, 900, true)};
  const struct {
    const char* name;
    WindowState saved;
    // These two say whether the backend offers a restore function and what it answers. When it
    // accepts, the options keep their position and are not centred. When it refuses, a saved
    // position is dropped for centring if device pixels were stored or the displays differ in
    // scale, and used as it is if they share one scale.
    bool offersRestore;
    bool restoreAccepts;
    std::vector<platform::Display> displays;
    // Expected options.
    int x, y, w, h;
    bool center;
  } cases[] = {
      {"on the first display", {100, 100, 400, 300}, false, false, two, 100, 100, 400, 300, false},
      // 120 x 40 of overlap with a height of 300: 40 < min(300, 50).
      {"barely overlapping",
       {880, 760, 400, 300},
       false,
       false,
       {display(0, 0, 1000, 800, true)},
       -1,
       -1,
       400,
       300,
       true},
      {"off every display", {-5000, -5000, 3000, 2000}, false, false, two, -1, -1, 1600, 880, true},
      {"backend restores", {100, 100, 400, 300}, true, true, two, -1, -1, 400, 300, false},
      {"device pixels with a backend",
       {100, 100, 400, 300, false, false, 1, 1, 800, 600},
       true,
       false,
       two,
       -1,
       -1,
       400,
       300,
       true},
      {"mixed scales with a backend",
       {100, 100, 400, 300},
       true,
       false,
       {display(0, 0, 1000, 800, true, 1), display(1000, 0, 1000, 800, false, 2)},
       -1,
       -1,
       400,
       300,
       true},
      {"one scale with a backend",
       {100, 100, 400, 300},
       true,
       false,
       two,
       100,
       100,
       400,
       300,
       false},
  };
  for (const auto& c : cases) {
    // Each case plants its own file, so the cache of the previous case has to go first.
    resetWindowStatesForTesting();
    fs::create_directories(userData);
    spit(stateJSON(), encodeWindowStates({{"k", c.saved}}));
    auto o = std::make_shared<platform::WindowOptions>();
    // The starting position of -1 marks an untouched value: where the table expects -1, the
    // restore must not have written a position.
    o->X = o->Y = -1;
    o->UseContentSize = true;
    o->Center = false;
    restoreEnv env;
    env.displays = c.displays;
    if (c.offersRestore)
      env.restore = [&](auto, const platform::Rect&) { return c.restoreAccepts; };
    restoreWindowState("k", o, env);
    // The restored width and height must no longer be read as a content size, whichever way the
    // position was decided.
    EXPECT_FALSE(o->UseContentSize) << c.name;
    EXPECT_EQ(o->X, c.x) << c.name;
    EXPECT_EQ(o->Y, c.y) << c.name;
    EXPECT_EQ(o->Width, c.w) << c.name;
    EXPECT_EQ(o->Height, c.h) << c.name;
    EXPECT_EQ(o->Center, c.center) << c.name;
  }
}

TEST_F(StateTest, ZeroWidthStateLeavesTheOptions) {
  fs::create_directories(userData);
  spit(stateJSON(), R"({"k":{"x":5,"y":5,"width":0,"height":300,"maximized":true}})");
  auto o = std::make_shared<platform::WindowOptions>();
  o->Width = 640;
  o->UseContentSize = true;
  // The null pointer becomes an empty std::function, which means that the backend offers no
  // restore. A width of 0 voids the whole state, so even its maximized flag is not applied.
  restoreWindowState("k", o, {{display(0, 0, 1000, 800, true)}, nullptr});
  EXPECT_EQ(o->Width, 640);
  EXPECT_TRUE(o->UseContentSize);
  EXPECT_FALSE(o->Maximized);
}

struct fakeWindow : stateSource {
  bool maximized = false, full = false, minimized = false;
  platform::Rect b;
  std::optional<platform::Rect> px;
  bool isMaximized() override { return maximized; }
  bool isFullScreen() override { return full; }
  bool isMinimized() override { return minimized; }
  platform::Rect bounds() override { return b; }
  std::optional<platform::Rect> pixelBounds() override { return px; }
};

TEST_F(StateTest, CaptureKeepsNormalBoundsOfAMaximizedWindow) {
  fakeWindow w;
  w.b = {10, 20, 640, 480};
  // The window is still in its normal state here, so its 640 x 480 bounds enter the cache as the
  // geometry to return to.
  initState("main", &w, {}, {});
  w.maximized = true;
  w.b = {0, 0, 1920, 1080};
  captureState("main", &w);
  // No step of this test creates userData, so the state code itself has to make the folder.
  saveWindowStates();
  auto saved = decodeWindowStates(slurp(stateJSON())).states.at("main");
  // Only the flag changed. Had the maximized bounds been stored, the next run would restore a
  // normal window at 1920 x 1080.
  EXPECT_EQ(saved, (WindowState{10, 20, 640, 480, true}));
  EXPECT_NE(slurp(stateJSON()).find("\"maximized\": true"), std::string::npos);

  // Unmeasurable device pixels keep the stored geometry; a minimized window
  // changes only its flags.
  w.maximized = false;
  w.b = {1, 1, 50, 50};
  w.px = platform::Rect{0, 0, 0, 0};
  captureState("main", &w);
  EXPECT_EQ(windowStateFor("main")->Width, 640);
  w.px = platform::Rect{2, 2, 100, 100};
  captureState("main", &w);
  // With measurable device pixels the capture replaces both rectangles together, the ordinary one
  // and the pixel one.
  EXPECT_EQ(*windowStateFor("main"), (WindowState{1, 1, 50, 50, false, false, 2, 2, 100, 100}));
}

TEST_F(StateTest, SameKeyLaterCaptureWinsAndMaximizedNewWindowIsCentred) {
  fakeWindow a, b;
  a.b = {1, 1, 100, 100};
  b.b = {2, 2, 200, 200};
  // Two windows with one key share a single cache entry, so the order of the captures decides
  // which geometry remains.
  captureState("shared", &a);
  captureState("shared", &b);
  EXPECT_EQ(windowStateFor("shared")->Width, 200);

  platform::WindowOptions o;
  o.Width = 400;
  o.Height = 300;
  o.Maximized = true;
  o.Center = true;
  // There is no window to measure, so the geometry is worked out from the options. The x of 300 is
  // (1000 - 400) / 2, and the y of 260 is 20 + (780 - 300) / 2.
  initState("big", nullptr, o, {display(0, 0, 1000, 800, true)});
  // Work area (0, 20, 1000, 780): centre at (300, 20 + 240).
  EXPECT_EQ(*windowStateFor("big"), (WindowState{300, 260, 400, 300, true}));
  // A window too small to keep is not stored.
  fakeWindow tiny;
  captureState("tiny", &tiny);
  EXPECT_FALSE(windowStateFor("tiny").has_value());
}

// Only records what the tracker asks of it and does not fire by itself; the test calls fire at the
// moment it wants the quiet time to end. The stops pointer must be set before stop is called.
struct playedTimer : stateTimer {
  std::function<void()> fire;
  std::vector<std::chrono::milliseconds> resets;
  int* stops = nullptr;  // outlives the timer
  void reset(std::chrono::milliseconds d) override { resets.push_back(d); }
  void stop() override { ++*stops; }
};

TEST_F(StateTest, MovesAreCapturedOnceAfterTheQuietTime) {
  fakeWindow w;
  playedTimer* timer = nullptr;
  int made = 0, stops = 0;
  // Not owned: the window outlives the tracker here.
  windowStateTracker t("main", std::shared_ptr<stateSource>(&w, [](stateSource*) {}),
                       [&](std::function<void()> fire) {
                         ++made;
                         auto p = std::make_unique<playedTimer>();
                         p->fire = std::move(fire);
                         p->stops = &stops;
                         // The raw pointer is valid only while the tracker owns the timer, and it
                         // is replaced when the factory runs again.
                         timer = p.get();
                         return p;
                       });
  for (int i = 0; i < 10; ++i) {
    w.b = {i, i, 300, 200};
    t.stateChanged();
  }
  EXPECT_EQ(made, 1);
  ASSERT_NE(timer, nullptr);
  // Ten changes arm the one timer ten times, each for the full delay, so a steady drag keeps
  // pushing the capture back.
  EXPECT_EQ(timer->resets, std::vector<std::chrono::milliseconds>(10, windowStateDelay));
  EXPECT_FALSE(windowStateFor("main").has_value());
  timer->fire();
  EXPECT_FALSE(windowStateFor("main").has_value());  // posted, not run
  // Firing only posts the capture to the main loop, and draining the loop runs it. The bounds are
  // read at that point, which gives the last position, 9, and not the first.
  loop.drain();
  EXPECT_EQ(*windowStateFor("main"), (WindowState{9, 9, 300, 200}));

  // Closing stops the pending capture, captures now and saves.
  w.b = {50, 60, 300, 200};
  t.stateChanged();
  // Leaves a capture waiting on the loop, so the close below has to deal with work already posted
  // and not only with an armed timer.
  timer->fire();
  w.b = {70, 80, 300, 200};
  t.closeState();
  EXPECT_EQ(stops, 1);
  // Changed after the close so that a late capture would read other values than the 70, 80 just
  // saved.
  w.b = {1, 1, 1, 1};
  loop.drain();  // the capture posted before the close does nothing
  EXPECT_EQ(decodeWindowStates(slurp(stateJSON())).states.at("main"),
            (WindowState{70, 80, 300, 200}));
  EXPECT_EQ(windowStateFor("main")->X, 70);

  // A refused close: the window is still tracked.
  w.b = {5, 5, 320, 240};
  t.stateChanged();
  // The close gave up the first timer, so the next change asks the factory for a second one, and
  // tracking goes on as before.
  EXPECT_EQ(made, 2);
  timer->fire();
  loop.drain();
  EXPECT_EQ(windowStateFor("main")->Width, 320);
}

class failingStore : public WindowStateStore {
 public:
  int saves = 0;
  bool fail = true;
  Result<WindowStates> LoadWindowStates() override { return WindowStates{}; }
  Error SaveWindowStates(const WindowStates&) override {
    ++saves;
    return fail ? Error::New("disk full") : Error{};
  }
};

TEST_F(StateTest, FailedSaveStaysDirty) {
  auto store = std::make_shared<failingStore>();
  // This store takes the place of the state file, so the saves below can be counted and made to
  // fail at will.
  appState().stateStore = store;
  fakeWindow w;
  w.b = {0, 0, 10, 10};
  captureState("k", &w);
  // The first save fails and must leave the cache dirty, so that the second one tries again. Once
  // that succeeds the third has nothing to write, which makes two calls.
  saveWindowStates();
  store->fail = false;
  saveWindowStates();
  saveWindowStates();  // clean now: no third save
  EXPECT_EQ(store->saves, 2);
}

// ---- recent documents

TEST_F(StateTest, RecentDocumentsLeaveOutDeletedFiles) {
  fs::create_directories(userData);
  const std::string kept = (root / "kept.txt").string();
  const std::string gone = (root / "gone.txt").string();
  spit(kept, "x");
  // One document exists, one does not, and the number is not a path at all, so only the first can
  // be listed.
  const std::string file = "[\"" + kept + "\",\"" + gone + "\",5]";
  spit(userData + "/recent-documents.json", file);
  EXPECT_EQ(App.RecentDocuments(), std::vector<std::string>{kept});
  // The filter applies to the answer alone. Reading the list does not rewrite the file, so the
  // entry of a missing document stays in it.
  EXPECT_EQ(slurp(userData + "/recent-documents.json"), file);

  auto items = recentMenuItems();
  // One document, the separator and the clear item. The label shows only the file name, so the
  // tooltip carries the full path to tell equal names apart.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Label, "kept.txt");
  EXPECT_EQ(items[0]->ToolTip, kept);
  EXPECT_TRUE(items[0]->Click != nullptr);
  EXPECT_EQ(items[1]->Type, "separator");
  EXPECT_EQ(items[2]->Label, "Clear Menu");
  EXPECT_FALSE(items[2]->Disabled);
}

TEST_F(StateTest, EmptyRecentMenuHasOnlyTheDisabledClearItem) {
  auto items = recentMenuItems();
  // Without documents there is nothing to separate, so the separator is left out as well.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Label, "Clear Menu");
  EXPECT_TRUE(items[0]->Disabled);
}

TEST_F(StateTest, ClearRecentDocumentsEmptiesTheFileAndThePlatformList) {
  auto b = std::make_shared<StateBackend>();
  SetBackendFactory([b] { return b; });
  fs::create_directories(userData);
  spit(userData + "/recent-documents.json", "[\"/a\"]");
  // Set by hand because the call ends the process while the application is not running, as the
  // next test shows.
  appState().initialized = true;
  EXPECT_TRUE(App.ClearRecentDocuments().ok());
  // The file is the real evidence of clearing: a listed path that does not exist would be left out
  // of recentDocuments anyway. It is emptied to a valid JSON array and not deleted.
  EXPECT_EQ(slurp(userData + "/recent-documents.json"), "[]");
  EXPECT_EQ(b->app->cleared, 1);
  EXPECT_TRUE(recentDocuments().empty());
  EXPECT_TRUE(strays(userData).empty());
}

TEST_F(StateTest, ClearRecentDocumentsBeforeRunIsFatal) {
  // The statement runs in a child process, so its end does not take the other tests with it. The
  // message is matched as a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(
      (void)clearRecentDocuments(),
      "kivo: App.ClearRecentDocuments called before App.Run; call it once the application is "
      "ready \\(App.WhenReady\\)");
}

TEST(RecentFile, DecodesStringsOnly) {
  EXPECT_EQ(decodeRecentDocuments(R"(["/a", 1, null, "/b"])"),
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(decodeRecentDocuments(R"({"a":1})").empty());
  // An array cut short gives nothing at all, unlike the window-state file, where the entries
  // before a cut are kept.
  EXPECT_TRUE(decodeRecentDocuments(R"(["/a",)").empty());
}

// ---- kept state

TEST_F(StateTest, KeptStateWrittenAndForgotten) {
  const std::string file = userData + "/restoration.state";
  std::vector<uint8_t> bytes = {1, 2, 0, 3};
  // Captures by reference, so later changes to bytes are what the next writeKeptState receives.
  appState().saveState = [&] { return bytes; };

  // Neither a phone nor a development launch: nothing is written.
  writeKeptState();
  EXPECT_FALSE(fs::exists(file));

  devLaunched = true;
  writeKeptState();
  // The length is given explicitly because the third byte is zero and a plain C string would end
  // there. This also shows that the content is written as raw bytes.
  EXPECT_EQ(slurp(file), std::string("\x01\x02\x00\x03", 4));
  // The application's own state is readable by its owner alone, whereas the window-state file is
  // written with 0644.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_TRUE(strays(userData).empty());
  // Development launches keep it at resume.
  forgetKeptState();
  EXPECT_TRUE(fs::exists(file));
  bytes.clear();
  // An empty state removes the file left by the earlier write, so that old bytes are not found at
  // the next start.
  writeKeptState();
  EXPECT_FALSE(fs::exists(file));

  devLaunched = false;
  resetBackend();
  auto b = std::make_shared<DeviceStateBackend>();
  SetBackendFactory([b] { return b; });
  bytes = {9};
  writeKeptState();
  EXPECT_EQ(slurp(file), "\x09");
  // With a phone backend and no development launch, forgetting does delete the file, the opposite
  // of the earlier step.
  forgetKeptState();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace kivo
