/*
 * Resolves the application's named folders and keeps window states, restoration bytes and recent
 * documents in files under its user data folder. A window change starts a timer, the timer posts
 * to the main loop, and the capture made there updates an in-memory cache that saveWindowStates
 * later hands to the store. That cache belongs to the main thread and is loaded on first use,
 * while the host's folders and the recent list each have a mutex. Files are written through
 * writeStateFile, which replaces them atomically, and the window-state decoder keeps the good
 * entries of a damaged file.
 */
#include "kivo/state/state.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "kivo/state/appfile.h"
#include "kivo/app.h"
#include "kivo/app/backend.h"
#include "kivo/base/fatal.h"
#include "kivo/base/quote.h"
#include "kivo/base/task.h"
#include "kivo/app/hooks.h"
#include "kivo/include/kivo/menu.h"
#include "kivo/internal/l10n/l10n.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/startup.h"

namespace kivo {

namespace fs = std::filesystem;

// ---- paths ----------------------------------------------------------------

namespace {

std::mutex dirsMu;
UserDirs hostDirs;  // guarded by dirsMu

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

// Works on a copy, so the fallbacks are looked up anew on each call and never stored. A folder the
// host left empty comes from its XDG variable, then from home: with HOME=/home/u and nothing else
// set, config is /home/u/.config. Without a home it stays empty.
UserDirs currentDirs() {
  std::lock_guard lock(dirsMu);
  UserDirs d = hostDirs;
  if (d.home.empty()) d.home = env("HOME");
  if (d.config.empty()) {
    d.config = env("XDG_CONFIG_HOME");
    if (d.config.empty() && !d.home.empty()) d.config = join(d.home, ".config");
  }
  if (d.cache.empty()) {
    d.cache = env("XDG_CACHE_HOME");
    if (d.cache.empty() && !d.home.empty()) d.cache = join(d.home, ".cache");
  }
  if (d.exe.empty()) {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) d.exe = p.string();
  }
  return d;
}

// The mode is set on the last folder only, also when it already existed; parents created on the
// way keep what the mask gave them.
Error mkdirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error::New("kivo: mkdir " + dir + ": " + ec.message());
  // create_directories uses 0777 before the mask; the app's own folders are 0755.
  ::chmod(dir.c_str(), 0755);
  return {};
}

const char* const kHomeFolders[][2] = {
    {"desktop", "Desktop"}, {"documents", "Documents"}, {"downloads", "Downloads"},
    {"music", "Music"},     {"pictures", "Pictures"},   {"videos", "Videos"},
};

}  // namespace

void setUserDirs(UserDirs dirs) {
  std::lock_guard lock(dirsMu);
  hostDirs = std::move(dirs);
}

void usePlatformDirs(UserDirs dirs, const std::string& appName) {
  // Copied first, because the next line moves dirs away.
  std::string config = dirs.config;
  setUserDirs(std::move(dirs));
  if (config.empty()) return;
  std::lock_guard lock(appState().mu);
  std::string name = appState().name.empty() ? appName : appState().name;
  // Indexing creates an empty entry even when nothing is filled in; appPath treats such an entry
  // as absent. A path already set is left alone.
  auto& slot = appState().paths["userData"];
  if (slot.empty() && !name.empty()) slot = join(config, name);
}

// Picks one of three places. /A.app/Contents/MacOS/a gives /A.app/Contents/Resources, a
// development build gives "resources" under cwd, and anything else gives the executable's own
// folder.
std::string resourceDirFor(const std::string& exe, const std::string& cwd) {
  fs::path d = fs::path(exe).parent_path();
  if (d.filename() == "MacOS" && d.parent_path().filename() == "Contents") {
    return (d.parent_path() / "Resources").string();
  }
  std::string tmp = env("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  fs::path t = fs::path(tmp).lexically_normal();
  fs::path p = d;
  // Looks at the executable's folder and two levels above it. For /tmp/kivo-build1/a/b/app the
  // third step reaches /tmp/kivo-build1, whose parent is the temporary directory; one level deeper
  // would not match.
  for (int i = 0; i < 3 && !p.empty(); ++i) {
    // A development run: the toolchain builds into a scratch folder of the
    // system's temporary directory.
    if (p.parent_path() == t && p.filename().string().rfind("kivo-build", 0) == 0) {
      return (fs::path(cwd) / "resources").string();
    }
    // The root is its own parent, so climbing stops there.
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  return d.string();
}

// An entry in the paths table wins and is returned as it is, without being created. Otherwise the
// name is derived from the user's folders; userData, cache and logs are also created on the way,
// and the rest are only named.
Result<std::string> appPath(const PathName& name) {
  std::string appName;
  {
    std::lock_guard lock(appState().mu);
    auto it = appState().paths.find(name);
    if (it != appState().paths.end() && !it->second.empty()) return it->second;
    appName = appState().name;
  }
  // Without SetName the application's folders are named after the name it
  // reports (its package's, else its executable's), never the shared
  // configuration folder itself.
  if (appName.empty()) appName = App.Name();
  UserDirs d = currentDirs();
  auto owned = [&](std::string dir) -> Result<std::string> {
    if (Error err = mkdirs(dir); !err.ok()) return {"", err};
    return dir;
  };
  if (name == "userData") return owned(join(d.config, appName));
  if (name == "cache") return owned(join(d.cache, appName));
  if (name == "logs") return owned(join(join(d.config, appName), "logs"));
  if (name == "appData") return d.config;
  if (name == "home") return d.home;
  if (name == "temp") {
    if (!d.temp.empty()) return d.temp;
    std::string t = env("TMPDIR");
    return t.empty() ? std::string("/tmp") : t;
  }
  for (const auto& f : kHomeFolders) {
    if (name == f[0]) return join(d.home, f[1]);
  }
  if (name == "exe" || name == "resources") {
    if (d.exe.empty()) return {"", Error::New("cannot find executable path")};
    if (name == "exe") return d.exe;
    if (!d.resources.empty()) return d.resources;
    std::error_code ec;
    // Links are resolved first, so that an executable started through a link finds the resources
    // beside the real file. If that fails, the unresolved path is used.
    auto real = fs::canonical(d.exe, ec);
    return resourceDirFor(ec ? d.exe : real.string(),
                          startDir.empty() ? fs::current_path(ec).string() : startDir);
  }
  return {"", Error::New("kivo: unknown path " + Quote(name))};
}

// ---- atomic writes --------------------------------------------------------

namespace {

Error sysErr(const std::string& what, const std::string& path) {
  return Error::New("kivo: " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

// Chmod comes before the content and sets the mode exactly, since fchmod is not cut by the umask.
// A caller that wants the umask respected must apply it to mode itself, as saveRecent does.
Error writeStateFile(const std::string& path, std::string_view content, unsigned mode) {
  return writeAppFile(path, [&](appFileWriter& w) {
    if (Error err = w.Chmod(mode); !err.ok()) return err;
    return w.Write(content);
  });
}

namespace {

// The whole file; ENOENT is reported through missing.
Result<std::string> readWhole(const std::string& path, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return {"", sysErr("open", path)};
  }
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Built before close, which may change errno.
      Error err = sysErr("read", path);
      ::close(fd);
      return {"", err};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

// ---- window-state file ----------------------------------------------------

namespace {

using nlohmann::json;

// Far beyond any screen, small enough that sums and differences of two
// stay well inside int.
constexpr double kMaxCoord = 1 << 24;

// A number of the file, clamped before it becomes an int.
bool readInt(const json& v, double lo, int& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (std::isnan(d)) return false;
  // Clamping comes before rounding because a double outside int's range cannot be converted: 1e300
  // becomes 16777216, and a width of -5 becomes 0.
  d = std::clamp(d, lo, kMaxCoord);
  out = static_cast<int>(std::lround(d));
  return true;
}

// A missing key leaves its field as it was and unknown keys are ignored, but one known key of the
// wrong type rejects the whole entry. s may then be half filled, so the caller must drop it.
bool decodeEntry(const json& v, WindowState& s) {
  if (!v.is_object()) return false;
  struct field {
    const char* key;
    int WindowState::*m;
    double lo;
  };
  static const field ints[] = {
      {"x", &WindowState::X, -kMaxCoord},
      {"y", &WindowState::Y, -kMaxCoord},
      {"width", &WindowState::Width, 0},
      {"height", &WindowState::Height, 0},
      {"pixelX", &WindowState::PixelX, -kMaxCoord},
      {"pixelY", &WindowState::PixelY, -kMaxCoord},
      {"pixelWidth", &WindowState::PixelWidth, 0},
      {"pixelHeight", &WindowState::PixelHeight, 0},
  };
  for (const auto& f : ints) {
    auto it = v.find(f.key);
    if (it != v.end() && !readInt(*it, f.lo, s.*f.m)) return false;
  }
  for (auto [key, m] : {std::pair{"maximized", &WindowState::Maximized},
                        std::pair{"fullScreen", &WindowState::FullScreen}}) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    if (!it->is_boolean()) return false;
    s.*m = it->get<bool>();
  }
  return true;
}

// A hand-rolled walk over the top-level object so that a bad or cut entry
// costs only itself: each value is located by its brackets and decoded on
// its own.
struct scanner {
  std::string_view t;
  size_t i = 0;

  void ws() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  }
  bool at(char c) {
    ws();
    return i < t.size() && t[i] == c;
  }
  // Past a string starting at i; false when it does not end.
  bool string() {
    if (i >= t.size() || t[i] != '"') return false;
    for (++i; i < t.size(); ++i) {
      // The escaped character is skipped with its backslash, so \" does not end the string.
      if (t[i] == '\\') {
        ++i;
      } else if (t[i] == '"') {
        ++i;
        return true;
      }
    }
    return false;
  }
  // Past one value; depth is the deepest nesting seen.
  bool value(int& depth) {
    ws();
    depth = 0;
    if (i >= t.size()) return false;
    if (t[i] == '"') return string();
    if (t[i] != '{' && t[i] != '[') {
      size_t start = i;
      while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' &&
             t[i] != '\n' && t[i] != '\r' && t[i] != '\t')
        ++i;
      // A bare value must be followed by something. At the very end of the text, 12 could be the
      // start of a 1234 that was cut off.
      return i > start && i < t.size();
    }
    // Only the level is counted, not whether the brackets match in kind: {] passes here and is
    // refused when the slice is parsed. Strings are stepped over whole, so brackets inside them do
    // not count.
    int level = 0;
    while (i < t.size()) {
      char c = t[i];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      // For {"a":[1]} the level runs 1, 2, 1, 0 and depth ends at 2.
      if (c == '{' || c == '[') depth = std::max(depth, ++level);
      if (c == '}' || c == ']') {
        if (--level == 0) {
          ++i;
          return true;
        }
      }
      ++i;
    }
    return false;
  }
};

}  // namespace

// Returns the entries that could be read, with complete telling whether that was everything. A
// text cut inside its third entry still yields the first two, with complete false.
decodedStates decodeWindowStates(std::string_view text) {
  decodedStates out;
  scanner s{text};
  if (!s.at('{')) {
    out.complete = false;
    return out;
  }
  ++s.i;
  if (s.at('}')) {
    ++s.i;
    s.ws();
    out.complete = s.i == text.size();
    return out;
  }
  for (;;) {
    s.ws();
    size_t ks = s.i;
    if (!s.string()) break;
    // Parsed as JSON to undo its escapes. With exceptions turned off a bad key gives a discarded
    // value, which fails the is_string test below.
    auto key = json::parse(text.substr(ks, s.i - ks), nullptr, false);
    if (!s.at(':')) break;
    ++s.i;
    s.ws();
    size_t vs = s.i;
    int depth = 0;
    if (!s.value(depth)) break;
    std::string_view raw = text.substr(vs, s.i - vs);
    // The entry counts only once what follows shows it ended.
    bool more = s.at(',');
    bool last = !more && s.at('}');
    if (!more && !last) break;
    ++s.i;
    WindowState st;
    // An entry is a flat object of depth 1. One nested level is let through, so an unknown key may
    // hold a list or an object; deeper entries are dropped without being parsed.
    bool good = key.is_string() && depth <= 2;
    if (good) {
      auto v = json::parse(raw, nullptr, false);
      good = !v.is_discarded() && decodeEntry(v, st);
    }
    // The first entry of a duplicated key wins; a later one is dropped and marks the result
    // incomplete.
    if (good && out.states.count(key.get<std::string>()) == 0) {
      out.states.emplace(key.get<std::string>(), st);
    } else {
      out.complete = false;
    }
    if (last) {
      s.ws();
      if (s.i != text.size()) out.complete = false;
      return out;
    }
  }
  // Reached when the syntax breaks off and the next entry cannot be located. What was collected so
  // far is still returned.
  out.complete = false;
  return out;
}

std::string encodeWindowStates(const WindowStates& states) {
  json root = json::object();
  for (const auto& [key, s] : states) {
    json e = json::object();
    e["x"] = s.X;
    e["y"] = s.Y;
    e["width"] = s.Width;
    e["height"] = s.Height;
    // False flags and zero pixel values are left out; decodeEntry leaves the fields of missing
    // keys untouched.
    if (s.Maximized) e["maximized"] = true;
    if (s.FullScreen) e["fullScreen"] = true;
    if (s.PixelX != 0) e["pixelX"] = s.PixelX;
    if (s.PixelY != 0) e["pixelY"] = s.PixelY;
    if (s.PixelWidth != 0) e["pixelWidth"] = s.PixelWidth;
    if (s.PixelHeight != 0) e["pixelHeight"] = s.PixelHeight;
    root[key] = std::move(e);
  }
  // The replace handler matters for keys that are not valid UTF-8: dump would throw on them by
  // default.
  return root.dump(2, ' ', false, json::error_handler_t::replace);
}

Result<WindowStates> stateFile::LoadWindowStates() {
  bool missing = false;
  auto text = readWhole(path(), missing);
  // No file yet means no states, which is not an error. Damaged entries are dropped without a
  // word, since only the states are taken from the result.
  if (missing) return WindowStates{};
  if (!text.ok()) return {{}, text.error()};
  return decodeWindowStates(*text).states;
}

Error stateFile::SaveWindowStates(const WindowStates& states) {
  bool missing = false;
  auto text = readWhole(path(), missing);
  // A file that exists but cannot be read stops the save, because replacing it would lose entries
  // nobody has seen.
  if (!missing && !text.ok()) return WrapPrefix("kivo: window states not saved: ", text.error());
  // The caller's states go in first and emplace does not overwrite, so they win over the file's
  // for a shared key. Leaving a key out therefore does not delete it from the file.
  WindowStates merged = states;
  if (!missing) {
    auto old = decodeWindowStates(*text);
    // Entries the file still holds survive a save that did not know them
    // (a load that failed part way, or another process's window).
    for (auto& [k, v] : old.states) merged.emplace(k, v);
  }
  if (Error err = mkdirs(dir_); !err.ok()) return err;
  return writeStateFile(path(), encodeWindowStates(merged), 0644);
}

// ---- window-state cache ---------------------------------------------------

namespace {

// loaded means that a load was tried, not that it succeeded. dirty means that states holds changes
// the store has not accepted yet.
struct stateCache {
  bool loaded = false;
  WindowStates states;
  bool dirty = false;
};
stateCache windowStates;  // main thread only

// A store set by the host wins; otherwise a file store on the user data folder is made for each
// call. The lock is dropped before appPath, which takes the same one. Null means there is nowhere
// to save.
std::shared_ptr<WindowStateStore> currentStore() {
  {
    std::lock_guard lock(appState().mu);
    if (appState().stateStore) return appState().stateStore;
  }
  auto dir = appPath("userData");
  if (!dir.ok() || dir->empty()) return nullptr;
  return std::make_shared<stateFile>(*dir);
}

void loadWindowStates() {
  if (windowStates.loaded) return;
  // Set before the attempt, so a failed load is not repeated and the cache simply starts empty.
  windowStates.loaded = true;
  auto store = currentStore();
  if (!store) return;
  auto got = store->LoadWindowStates();
  if (got.ok()) windowStates.states = std::move(got).value();
}

// Falls back to the first display when none is marked primary. The result points into the vector,
// so it must not outlive it.
const platform::Display* primaryDisplay(const std::vector<platform::Display>& displays) {
  for (const auto& d : displays)
    if (d.Primary) return &d;
  return displays.empty() ? nullptr : &displays.front();
}

// The length two spans share, zero or negative when they are apart. A window at 0 and 800 wide
// against a display starting at 700 gives 800 - 700 = 100. 64-bit sums keep large coordinates from
// overflowing.
int64_t overlap(int64_t a, int64_t aw, int64_t b, int64_t bw) {
  return std::min(a + aw, b + bw) - std::max(a, b);
}

}  // namespace

std::optional<WindowState> windowStateFor(const std::string& key) {
  loadWindowStates();
  auto it = windowStates.states.find(key);
  if (it == windowStates.states.end()) return std::nullopt;
  return it->second;
}

// Applies the saved size and flags, then settles the position in three steps: the platform's own
// restore, the saved point if enough of it is on a display, or centring. Without a saved state of
// positive size the options stay untouched.
void restoreWindowState(const std::string& key, const std::shared_ptr<platform::WindowOptions>& o,
                        const restoreEnv& env) {
  if (key.empty() || !o) return;
  auto saved = windowStateFor(key);
  if (!saved || saved->Width <= 0 || saved->Height <= 0) return;
  const WindowState& s = *saved;
  o->UseContentSize = false;
  o->Maximized = s.Maximized;
  o->FullScreen = s.FullScreen;
  o->Width = s.Width;
  o->Height = s.Height;
  platform::Rect pixels{s.PixelX, s.PixelY, s.PixelWidth, s.PixelHeight};
  // A true result means the platform has placed the window, and nothing below may change it.
  if (env.restore && env.restore(o, pixels)) return;
  const platform::Display* on = nullptr;
  for (const auto& d : env.displays) {
    const auto& w = d.WorkArea;
    // At least 100 by 50 must lie in the work area, or the whole window if it is smaller. On a
    // display spanning 0 to 1920, an 800 wide window at x 1800 shows 120 and passes; at 1850 it
    // shows 70 and fails.
    if (overlap(s.X, s.Width, w.X, w.Width) >= std::min(s.Width, 100) &&
        overlap(s.Y, s.Height, w.Y, w.Height) >= std::min(s.Height, 50)) {
      on = &d;
      break;
    }
  }
  // With no displays the predicate is never called, so front() is not reached on an empty list.
  bool oneScale = std::all_of(env.displays.begin(), env.displays.end(), [&](const auto& d) {
    return d.ScaleFactor == env.displays.front().ScaleFactor;
  });
  // When a platform restore exists but declined, the saved point is used only if no pixel size was
  // stored and all displays share one scale.
  if (on && (!env.restore || (s.PixelWidth == 0 && oneScale))) {
    o->X = s.X;
    o->Y = s.Y;
    o->Center = false;
    return;
  }
  // The saved position is given up here, so the size is cut to fit the primary work area before
  // centring.
  if (const auto* p = primaryDisplay(env.displays)) {
    o->Width = std::min(o->Width, p->WorkArea.Width);
    o->Height = std::min(o->Height, p->WorkArea.Height);
  }
  o->Center = true;
}

// Starts from the cached entry and overwrites only what can be trusted now, so a window closed
// while maximized still remembers its normal size.
void captureState(const std::string& key, stateSource* window) {
  if (key.empty() || !window || !window->open()) return;
  loadWindowStates();
  auto it = windowStates.states.find(key);
  bool had = it != windowStates.states.end();
  WindowState s = had ? it->second : WindowState{};
  bool maximized = window->isMaximized();
  bool full = window->isFullScreen();
  // In these three modes the bounds are not those of the normal window, so the earlier ones are
  // kept and only the flags change.
  if (!maximized && !full && !window->isMinimized()) {
    platform::Rect b = window->bounds();
    auto px = window->pixelBounds();
    if (px && (px->Width < 1 || px->Height < 1)) {
      // A window the platform cannot measure keeps what it had.
    } else if (b.Width > 0 && b.Height > 0) {
      s.X = b.X;
      s.Y = b.Y;
      s.Width = b.Width;
      s.Height = b.Height;
      // Without pixel bounds the four pixel fields become 0, which the encoder leaves out and
      // restoreWindowState reads as not stored.
      platform::Rect p = px.value_or(platform::Rect{});
      s.PixelX = p.X;
      s.PixelY = p.Y;
      s.PixelWidth = p.Width;
      s.PixelHeight = p.Height;
    }
  }
  s.Maximized = maximized;
  s.FullScreen = full;
  // A window never seen at its normal size has nothing worth restoring, so no entry is made.
  if (s.Width < 1 || s.Height < 1) return;
  // An unchanged state does not set dirty, which spares the next save a write.
  if (!had || it->second != s) {
    windowStates.states[key] = s;
    windowStates.dirty = true;
  }
}

void initState(const std::string& key, stateSource* window, const platform::WindowOptions& o,
               const std::vector<platform::Display>& displays) {
  if (key.empty()) return;
  loadWindowStates();
  // A new window that opens maximized or full screen has no normal bounds to capture, and
  // captureState would skip it. The requested bounds are recorded in their place.
  if (windowStates.states.count(key) == 0 && (o.Maximized || o.FullScreen)) {
    WindowState s{o.X, o.Y, o.Width, o.Height, o.Maximized, o.FullScreen};
    if (o.Center) {
      if (const auto* p = primaryDisplay(displays)) {
        // Centring by hand: 800 by 600 in a work area of 1920 by 1040 at 0,0 gives 560,220.
        s.X = p->WorkArea.X + (p->WorkArea.Width - o.Width) / 2;
        s.Y = p->WorkArea.Y + (p->WorkArea.Height - o.Height) / 2;
      }
    }
    windowStates.states[key] = s;
    windowStates.dirty = true;
    return;
  }
  captureState(key, window);
}

void saveWindowStates() {
  if (!windowStates.dirty) return;
  auto store = currentStore();
  if (!store) return;
  // The cache stays dirty when the store fails, so the next save retries.
  if (store->SaveWindowStates(windowStates.states).ok()) windowStates.dirty = false;
}

// The timer is made on the first change and reset on each one, so a run of changes such as a drag
// shares one timer instead of capturing at every step.
void windowStateTracker::stateChanged() {
  if (key_.empty()) return;
  if (!timer_) {
    // The callback holds copies of the key, source and flag rather than the tracker itself, so it
    // does not depend on the tracker being alive.
    timer_ = makeTimer_([key = key_, source = source_, live = live_] {
      // Timers only post: captures run on the main loop with the rest.
      loop.post([key, source, live] {
        // This is the flag from when the timer was made. closeState clears it and installs
        // another, so a capture posted before the close does nothing.
        if (*live) captureState(key, source.get());
      });
    });
  }
  if (timer_) timer_->reset(windowStateDelay);
}

void windowStateTracker::closeState() {
  if (timer_) timer_->stop();
  // A capture already posted is void; a close that is refused keeps the
  // window tracked, with a fresh timer for its next change.
  *live_ = false;
  live_ = std::make_shared<bool>(true);
  timer_.reset();
  // The last state is captured here directly, without waiting for the timer, and saved at once.
  captureState(key_, source_.get());
  saveWindowStates();
}

void resetWindowStatesForTesting() { windowStates = stateCache{}; }

// ---- stale temporaries ----------------------------------------------------

bool isStateTemporary(std::string_view name) {
  // "." + the state file's name + "." + 8 letters of the random alphabet + ".tmp"
  for (std::string_view file :
       {"window-state.json", "recent-documents.json", "restoration.state"}) {
    // Checked first so that the indexing below stays in range. For window-state.json the length is
    // 1 + 17 + 1 + 8 + 4 = 31, and the drawn letters start at index 19.
    if (name.size() != 1 + file.size() + 1 + 8 + 4) continue;
    if (name[0] != '.' || name.substr(1, file.size()) != file || name[1 + file.size()] != '.' ||
        !name.ends_with(".tmp"))
      continue;
    std::string_view draw = name.substr(2 + file.size(), 8);
    if (std::all_of(draw.begin(), draw.end(),
                    [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'); }))
      return true;
  }
  return false;
}

void removeStaleStateTemporaries() {
  std::string dir, appName;
  {
    std::lock_guard lock(appState().mu);
    auto it = appState().paths.find("userData");
    if (it != appState().paths.end()) dir = it->second;
    appName = appState().name;
  }
  // Found as appPath finds it, without making the folder.
  if (dir.empty()) {
    std::string config = currentDirs().config;
    // Without a name the folder would be the shared configuration folder itself, which must not be
    // searched.
    if (config.empty() || appName.empty()) return;
    dir = join(config, appName);
  }
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Only plain files: what a write left behind, never a link's target.
    if (!isStateTemporary(name) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    // Removal has its own error code, so one file that cannot be deleted does not end the loop,
    // which stops on ec.
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

// ---- kept state -----------------------------------------------------------

namespace {

std::string keptStatePath() {
  auto dir = appPath("userData");
  if (!dir.ok() || dir->empty()) return "";
  return join(*dir, "restoration.state");
}

}  // namespace

void writeKeptState() {
  std::function<std::vector<uint8_t>()> producer;
  {
    std::lock_guard lock(appState().mu);
    // Copied under the lock and called after it is released, so the producer may itself use
    // functions that take appState().mu.
    producer = appState().saveState;
  }
  if (!producer) return;
  if (!device().second && !devLaunched) return;
  std::vector<uint8_t> bytes = producer();
  std::string path = keptStatePath();
  if (path.empty()) return;
  // No bytes means there is nothing to restore, so a file from an earlier run is removed rather
  // than left to be found.
  if (bytes.empty()) {
    ::unlink(path.c_str());
    return;
  }
  (void)mkdirs(fs::path(path).parent_path().string());
  (void)writeStateFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
}

void forgetKeptState() {
  // Narrower than the test in writeKeptState: with devLaunched set, that function may write the
  // file but this one leaves it in place.
  if (!device().second || devLaunched) return;
  std::string path = keptStatePath();
  if (!path.empty()) ::unlink(path.c_str());
}

// ---- recent documents -----------------------------------------------------

namespace {

// mu guards both fields. loaded becomes true at the first attempt to read, or at a clear.
struct recentList {
  std::mutex mu;
  bool loaded = false;
  std::vector<std::string> paths;
};
recentList recentDocs;

std::string recentPath() {
  auto dir = appPath("userData");
  if (!dir.ok() || dir->empty()) return "";
  return join(*dir, "recent-documents.json");
}

// Under recentDocs.mu.
void loadRecentLocked() {
  if (recentDocs.loaded) return;
  // Set even if the read then fails; the list stays empty and the file is not tried again.
  recentDocs.loaded = true;
  std::string path = recentPath();
  if (path.empty()) return;
  bool missing = false;
  auto text = readWhole(path, missing);
  if (!text.ok()) return;
  recentDocs.paths = decodeRecentDocuments(*text);
}

Error saveRecent(const std::vector<std::string>& list) {
  // Posted rather than called, because clearRecentDocuments holds recentDocs.mu here and
  // recentDocuments, which builds the menu items, takes the same mutex.
  loop.post([] { updateRecentMenus(); });
  std::string path = recentPath();
  if (path.empty()) return Error::New("kivo: recent documents: no user data directory");
  json arr = json::array();
  for (const auto& p : list) arr.push_back(p);
  // writeStateFile sets its mode exactly, so the umask is applied by hand: 0666 under a mask of
  // 022 gives 0644.
  return writeStateFile(path, arr.dump(-1, ' ', false, json::error_handler_t::replace),
                        0666 & ~currentUmask());
}

}  // namespace

unsigned currentUmask() {
  // The umask can only be read by setting another, so it is set and put back at once. The static
  // keeps the answer, and a later change of the mask is not seen.
  static const unsigned mask = [] {
    mode_t m = ::umask(022);
    ::umask(m);
    return static_cast<unsigned>(m);
  }();
  return mask;
}

// Anything but an array gives an empty list, and elements that are not strings are skipped, so one
// bad element does not cost the others.
std::vector<std::string> decodeRecentDocuments(std::string_view text) {
  std::vector<std::string> out;
  auto v = json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_array()) return out;
  for (const auto& e : v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<std::string> recentDocuments() {
  std::vector<std::string> list;
  {
    std::lock_guard lock(recentDocs.mu);
    loadRecentLocked();
    list = recentDocs.paths;
  }
  // The files are checked after the lock is released, and only the copy is filtered. A path whose
  // file is missing now stays in the stored list and shows again once the file is back.
  std::erase_if(list, [](const std::string& p) {
    std::error_code ec;
    return !fs::exists(p, ec);
  });
  return list;
}

Error clearRecentDocuments() {
  if (!appState().initialized && isMainThread()) {
    Fatal(
        "kivo: App.ClearRecentDocuments called before App.Run; call it once the application is "
        "ready (App.WhenReady)");
  }
  Error saveErr;
  {
    std::lock_guard lock(recentDocs.mu);
    // Marked loaded without reading, so that a later first use cannot bring the old list back from
    // the file.
    recentDocs.loaded = true;
    recentDocs.paths.clear();
    saveErr = saveRecent(recentDocs.paths);
  }
  Error platErr;
  // The mutex is free again by now, so the main thread can take it while this call is pending.
  onMain([&] {
    if (auto app = backend()->App()) platErr = app->ClearRecentDocuments();
  });
  // Both steps run whatever the other did; if both fail, the two texts are joined with a newline.
  if (saveErr.ok()) return platErr;
  if (platErr.ok()) return saveErr;
  return Error::New(saveErr.text() + "\n" + platErr.text());
}

// Builds one item per document that still exists, then a separator if there were any, then the
// clearing item, which is disabled for an empty list.
std::vector<std::shared_ptr<MenuItem>> recentMenuItems() {
  std::vector<std::shared_ptr<MenuItem>> out;
  for (const auto& path : recentDocuments()) {
    auto it = std::make_shared<MenuItem>();
    it->Label = fs::path(path).filename().string();
    it->ToolTip = path;
    it->Click = [path](const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>&) {
      // No document kinds are registered, so the open-file listeners get it.
      Go([path] { fire1(appState().onOpenFile, path); }, "kivo-recent-open");
    };
    out.push_back(std::move(it));
  }
  bool any = !out.empty();
  if (any) {
    auto sep = std::make_shared<MenuItem>();
    sep->Type = "separator";
    out.push_back(std::move(sep));
  }
  auto clear = std::make_shared<MenuItem>();
  auto shown = shownLocale();
  clear->Label = l10n::Text(shown ? shown->locale : "", "menuClearRecent");
  clear->Disabled = !any;
  clear->Click = [](const std::shared_ptr<MenuItem>&, const std::shared_ptr<Window>&) {
    // Clearing writes and syncs a file, so it runs as a task of its own instead of inside the
    // click.
    Go(
        [] {
          if (Error err = clearRecentDocuments(); !err.ok())
            std::fprintf(stderr, "kivo: recent documents: %s\n", err.text().c_str());
        },
        "kivo-recent-clear");
  };
  out.push_back(std::move(clear));
  return out;
}

Result<std::string> Application::Path(const std::string& name) { return appPath(name); }
std::vector<std::string> Application::RecentDocuments() { return recentDocuments(); }
Error Application::ClearRecentDocuments() { return clearRecentDocuments(); }

void resetRecentForTesting() {
  std::lock_guard lock(recentDocs.mu);
  // The next use reads the file again, since only the memory is reset and the file stays.
  recentDocs.loaded = false;
  recentDocs.paths.clear();
}

}  // namespace kivo
