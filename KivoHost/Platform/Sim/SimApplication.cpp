/*
 * Plays the operating system to an app on a headless device, as the process-wide application with
 * simulated services behind it. An app delegate is stored by launch(), connectScene() asks it for
 * each scene's own delegate, and the transition methods then move the scene between states and
 * call that delegate on the way. connected_ holds the scenes on show and sessions_ the sessions
 * alive; a session can outlast its scene and be connected again. Completions and session
 * destruction are put on the main queue, so they take effect only once settle() or run() serves
 * it. Settings changes reach the app as new scene traits or as notifications.
 */
#include "KivoHost/Platform/Sim/SimApplication.h"

#include <algorithm>
#include <chrono>

#include "KivoHost/Platform/Sim/SimAudio.h"
#include "KivoHost/Platform/Sim/SimLog.h"
#include "KivoHost/Platform/Sim/SimWebView.h"

namespace KivoHost {

// The other initialisers read device_, which works because it is the first member declared and so
// already holds the moved argument.
SimApplication::SimApplication(SimDevice device)
    : device_(std::move(device)),
      queue_(std::make_shared<SimMainQueue>()),
      system_(std::make_unique<SimSystem>(device_.idiom, device_.screen, device_.scale)),
      zone_(device_.timeZone),
      locale_(device_.locale) {
  traits_.userInterfaceIdiom = device_.idiom;
  traits_.displayScale = device_.scale;
  View::SetDetachedTraits(traits_);
  MainQueue::install(queue_);
  SimLog::install();
  SimWebView::install();
  audio_ = SimAudio::install();
  Application::Install(this);
  System::Install(system_.get());
  ViewController::presentationSeconds = kPresentationSeconds;
}

// Uninstalls only what is still its own: if a second SimApplication was installed meanwhile, that
// one stays. The system services must be taken out here because system_ is destroyed with this
// object and the installed pointer would dangle.
SimApplication::~SimApplication() {
  if (Application::Installed() && &Application::Shared() == this) Application::Install(nullptr);
  if (System::Installed() && &System::Shared() == system_.get()) System::Install(nullptr);
}

// Records the URL and reports success through the queue, so the completion runs after the caller
// has returned and not before the queue is served.
void SimApplication::openURL(const std::string& url, std::function<void(bool)> completion) {
  opened_.push_back(url);
  if (completion) queue_->async([completion] { completion(true); });
}

// A null delegate counts as a failed launch, which run() turns into exit code 1.
bool SimApplication::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  return delegate_ ? delegate_->didFinishLaunching() : false;
}

// Leaves the new scene Unattached; activate() has to follow before it is in the foreground. With
// no app delegate, or a configuration without makeDelegate, the scene still connects but nobody is
// told.
std::shared_ptr<WindowScene> SimApplication::connectScene(const SceneConnectionOptions& options,
                                                          std::shared_ptr<SceneSession> session) {
  if (!session) {
    session = std::make_shared<SceneSession>("session-" + std::to_string(nextSession_++));
  }
  // Sessions are compared by pointer, not by identifier. A restored session that is already listed
  // is not added twice.
  if (std::find(sessions_.begin(), sessions_.end(), session) == sessions_.end())
    sessions_.push_back(session);
  auto scene = std::make_shared<WindowScene>(session, device_.screen, device_.scale,
                                             device_.safeArea, traits_);
  // Linked before the app delegate is asked, so session->scene() already answers inside
  // configurationForConnecting. The link is weak; connected_ is what keeps the scene alive.
  session->setScene(scene);
  if (delegate_) {
    SceneConfiguration cfg = delegate_->configurationForConnecting(session, options);
    if (cfg.makeDelegate) scene->setDelegate(cfg.makeDelegate());
  }
  // Listed before the delegate is told, so that connectedScenes() includes this scene during
  // sceneWillConnect.
  connected_.push_back(scene);
  if (auto d = scene->delegate()) d->sceneWillConnect(scene, session, options);
  return scene;
}

// The delegate is told first, so during the callback the scene still reads Unattached or
// Background.
void SimApplication::foreground(const std::shared_ptr<WindowScene>& scene) {
  if (!scene || scene->foreground()) return;
  if (auto d = scene->delegate()) d->sceneWillEnterForeground(scene);
  scene->setActivationState(ActivationState::ForegroundInactive);
}

// Passes through foreground-inactive when needed, so a background scene gets two callbacks and an
// inactive one only sceneDidBecomeActive. Unlike in resign(), the state changes before the
// callback.
void SimApplication::activate(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return;
  foreground(scene);
  if (scene->activationState() == ActivationState::ForegroundActive) return;
  scene->setActivationState(ActivationState::ForegroundActive);
  if (auto d = scene->delegate()) d->sceneDidBecomeActive(scene);
}

void SimApplication::resign(const std::shared_ptr<WindowScene>& scene) {
  if (!scene || scene->activationState() != ActivationState::ForegroundActive) return;
  // As on the phone, the scene still reads active while it is told.
  if (auto d = scene->delegate()) d->sceneWillResignActive(scene);
  scene->setActivationState(ActivationState::ForegroundInactive);
}

// A scene that is not in the foreground after resign(), such as one connected but never activated,
// gets no background callback and keeps its state.
void SimApplication::background(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return;
  resign(scene);
  if (!scene->foreground()) return;
  scene->setActivationState(ActivationState::Background);
  if (auto d = scene->delegate()) d->sceneDidEnterBackground(scene);
}

// A scene that is not connected is ignored, so a second call sends no second sceneDidDisconnect.
// The delegate is told when the scene has left connected_ but before it reads Unattached.
void SimApplication::disconnect(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return;
  auto it = std::find(connected_.begin(), connected_.end(), scene);
  if (it == connected_.end()) return;
  background(scene);
  // Searched again because the callbacks in background() may connect another scene, and growing
  // connected_ would invalidate the first iterator.
  connected_.erase(std::find(connected_.begin(), connected_.end(), scene));
  if (auto d = scene->delegate()) d->sceneDidDisconnect(scene);
  scene->setActivationState(ActivationState::Unattached);
  // The session may have been given a new scene during the callback; only a link to this scene is
  // cleared.
  if (auto s = scene->session(); s && s->scene() == scene) s->setScene(nullptr);
}

// Works at once, unlike a destruction the app requests, and does not add the session to
// destroyed_. The scene disconnects first, so the app hears of that before the discard.
void SimApplication::discardByUser(const std::shared_ptr<SceneSession>& session) {
  if (!session) return;
  if (auto scene = session->scene()) disconnect(scene);
  auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  if (delegate_) delegate_->didDiscardSceneSessions({session});
}

// requests_ only grows, as the history tests read, while pending_ holds indices into it. After two
// requests pending_ is {0, 1}; answering the first leaves {1} and both records.
void SimApplication::requestSceneSessionActivation(
    const std::shared_ptr<SceneSession>& session, const std::optional<UserActivity>& activity,
    std::function<void(const std::string&)> errorHandler) {
  requests_.push_back({session, activity, std::move(errorHandler)});
  pending_.push_back(requests_.size() - 1);
}

std::shared_ptr<WindowScene> SimApplication::grantActivation() {
  if (pending_.empty()) return nullptr;
  // Copied, since the app may make further requests while the scene connects, and that can
  // reallocate requests_.
  ActivationRequest req = requests_[pending_.front()];
  pending_.erase(pending_.begin());
  std::shared_ptr<WindowScene> scene;
  // A session discarded since the request was made is treated like no session at all:
  // connectScene() then gets null and makes a new one.
  bool live =
      req.session && std::find(sessions_.begin(), sessions_.end(), req.session) != sessions_.end();
  if (live && req.session->scene()) {
    scene = req.session->scene();
  } else {
    SceneConnectionOptions options;
    if (req.activity) options.userActivities.push_back(*req.activity);
    scene = connectScene(options, live ? req.session : nullptr);
  }
  // The app may have destroyed the session while it connected.
  if (std::find(connected_.begin(), connected_.end(), scene) != connected_.end()) activate(scene);
  return scene;
}

void SimApplication::failActivation(const std::string& description) {
  if (pending_.empty()) return;
  ActivationRequest req = requests_[pending_.front()];
  // Removed before the handler runs, so a request made by the handler itself waits for its own
  // answer.
  pending_.erase(pending_.begin());
  if (req.onError) req.onError(description);
}

void SimApplication::requestSceneSessionDestruction(const std::shared_ptr<SceneSession>& session) {
  // The phone destroys sessions after the current callback has returned.
  queue_->async([this, session] { destroyNow(session); });
}

// Looks the session up when the block runs, not when it was requested. If the app asked twice, the
// second block finds nothing and returns; a null session ends the same way.
void SimApplication::destroyNow(const std::shared_ptr<SceneSession>& session) {
  auto it = std::find(sessions_.begin(), sessions_.end(), session);
  if (it == sessions_.end()) return;
  if (auto scene = session->scene()) disconnect(scene);
  sessions_.erase(std::find(sessions_.begin(), sessions_.end(), session));
  destroyed_.push_back(session);
  if (delegate_) delegate_->didDiscardSceneSessions({session});
}

void SimApplication::openURLs(const std::shared_ptr<WindowScene>& scene,
                              const std::vector<std::string>& urls) {
  if (auto d = scene ? scene->delegate() : nullptr) d->sceneOpenURLContexts(scene, urls);
}

void SimApplication::continueActivity(const std::shared_ptr<WindowScene>& scene,
                                      const UserActivity& activity) {
  if (auto d = scene ? scene->delegate() : nullptr) d->sceneContinueUserActivity(scene, activity);
}

void SimApplication::memoryWarning() {
  if (delegate_) delegate_->didReceiveMemoryWarning();
}

void SimApplication::terminate() {
  if (delegate_) delegate_->willTerminate();
}

void SimApplication::registeredForRemoteNotifications(const std::vector<uint8_t>& token) {
  if (delegate_) delegate_->didRegisterForRemoteNotifications(token);
}

void SimApplication::failedToRegisterForRemoteNotifications(const std::string& error) {
  if (delegate_) delegate_->didFailToRegisterForRemoteNotifications(error);
}

namespace {
// A hidden view ends the descent, so scroll views beneath it do not count even if they are not
// hidden themselves. The raw pointers hold only while the view tree is unchanged.
void CollectScrollsToTop(const std::shared_ptr<View>& v, std::vector<ScrollView*>& out) {
  if (v->hidden()) return;
  if (auto* s = dynamic_cast<ScrollView*>(v.get()); s && s->scrollsToTop) out.push_back(s);
  for (auto& c : v->subviews()) CollectScrollsToTop(c, out);
}

// Null when the scene, its key window or the root controller is missing; the callers below then
// answer with a default.
std::shared_ptr<ViewController> RootOf(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return nullptr;
  auto w = scene->keyWindow();
  return w ? w->rootViewController() : nullptr;
}
}  // namespace

void SimApplication::tapStatusBar(const std::shared_ptr<WindowScene>& scene) {
  auto w = scene ? scene->keyWindow() : nullptr;
  if (!w || !scene->foreground()) return;
  std::vector<ScrollView*> candidates;
  CollectScrollsToTop(w, candidates);
  // As on the phone: the gesture does nothing unless exactly one visible
  // scroll view takes part in it.
  if (candidates.size() == 1) candidates[0]->scrollToTopByStatusBar();
}

// On the default 390 by 844 screen, a height of 300 gives a frame at y 544, 390 wide, ending at
// the bottom edge.
void SimApplication::showKeyboard(double height) {
  Rect s = device_.screen;
  showKeyboard(Rect{s.x, s.maxY() - height, s.width, height});
}

void SimApplication::showKeyboard(Rect screenFrame) {
  Notification n{Notifications::kKeyboardWillChangeFrame, screenFrame};
  center_.post(n);
}

// The frame sent is an empty strip at the screen's bottom edge, y 844 on the default device.
void SimApplication::hideKeyboard() {
  Rect s = device_.screen;
  Notification n{Notifications::kKeyboardWillHide, Rect{s.x, s.maxY(), s.width, 0}};
  center_.post(n);
}

// Walks a copy, because a trait change can lead the app to connect or disconnect scenes. The copy
// also keeps each scene alive until its turn.
void SimApplication::forEachScene(const std::function<void(WindowScene&)>& fn) {
  auto scenes = connected_;
  for (auto& s : scenes) fn(*s);
}

// traits_ is changed too, so that scenes connected later start with the style. Each scene's own
// traits are copied and one field replaced, which keeps its other values.
void SimApplication::setAppearance(UserInterfaceStyle style) {
  traits_.userInterfaceStyle = style;
  forEachScene([&](WindowScene& s) {
    TraitCollection t = s.traits();
    t.userInterfaceStyle = style;
    s.setTraits(t);
  });
}

void SimApplication::setContentSizeCategory(const std::string& category) {
  traits_.preferredContentSizeCategory = category;
  forEachScene([&](WindowScene& s) {
    TraitCollection t = s.traits();
    t.preferredContentSizeCategory = category;
    s.setTraits(t);
  });
}

// Setting the current value again posts nothing, unlike setLocale() and setTimeZone(), which post
// every time.
void SimApplication::setReduceMotion(bool on) {
  if (reduceMotion_ == on) return;
  reduceMotion_ = on;
  center_.post({Notifications::kReduceMotionStatusDidChange, std::nullopt});
}

void SimApplication::setLocale(const std::string& id) {
  locale_ = id;
  center_.post({Notifications::kCurrentLocaleDidChange, std::nullopt});
}

// Leaves cachedZone_ alone: once the zone has been read, the app keeps getting the old one, even
// in answer to this notification, until it calls resetSystemTimeZone().
void SimApplication::setTimeZone(const std::string& id) {
  zone_ = id;
  center_.post({Notifications::kSystemTimeZoneDidChange, std::nullopt});
}

std::string SimApplication::systemTimeZoneIdentifier() {
  if (!cachedZone_) cachedZone_ = zone_;
  return *cachedZone_;
}

// Follows the chain of children to its end, and the last controller decides. statusBarHidden()
// does the same with its own chain, while the home indicator and the orientations are asked of the
// root alone.
StatusBarStyle SimApplication::statusBarStyle(const std::shared_ptr<WindowScene>& scene) const {
  auto vc = RootOf(scene);
  if (!vc) return StatusBarStyle::Default;
  while (auto child = vc->childForStatusBarStyle()) vc = child;
  return vc->preferredStatusBarStyle();
}

bool SimApplication::statusBarHidden(const std::shared_ptr<WindowScene>& scene) const {
  auto vc = RootOf(scene);
  if (!vc) return false;
  while (auto child = vc->childForStatusBarHidden()) vc = child;
  return vc->prefersStatusBarHidden();
}

bool SimApplication::homeIndicatorAutoHidden(const std::shared_ptr<WindowScene>& scene) const {
  auto vc = RootOf(scene);
  return vc && vc->prefersHomeIndicatorAutoHidden();
}

unsigned SimApplication::supportedOrientations(const std::shared_ptr<WindowScene>& scene) const {
  auto vc = RootOf(scene);
  return vc ? vc->supportedInterfaceOrientations() : OrientationAllButUpsideDown;
}

void SimApplication::layout() {
  auto scenes = connected_;
  for (auto& s : scenes) {
    for (auto& w : s->windows()) w->layoutIfNeeded();
  }
}

// Layout may queue new blocks, so a round counts as the last only if no block ran and the queue is
// empty after the layout pass. The limit of 1000 rounds keeps blocks that requeue themselves from
// hanging the caller. The virtual clock is not advanced here.
void SimApplication::settle() {
  for (int i = 0; i < 1000; ++i) {
    int ran = queue_->runPending();
    layout();
    if (ran == 0 && queue_->size() == 0) return;
  }
}

int SimApplication::run(std::shared_ptr<ApplicationDelegate> delegate) {
  queue_->bindToCurrentThread();
  if (!launch(std::move(delegate))) return 1;
  auto scene = connectScene();
  activate(scene);
  settle();
  // Headless runs keep the virtual clock in step with the real one, so that
  // delayed work happens as it would on a device.
  auto last = std::chrono::steady_clock::now();
  while (!stop_) {
    queue_->runUntil([this] { return stop_.load(); }, std::chrono::milliseconds(10));
    auto now = std::chrono::steady_clock::now();
    // Advances by the measured time, not by the nominal 10 ms: a round that took 12 ms moves the
    // virtual clock by 0.012 s.
    queue_->advance(std::chrono::duration<double>(now - last).count());
    last = now;
    layout();
  }
  // Does nothing if the scene has already been disconnected or backgrounded while the loop ran.
  background(scene);
  terminate();
  return 0;
}

}  // namespace KivoHost
