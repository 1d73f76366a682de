// State kept between runs: well-known paths, window geometry by state key,
// recent documents and the state kept across an end the system caused.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/app/app_internal.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/window.h"

namespace kivo {

class MenuItem;

// ---- paths

// The platform's per-user directories. On the phone the host reports them
// (its application information); elsewhere they come from the environment.
struct UserDirs {
  std::string config;     // per-user configuration (application support)
  std::string cache;      // per-user caches
  std::string home;       // the user's home (the app's container on the phone)
  std::string temp;       // empty: TMPDIR, else "/tmp"
  std::string exe;        // the running executable
  std::string resources;  // empty: derived from exe
};
void setUserDirs(UserDirs dirs);
// The host's directories, and "userData" in the override table when the
// product set none (the locale file and the state files live there).
void usePlatformDirs(UserDirs dirs, const std::string& appName);

// Path of Application: the override, else the default; creates the
// application-owned directories.
Result<std::string> appPath(const PathName& name);

// The resource directory for an executable and working directory.
std::string resourceDirFor(const std::string& exe, const std::string& cwd);

// ---- window states

struct WindowState {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
  bool FullScreen = false;
  int PixelX = 0;
  int PixelY = 0;
  int PixelWidth = 0;
  int PixelHeight = 0;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};
using WindowStates = std::map<std::string, WindowState>;

class WindowStateStore {
 public:
  virtual ~WindowStateStore() = default;
  virtual Result<WindowStates> LoadWindowStates() = 0;
  virtual Error SaveWindowStates(const WindowStates& states) = 0;
};

// The entries of a window-state file. A bad entry is skipped, and a file
// cut short keeps every entry that ended before the cut; complete is false
// when anything was skipped or the text did not end well.
struct decodedStates {
  WindowStates states;
  bool complete = true;
};
decodedStates decodeWindowStates(std::string_view text);
std::string encodeWindowStates(const WindowStates& states);

// "window-state.json" in the given directory.
class stateFile : public WindowStateStore {
 public:
  explicit stateFile(std::string dir) : dir_(std::move(dir)) {}
  // A missing file is an empty map. A file that was read but held bad
  // entries gives its good entries and no error.
  Result<WindowStates> LoadWindowStates() override;
  // Refuses to replace a file that exists but cannot be read, so that
  // nothing in it is lost to a passing fault; entries of the file whose key
  // the map lacks are kept when the file could not be decoded whole.
  Error SaveWindowStates(const WindowStates& states) override;
  std::string path() const { return dir_ + "/window-state.json"; }

 private:
  std::string dir_;
};

// What the state capture needs of a platform window.
class stateSource {
 public:
  virtual ~stateSource() = default;
  virtual bool isMaximized() = 0;
  virtual bool isFullScreen() = 0;
  virtual bool isMinimized() = 0;
  virtual platform::Rect bounds() = 0;
  // Device-pixel bounds, for platforms that report them.
  virtual std::optional<platform::Rect> pixelBounds() = 0;
  // False once the platform window is gone: nothing is captured then.
  virtual bool open() { return true; }
};

// The platform facts that restoring uses.
struct restoreEnv {
  std::vector<platform::Display> displays;
  // The backend's RestoreWindowState, when it offers one.
  std::function<bool(std::shared_ptr<platform::WindowOptions>, const platform::Rect&)> restore;
};

// Main thread only.
void restoreWindowState(const std::string& key, const std::shared_ptr<platform::WindowOptions>& o,
                        const restoreEnv& env);
void initState(const std::string& key, stateSource* window, const platform::WindowOptions& o,
               const std::vector<platform::Display>& displays);
void captureState(const std::string& key, stateSource* window);
// saveWindowStates (hooks.h) writes the cache when it is dirty.

// The quiet time after the last move or resize before a capture.
inline constexpr std::chrono::milliseconds windowStateDelay{300};

// A restartable one-shot timer; the window model supplies the platform's.
class stateTimer {
 public:
  virtual ~stateTimer() = default;
  // Arms the timer to fire after d, replacing a pending firing.
  virtual void reset(std::chrono::milliseconds d) = 0;
  virtual void stop() = 0;
};
using stateTimerFactory = std::function<std::unique_ptr<stateTimer>(std::function<void()> fire)>;

// The state tracking of one window with a StateKey (main thread only).
class windowStateTracker {
 public:
  // The source is shared with captures still waiting on the main loop.
  windowStateTracker(std::string key, std::shared_ptr<stateSource> source,
                     stateTimerFactory makeTimer)
      : key_(std::move(key)), source_(std::move(source)), makeTimer_(std::move(makeTimer)) {}
  // Every move, resize, minimize, restore, maximize, unmaximize and
  // full-screen change: the capture waits for windowStateDelay of quiet.
  void stateChanged();
  // The platform may close the window, or it was destroyed: capture now
  // and save.
  void closeState();

 private:
  std::string key_;
  std::shared_ptr<stateSource> source_;
  stateTimerFactory makeTimer_;
  std::unique_ptr<stateTimer> timer_;
  // Cleared by closeState so that a capture posted before it does nothing.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

// The cached state for a key (tests and the window model).
std::optional<WindowState> windowStateFor(const std::string& key);
// For tests: forgets the cache so the next use loads again.
void resetWindowStatesForTesting();

// ---- recent documents

std::vector<std::string> recentDocuments();
Error clearRecentDocuments();
// The "Open Recent" items: one per document, a separator, "Clear Menu".
std::vector<std::shared_ptr<MenuItem>> recentMenuItems();
void resetRecentForTesting();
// The paths of a "recent-documents.json" text: its string entries, none
// when it is not a JSON array.
std::vector<std::string> decodeRecentDocuments(std::string_view text);
// Rebuilds every "openRecent" submenu (main thread, once ready).
void updateRecentMenus();
// The process's file-creation mask.
unsigned currentUmask();

// ---- writing

// A state file written through writeAppFile, with its permission bits set
// on the temporary before any content reaches it.
Error writeStateFile(const std::string& path, std::string_view content, unsigned mode);

}  // namespace kivo
