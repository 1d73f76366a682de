/*
 * Carries the application from start to end around one AppState shared by the whole process. Run
 * prepares the backend and blocks in its loop; handleReady then opens the gate for waiting tasks
 * and runs the queued callbacks, and finish cleans up once the loop has returned. Quit and
 * Relaunch post to the main loop, where prepareQuit asks listeners and windows for consent before
 * stopLoop ends the loop. Settings, the ready flag and the callback queue are guarded by
 * AppState's mutex, which is released before listeners, callbacks or the backend are called.
 */
#include "kivo/app.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "kivo/app/app_internal.h"
#include "kivo/app/backend.h"
#include "kivo/base/task.h"
#include "kivo/app/dock.h"
#include "kivo/app/hooks.h"
#include "kivo/app/launchargs.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/nativecalls.h"
#include "kivo/app/process.h"
#include "kivo/app/startup.h"
#include "kivo/app/windowlist.h"

namespace kivo {

Application App;

// Kept as a bare count so that it fits an atomic: the timer code and a test may touch it from
// different threads. The default is 3,000,000,000.
std::atomic<std::chrono::nanoseconds::rep> stopGraceNanos{
    std::chrono::nanoseconds(std::chrono::seconds(3)).count()};

namespace {

const Error errRunTwice = Error::New("kivo: App.Run called twice");
const Error errRunOffMain = Error::New("kivo: App.Run must be called from the main thread");

// Bumped by the test reset, so that a grace timer armed by an earlier
// application does not end a later one.
std::atomic<uint64_t> generation{0};

// The remembered answer of packageInfo, guarded by mu. known says that the platform was really
// asked; ok says whether an identity was found, so known with ok false is a remembered "none".
struct packageCache {
  std::mutex mu;
  bool known = false;
  platform::PackageInfo info;
  bool ok = false;
};
packageCache package;

}  // namespace

std::chrono::nanoseconds stopGrace() { return std::chrono::nanoseconds(stopGraceNanos.load()); }
void setStopGrace(std::chrono::nanoseconds d) { stopGraceNanos.store(d.count()); }

// Answers from the cache or asks the platform once. The lock is not held across onMain, since the
// main thread may want the same lock; two threads can therefore both ask, and the first to store
// its answer wins.
packageResult packageInfo() {
  {
    std::lock_guard<std::mutex> lock(package.mu);
    if (package.known)
      return {package.info.Name, package.info.Version, package.info.Identifier, package.ok};
  }
  // Asked on the main thread, like every platform operation; when the loop
  // has shut down the answer stays unknown and the build identity serves.
  platform::PackageInfo info;
  // asked is set inside the posted function, so it stays false when the loop has shut down and the
  // function did not run.
  bool has = false, asked = false;
  onMain([&] {
    if (auto p = backend()->App()->Package()) {
      info = *p;
      has = true;
    }
    asked = true;
  });
  // The build identity counts only when it has an identifier; a name or version alone is not
  // enough.
  if (!has) {
    has = !packageIdentifier.empty();
    info = has ? platform::PackageInfo{std::string(packageName), std::string(packageVersion),
                                       std::string(packageIdentifier)}
               : platform::PackageInfo{};
  }
  std::lock_guard<std::mutex> lock(package.mu);
  // A fallback used because nobody could be asked is returned but not stored, so it never passes
  // for the platform's answer.
  if (asked && !package.known) {
    package.known = true;
    package.info = info;
    package.ok = has;
  }
  return {info.Name, info.Version, info.Identifier, has};
}

// The ready gate is a cancellable context: closeReady cancels it, which wakes every task waiting
// on readyCh at once.
AppState::AppState() {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  readyCh = ctx;
  closeReady = cancel;
  Dock = std::make_shared<kivo::Dock>();
  JumpList = std::make_shared<kivo::JumpList>();
}

AppState& appState() {
  // Made on first use: other files' static initialisation may register
  // listeners before this file's globals exist.
  static AppState* s = new AppState();
  // The object is never deleted, so static destructors and tasks still running at exit can use it.
  return *s;
}

// --- product operations ---

Error Application::Run() {
  // With the variable set, the program writes its declarations and returns before any thread check
  // or backend work, so this mode leaves running untouched.
  if (const char* path = std::getenv("KIVO_GENERATE"); path != nullptr && *path != '\0') {
    return writeDeclarations(path);
  }
  takeDevMarker();
  // Checked before running is set: a call from the wrong thread must not use up the one permitted
  // Run.
  if (!isMainThread()) return errRunOffMain;
  AppState& s = appState();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.running) return errRunTwice;
    // finish leaves this set, so a second Run is refused even after the first has ended.
    s.running = true;
  }
  if (!startExe.empty()) {
    std::string dir = std::filesystem::path(startExe).parent_path().string();
    // The directory is captured by value because the task may outlive this block; the start does
    // not wait for the cleanup.
    Go([dir] { removeUpdateLeftovers(dir); }, "kivo-cleanup");
  }

  auto b = backend();
  platform::AppOptions opts;
  // Name and ActivationPolicy lock mu themselves, so they must be called outside the block below
  // that holds it; the mutex is not recursive.
  opts.Name = Name();
  opts.ActivationPolicy = ActivationPolicy();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    opts.DMABUFRenderer = s.dmabuf;
  }
  opts.Background = devBackground;
  if (Error err = b->Init(appHandlerInstance(), opts)) {
    // The application ends here without becoming ready: tasks waiting for
    // readiness must not wait for ever, and later windows are already gone.
    s.ended = true;
    // ready stays false here, so waitReady wakes and returns false. finish is not called on this
    // path, and OnQuit listeners hear nothing.
    s.closeReady();
    return err;
  }

  s.initialized = true;
  startModules();
  startLocale();
  std::shared_ptr<kivo::Menu> dockMenu;
  {
    // A menu set on the dock before Run is applied now. It is copied out so that the dock's lock
    // is free again during the platform call.
    std::lock_guard<std::mutex> lock(s.Dock->mu);
    dockMenu = s.Dock->menu;
  }
  if (dockMenu) b->App()->SetDockMenu(menuSnapshot(dockMenu));

  quitOnSignals();
  // Work posted before Run is drained as soon as the loop starts.
  b->Signal();
  // Blocks until the loop ends. finish follows even when the loop failed, so state is saved and
  // OnQuit fires before the error is returned.
  Error err = b->Run();
  s.finish();
  return err;
}

// The test of ready and the push happen under one lock, the same one handleReady holds when it
// sets ready and takes the queue, so no callback falls between the two. Once ready, the function
// is posted and does not run inside this call, even on the main thread.
void Application::WhenReady(std::function<void()> fn) {
  AppState& s = appState();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.ready) {
      s.whenReady.push_back(std::move(fn));
      return;
    }
  }
  loop.post(std::move(fn));
}

bool waitReady() {
  AppState& s = appState();
  ContextPtr ch;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    ch = s.readyCh;
  }
  // Waits without the lock, because handleReady needs it to become ready. The gate also opens when
  // the application ends early, hence the separate question about the flag.
  ch->Wait();
  return App.IsReady();
}

bool Application::IsReady() {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.ready;
}

// Returns at once; the listeners and windows are asked later on the main loop. After the loop has
// shut down the request is dropped.
void Application::Quit() {
  loop.post([] { appState().quit(); });
}

void Application::Relaunch(std::vector<std::string> args) {
  loop.post([args = std::move(args)]() mutable {
    AppState& s = appState();
    {
      std::lock_guard<std::mutex> lock(s.mu);
      // Recorded before the quit begins, because finish reads it after the loop has ended.
      s.relaunch = true;
      s.relaunchArgs = std::move(args);
    }
    // Consent was already given. finish will still see the flag set above, so the loop only has to
    // be told to stop again.
    if (s.stopping) {
      backend()->Quit();
      return;
    }
    if (s.prepareQuit()) {
      s.stopLoop();
      return;
    }
    // The quit was refused, and the relaunch with it: a later, ordinary quit
    // must not start the program again.
    std::lock_guard<std::mutex> lock(s.mu);
    s.relaunch = false;
    s.relaunchArgs.clear();
  });
}

// Tries the name set by the product, the package's name, then the executable's file name. The lock
// is released before packageInfo, which may wait for a main thread that needs the same lock.
std::string Application::Name() {
  AppState& s = appState();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.name.empty()) return s.name;
  }
  if (auto p = packageInfo(); p.ok && !p.name.empty()) return p.name;
  if (startExe.empty()) return "Kivo";
  std::string base = std::filesystem::path(startExe).filename().string();
  // "notes.exe" has nine characters and becomes "notes"; a file called just ".exe" keeps its name,
  // since stripping it would leave nothing.
  if (base.size() > 4 && base.ends_with(".exe")) base.resize(base.size() - 4);
  return base;
}

void Application::SetName(std::string n) {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.name = std::move(n);
}

std::string Application::Version() {
  AppState& s = appState();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.version.empty()) return s.version;
  }
  // As for the name: the package's own version when the product set none.
  if (auto p = packageInfo(); p.ok) return p.version;
  return {};
}

void Application::SetVersion(std::string v) {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.version = std::move(v);
}

// An empty stored policy reads as "regular", so setting an empty one restores the default. Run
// copies the value into the backend's options before Init.
kivo::ActivationPolicy Application::ActivationPolicy() {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.policy.empty() ? "regular" : s.policy;
}

void Application::SetActivationPolicy(kivo::ActivationPolicy p) {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.policy = std::move(p);
}

std::shared_ptr<kivo::Menu> Application::Menu() {
  AppState& s = appState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.menu;
}

// This and the registrations below only add to a list of AppState, so they work before Run.
RemoveFunc Application::OnReady(std::function<void()> fn) {
  return appState().onReady.add(std::move(fn));
}
RemoveFunc Application::OnWindowAllClosed(std::function<void()> fn) {
  return appState().onWindowAllClosed.add(std::move(fn));
}
// The listener gets the event by reference: prepareQuit looks at it afterwards to see whether the
// quit was refused, while endSession does not.
RemoveFunc Application::OnBeforeQuit(std::function<void(QuitEvent&)> fn) {
  return appState().onBeforeQuit.add(std::move(fn));
}
RemoveFunc Application::OnWillQuit(std::function<void(QuitEvent&)> fn) {
  return appState().onWillQuit.add(std::move(fn));
}
RemoveFunc Application::OnQuitCanceled(std::function<void()> fn) {
  return appState().onQuitCanceled.add(std::move(fn));
}
RemoveFunc Application::OnQuit(std::function<void()> fn) {
  return appState().onQuit.add(std::move(fn));
}
RemoveFunc Application::OnMemoryWarning(std::function<void()> fn) {
  return appState().onMemoryWarning.add(std::move(fn));
}
RemoveFunc Application::OnActivate(std::function<void(bool)> fn) {
  return appState().onActivate.add(std::move(fn));
}
RemoveFunc Application::OnDidBecomeActive(std::function<void()> fn) {
  return appState().onDidBecomeActive.add(std::move(fn));
}
RemoveFunc Application::OnDidResignActive(std::function<void()> fn) {
  return appState().onDidResignActive.add(std::move(fn));
}
RemoveFunc Application::OnOpenURL(std::function<void(const std::string&)> fn) {
  return appState().onOpenURL.add(std::move(fn));
}
RemoveFunc Application::OnOpenFile(std::function<void(const std::string&)> fn) {
  return appState().onOpenFile.add(std::move(fn));
}
RemoveFunc Application::OnWindowCreated(
    std::function<void(const std::shared_ptr<kivo::Window>&)> fn) {
  return appState().onWindowCreated.add(std::move(fn));
}
RemoveFunc Application::OnNotificationClick(std::function<void(const std::string&)> fn) {
  return appState().onNotificationClick.add(std::move(fn));
}

// --- lifecycle ---

void AppState::handleReady() {
  // The default menu is built outside the lock, and only if the product set none. menuSet is read
  // again below, because the product may set a menu in between.
  bool productMenu;
  {
    std::lock_guard<std::mutex> lock(mu);
    productMenu = menuSet;
  }
  std::shared_ptr<kivo::Menu> fallback;
  if (!productMenu) fallback = defaultMenu();

  std::vector<std::function<void()>> taken;
  std::shared_ptr<kivo::Menu> current;
  {
    std::lock_guard<std::mutex> lock(mu);
    ready = true;
    // Taking the queue in the step that sets ready means a WhenReady made from one of these
    // callbacks is posted and cannot grow the list being walked.
    taken.swap(whenReady);
    if (!menuSet) menu = fallback;
    current = menu;
  }
  closeReady();
  // No state file is being written yet: what a crash left can go.
  removeStaleStateTemporaries();
  backend()->SetApplicationMenu(menuSnapshot(current));
  fire(onReady);
  for (auto& fn : taken) fn();
  // Posted, so the launch arguments are handled after the ready listeners and callbacks have
  // returned and whatever they registered is in place.
  loop.post(launchArgs);
}

void AppState::quit() {
  if (stopping) {
    backend()->Quit();
    return;
  }
  if (prepareQuit()) stopLoop();
}

// Asks everyone who may refuse: the before-quit listeners, each window, then the will-quit
// listeners. True means nobody refused, and quitting then stays set; false leaves the application
// running. A call made while a quit is under way gets false without any event.
bool AppState::prepareQuit() {
  if (quitting) return false;
  QuitEvent before;
  fire1(onBeforeQuit, before);
  if (before.DefaultPrevented()) {
    fire(onQuitCanceled);
    return false;
  }
  // Also tells lastWindowClosed to stay quiet while the loop below closes the windows.
  quitting = true;

  bool allClosed = true;
  for (const auto& w : windows.list()) {
    // The first refusal ends the walk. With three windows and a refusal by the second, the first
    // is already closed and the third is not asked.
    if (!w->close()) {
      allClosed = false;
      break;
    }
  }
  bool willQuitPrevented = false;
  if (allClosed) {
    QuitEvent will;
    fire1(onWillQuit, will);
    willQuitPrevented = will.DefaultPrevented();
  }
  if (!allClosed || willQuitPrevented) {
    // Cleared before the listeners run, so that one of them can start a new quit.
    quitting = false;
    fire(onQuitCanceled);
    return false;
  }
  // Must come after the last possible refusal: closing the native calls fails the pending requests
  // and would harm an application that goes on.
  flushClipboard();
  nativeCalls.close();
  return true;
}

void AppState::stopLoop() {
  loopStopping();
  backend()->Quit();
}

void AppState::loopStopping() {
  stopping = true;
  auto grace = stopGrace();
  // A grace of zero or less means no timer: the loop may then take as long as it likes to stop.
  if (grace <= std::chrono::nanoseconds::zero()) return;
  uint64_t gen = generation.load();
  Go(
      [grace, gen] {
        std::this_thread::sleep_for(grace);
        // The timer thread only posts, so forceStop runs on the main thread. If the loop has shut
        // down by then, the post is refused and nothing happens.
        if (generation.load() == gen) loop.post([] { appState().forceStop(); });
      },
      "kivo-stop-grace");
}

// For a loop that still runs work but did not stop in time. It does the normal cleanup and then
// leaves the process with code 0, so Run does not return; after an ordinary end it does nothing.
void AppState::forceStop() {
  if (ended) return;
  finish();
  exitProcess(0);
}

// The session ends whatever anyone answers: the same notices go out as in prepareQuit, but their
// PreventDefault is not looked at. Both flags are set first so that closing the windows cannot
// start an ordinary quit.
void AppState::endSession() {
  if (quitting || stopping || ended) return;
  quitting = true;
  stopping = true;
  QuitEvent before;
  before.SessionEnding = true;
  fire1(onBeforeQuit, before);
  for (const auto& w : windows.list()) {
    if (!w->hasNative()) continue;
    w->fireClose();
    w->destroy();
  }
  QuitEvent will;
  will.SessionEnding = true;
  fire1(onWillQuit, will);
  flushClipboard();
  nativeCalls.close();
}

void AppState::finish() {
  // Run and forceStop both come here; the exchange lets only the first one through.
  if (finished.exchange(true)) return;
  ended = true;
  // Wakes the tasks waiting for readiness when the end came first.
  closeReady();
  // Repeated for ends that did not pass through prepareQuit, such as a backend loop that returned
  // by itself.
  nativeCalls.close();
  stopFileWatches();
  stopClipboard();
  backend()->Clipboard()->Close();
  saveWindowStates();
  fire(onQuit);
  if (auto exit = std::dynamic_pointer_cast<platform::ExitBackend>(backend())) exit->Exiting();
  bool again;
  std::vector<std::string> args;
  {
    std::lock_guard<std::mutex> lock(mu);
    again = relaunch;
    args = relaunchArgs;
  }
  if (again) {
    bool given = !args.empty();
    // Without new arguments the program restarts with its old ones, minus the program name at
    // index 0: {"app", "--x"} gives {"--x"}. given tells relaunchProgram which case it has.
    if (!given && processArgs.size() > 1) args.assign(processArgs.begin() + 1, processArgs.end());
    relaunchProgram(args, given);
  }
  // From here post returns false and onMain skips its function, so other threads do not wait for a
  // main thread that has left the loop.
  loop.shutdown();
}

// Any listener takes over the decision, and the application stays open unless it quits. With none,
// the quit is posted, so it starts after the current close has returned.
void AppState::lastWindowClosed() {
  if (quitting) return;
  if (onWindowAllClosed.len() > 0) {
    fire(onWindowAllClosed);
    return;
  }
  loop.post([this] { quit(); });
}

// --- test reset ---

void AppState::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    name.clear();
    version.clear();
    policy.clear();
    dmabuf.clear();
    running = false;
    ready = false;
    // A cancelled context stays cancelled, so the next application needs a gate of its own.
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    readyCh = ctx;
    closeReady = cancel;
    whenReady.clear();
    menu.reset();
    menuSet = false;
    paths.clear();
    stateStore.reset();
    relaunch = false;
    relaunchArgs.clear();
    Dock = std::make_shared<kivo::Dock>();
    JumpList = std::make_shared<kivo::JumpList>();
    saveState = nullptr;
    keepingState = false;
  }
  finished = false;
  quitting = false;
  stopping = false;
  ended = false;
  initialized = false;
  // These lists share one type, listeners without arguments, and fit in one loop; the others are
  // cleared one by one.
  for (auto* l : {&onReady, &onWindowAllClosed, &onQuitCanceled, &onQuit, &onMemoryWarning,
                  &onDidBecomeActive, &onDidResignActive}) {
    l->clear();
  }
  onBeforeQuit.clear();
  onWillQuit.clear();
  onActivate.clear();
  onOpenURL.clear();
  onOpenFile.clear();
  onWindowCreated.clear();
  onNotificationClick.clear();
}

void ResetAppForTesting() {
  // Raised first, so that a grace timer still sleeping finds a different number when it wakes and
  // posts nothing.
  generation++;
  appState().reset();
  loop.reset();
  nativeCalls.reset();
  windows.reset();
  resetHandledSchemes();
  resetModulesForTesting();
  {
    std::lock_guard<std::mutex> lock(package.mu);
    package.known = false;
    package.info = {};
    package.ok = false;
  }
  resetBackend();
  // Must match the initial value of stopGraceNanos, or later tests would run with another grace
  // than the program.
  setStopGrace(std::chrono::seconds(3));
}

}  // namespace kivo
