/*
 * Plays both a page and its engine on top of the WebView interface, without rendering anything or
 * running scripts. Every navigation passes through decide, which asks the navigation delegate; an
 * allowed main-frame one becomes pending_ in begin, enters history_ in commit and leaves through
 * endPending when it finishes, fails or is stopped. When a handler serves the URL's scheme, a
 * SimSchemeTask drives those steps through onProgress; otherwise the caller invokes commit, finish
 * or fail. State is updated before delegates and completions are called, because they may call
 * straight back into the view. Calls that break the protocol go to one process-wide violation
 * handler.
 */
#include "KivoHost/Platform/Sim/SimWebView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

namespace {

// Allocated and never freed, like the handler below, so that a breach reported from a destructor
// during process exit still finds both alive.
std::mutex& violationMu = *new std::mutex();
SimWebViolationHandler& violationHandler() {
  static auto* h = new SimWebViolationHandler();
  return *h;
}

void violation(const std::string& what) {
  // The handler is copied under the lock and called outside it, so it may itself call
  // SetSimWebViolationHandler without deadlocking.
  SimWebViolationHandler h;
  {
    std::lock_guard<std::mutex> lock(violationMu);
    h = violationHandler();
  }
  if (h) {
    h(what);
    return;
  }
  std::fprintf(stderr, "web engine: %s\n", what.c_str());
  std::abort();
}

// Completions come later on the main thread, as an engine's do.
template <class F>
void later(F&& f) {
  MainQueue::main().async(std::forward<F>(f));
}

// Clamping comes first so the rounded value fits a byte: 0.5 gives 127.5 and rounds to 128, while
// 1.2 is held at 255.
uint8_t channel(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

// Passing an empty handler brings back the default abort. The returned one lets a caller restore
// what was set before.
SimWebViolationHandler SetSimWebViolationHandler(SimWebViolationHandler handler) {
  std::lock_guard<std::mutex> lock(violationMu);
  auto old = std::move(violationHandler());
  violationHandler() = std::move(handler);
  return old;
}

// Reports the breach and returns true, in which case the caller must return without touching the
// task. With a handler that returns, the offending call is thereby ignored and the task keeps its
// earlier state.
bool SimSchemeTask::closed(const char* what) {
  if (stopped) {
    violation(std::string(what) + " on a stopped scheme task");
    return true;
  }
  if (ended()) {
    violation(std::string(what) + " on a scheme task that has ended");
    return true;
  }
  return false;
}

void SimSchemeTask::didReceiveResponse(const HTTPURLResponse& r) {
  if (closed("a response")) return;
  if (response) {
    violation("a second response on a scheme task");
    return;
  }
  // Stored before onProgress runs, since the listener reads the task's fields to work out which
  // step was taken.
  response = r;
  if (onProgress) onProgress(*this);
}

void SimSchemeTask::didReceiveData(std::span<const uint8_t> d) {
  if (closed("data")) return;
  if (!response) {
    violation("data before a response on a scheme task");
    return;
  }
  data.insert(data.end(), d.begin(), d.end());
  dataCalls++;
  // Only bytes that arrive while paused count as unread. Clearing paused does not reduce the
  // count; only read does.
  if (paused) unread_ += d.size();
  if (onProgress) onProgress(*this);
}

// Runs caughtUp at once if the count is already low enough, otherwise keeps it for read to fire.
// There is one slot, so a second wait replaces the first, whose callback then never runs.
void SimSchemeTask::whenUnreadAtMost(size_t level, std::function<void()> caughtUp) {
  if (unread_ <= level) {
    caughtUp();
    return;
  }
  caughtUpLevel_ = level;
  caughtUp_ = std::move(caughtUp);
}

void SimSchemeTask::read(size_t bytes) {
  // Taking the smaller value keeps the unsigned count from wrapping below zero and lets the
  // default SIZE_MAX mean everything. With 100 unread and a level of 30, read(50) leaves 50 and
  // keeps waiting; read(20) then leaves 30 and fires.
  unread_ -= std::min(bytes, unread_);
  if (caughtUp_ && unread_ <= caughtUpLevel_) {
    // The slot is emptied before the call, so each wait fires once and the callback can register a
    // new wait that is not wiped afterwards.
    auto fn = std::move(caughtUp_);
    caughtUp_ = nullptr;
    fn();
  }
}

// A response is required but data is not: an empty body is a valid answer.
void SimSchemeTask::didFinish() {
  if (closed("a finish")) return;
  if (!response) {
    violation("a finish without a response on a scheme task");
    return;
  }
  finished = true;
  if (onProgress) onProgress(*this);
}

// Unlike a finish, a failure may come before any response. Setting error is what makes ended()
// true and closes the task to further calls.
void SimSchemeTask::didFailWithError(const WebError& e) {
  if (closed("a failure")) return;
  error = e;
  if (onProgress) onProgress(*this);
}

SimWebView::SimWebView(Rect frame, WebViewConfiguration configuration)
    : WebView(frame, std::move(configuration)) {}

std::optional<URL> SimWebView::url() const {
  // The pending URL wins from the start of the navigation, before its commit. After the commit it
  // matches the current history entry, so endPending can drop it without the URL changing.
  if (pending_) return pending_->url;
  if (index_ >= 0) return history_[static_cast<size_t>(index_)];
  return std::nullopt;
}

std::string SimWebView::effectiveUserAgent() const {
  if (auto ua = customUserAgent()) return *ua;
  const auto& app = configuration().applicationNameForUserAgent;
  return app.empty() ? kDefaultUserAgent : std::string(kDefaultUserAgent) + " " + app;
}

FrameInfo SimWebView::frameInfo(bool mainFrame) const {
  FrameInfo f;
  f.isMainFrame = mainFrame;
  // A sub-frame has no URL of its own in this model; its frame info carries the view's URL too.
  if (auto u = url()) f.request.url = *u;
  return f;
}

void SimWebView::setLoading(bool on) {
  // Observers hear of real changes only. A navigation that replaces another keeps loading_ true
  // throughout and sends no second notice.
  if (loading_ == on) return;
  loading_ = on;
  didChange(WebViewProperty::Loading);
}

// Callers give only a URL, so for back and forward the history entry has to be searched for. With
// no match targetIndex stays -1, and commit then adds a new entry as for an ordinary navigation.
std::optional<NavigationActionPolicy> SimWebView::navigate(NavigationAction action) {
  int targetIndex = -1;
  if (action.navigationType == NavigationType::BackForward && action.request.url) {
    // The entry nearest to the current one with this URL.
    for (int d = 1; d < static_cast<int>(history_.size()) + 1 && targetIndex < 0; d++) {
      // The search widens one step at a time and tries the back side first, so a tie goes
      // backwards. In [A, B, A] at index 1, a request for A picks entry 0. The current entry
      // itself is never a candidate.
      for (int i : {index_ - d, index_ + d}) {
        if (i >= 0 && i < static_cast<int>(history_.size()) &&
            history_[static_cast<size_t>(i)] == *action.request.url) {
          targetIndex = i;
          break;
        }
      }
    }
  }
  return decide(std::move(action), targetIndex);
}

// The delegate may answer during the call or later. The shared answered slot serves both: the
// return value is filled for an immediate answer and empty for one still due.
std::optional<NavigationActionPolicy> SimWebView::decide(NavigationAction action, int targetIndex) {
  auto delegate = navigationDelegate.lock();
  auto answered = std::make_shared<std::optional<NavigationActionPolicy>>();
  // The callback must not keep the view alive while a decision is outstanding. shared_from_this
  // also means the view has to be owned by a shared_ptr before it navigates.
  std::weak_ptr<SimWebView> weak = std::static_pointer_cast<SimWebView>(shared_from_this());
  auto decided = [weak, answered, action, targetIndex](NavigationActionPolicy p) {
    // The first answer stands; a second is reported and has no other effect.
    if (answered->has_value()) {
      violation("a navigation policy decided twice");
      return;
    }
    *answered = p;
    auto v = weak.lock();
    if (!v) return;
    // No target frame means a request for a new window. This view's own navigation is left alone,
    // and the new view waits in created_ for openWindow to collect.
    if (!action.targetFrame) {
      if (p == NavigationActionPolicy::Allow) {
        if (auto ui = v->uiDelegate.lock())
          v->created_ = ui->createWebView(*v, v->configuration(), action);
      }
      return;
    }
    // Sub-frame navigations end with the policy answer; they never touch pending_ or the history.
    if (!action.targetFrame->isMainFrame) return;
    if (p == NavigationActionPolicy::Allow) {
      // Only an allowed navigation replaces the one under way. A refusal leaves pending_ as it was
      // and at most reports the policy-change error.
      v->begin(action, targetIndex);
    } else if (v->failsRefusedLoads) {
      if (auto d = v->navigationDelegate.lock()) {
        WebError e{std::string(kWebKitErrorDomain), kWebKitErrorFrameLoadInterruptedByPolicyChange,
                   "Frame load interrupted", std::nullopt};
        if (action.request.url) e.failingURL = action.request.url->absoluteString();
        d->didFailProvisionalNavigation(*v, e);
      }
    }
  };
  if (delegate) {
    delegate->decidePolicyForNavigationAction(*this, action, decided);
  } else {
    decided(NavigationActionPolicy::Allow);
  }
  return *answered;
}

void SimWebView::begin(const NavigationAction& action, int targetIndex) {
  if (!action.request.url) return;
  if (pending_) {
    // A new main-frame navigation cancels the one under way.
    dropDocumentTask();
    // Cleared before the delegate is told, so that navigating() is already false inside its
    // callback.
    pending_.reset();
    if (auto d = navigationDelegate.lock()) {
      d->didFailProvisionalNavigation(
          *this, {std::string(kURLErrorDomain), kURLErrorCancelled, "cancelled", std::nullopt});
    }
  }
  // Set before the URL notice, because url() reads pending_ and observers should find the new
  // address.
  pending_ = Pending{*action.request.url, action.navigationType, targetIndex};
  didChange(WebViewProperty::URL);
  setLoading(true);
  if (auto d = navigationDelegate.lock()) d->didStartProvisionalNavigation(*this);
  // pending_ is tested again because the delegate may have stopped the load in the callback just
  // made. Without a handler for the scheme the navigation stays pending until the caller moves it
  // on.
  if (!pending_ || !configuration().urlSchemeHandler(action.request.url->scheme())) return;
  std::weak_ptr<SimWebView> weak = std::static_pointer_cast<SimWebView>(shared_from_this());
  auto task = std::make_shared<SimSchemeTask>(action.request);
  // A strong reference would form a cycle, since the view keeps its tasks and each task keeps this
  // callback.
  task->onProgress = [weak](SimSchemeTask& t) {
    auto v = weak.lock();
    // Progress counts only from the current document task; one that was dropped or replaced no
    // longer moves the navigation.
    if (!v || v->documentTask_.get() != &t) return;
    if (t.error) {
      WebError e = *t.error;
      if (!e.failingURL && t.request().url) e.failingURL = t.request().url->absoluteString();
      // Released before fail, so that endPending finds no document task left to stop. The finish
      // branch does the same.
      v->documentTask_.reset();
      v->fail(e);
    } else if (t.finished) {
      v->documentTask_.reset();
      v->finish();
    } else if (!t.data.empty()) {
      // Runs for every chunk, but commit returns at once after the first. Empty chunks commit
      // nothing; a document with no data at all is committed by finish.
      v->commit();
    }
  };
  // Must be in place before the handler starts: it may answer within startURLSchemeTask, and
  // onProgress ignores a task that is not documentTask_.
  documentTask_ = task;
  tasks_.push_back(task);
  configuration().urlSchemeHandler(action.request.url->scheme())->startURLSchemeTask(*this, task);
}

void SimWebView::dropDocumentTask() {
  // The engine stops the document's request when its navigation ends early.
  if (auto t = std::exchange(documentTask_, nullptr)) stopTask(t);
}

std::optional<NavigationActionPolicy> SimWebView::navigateTo(const std::string& url,
                                                             NavigationType type, bool mainFrame,
                                                             bool gesture) {
  NavigationAction a;
  a.navigationType = type;
  a.request.url = URL::Parse(url);
  a.sourceFrame = frameInfo(mainFrame);
  a.targetFrame = frameInfo(mainFrame);
  a.userGesture = gesture;
  return navigate(std::move(a));
}

std::optional<NavigationActionPolicy> SimWebView::tapLink(const std::string& url, bool mainFrame) {
  return navigateTo(url, NavigationType::LinkActivated, mainFrame, true);
}

std::optional<NavigationActionPolicy> SimWebView::scriptNavigate(const std::string& url,
                                                                 bool mainFrame) {
  return navigateTo(url, NavigationType::Other, mainFrame, false);
}

std::optional<NavigationActionPolicy> SimWebView::submitForm(const std::string& url,
                                                             bool mainFrame) {
  return navigateTo(url, NavigationType::FormSubmitted, mainFrame, true);
}

void SimWebView::commit() {
  if (!pending_ || pending_->committed) return;
  pending_->committed = true;
  // Taken before the history changes, so that only a value that really flipped is announced below.
  bool backBefore = canGoBack(), forwardBefore = canGoForward();
  if (pending_->type == NavigationType::BackForward && pending_->targetIndex >= 0) {
    index_ = pending_->targetIndex;
  } else if (pending_->type == NavigationType::Reload && index_ >= 0) {
    // A reload replaces the current entry, so entries ahead of it survive.
    history_[static_cast<size_t>(index_)] = pending_->url;
  } else {
    // A new page cuts off everything ahead of the current entry. From [A, B, C] at index 0, going
    // to D leaves [A, D] at index 1. At index -1 the list is simply emptied first.
    history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back(pending_->url);
    index_++;
  }
  if (!title_.empty()) {
    title_.clear();
    didChange(WebViewProperty::Title);
  }
  if (canGoBack() != backBefore) didChange(WebViewProperty::CanGoBack);
  if (canGoForward() != forwardBefore) didChange(WebViewProperty::CanGoForward);
  documentGone();
  if (auto d = navigationDelegate.lock()) d->didCommitNavigation(*this);
}

// Ends the navigation without telling the navigation delegate; callers do that afterwards, when
// isLoading() is already false.
void SimWebView::endPending() {
  dropDocumentTask();
  bool committed = pending_ && pending_->committed;
  auto before = url();
  pending_.reset();
  // Dropping an uncommitted navigation makes url() fall back to the current entry: at A with B
  // pending it returns from B to A, which observers must hear. A committed one is already in the
  // history.
  if (!committed && url() != before) didChange(WebViewProperty::URL);
  setLoading(false);
}

void SimWebView::finish() {
  if (!pending_) return;
  if (!pending_->committed) commit();
  endPending();
  if (auto d = navigationDelegate.lock()) d->didFinishNavigation(*this);
}

void SimWebView::fail(const WebError& error) {
  if (!pending_) return;
  // Read now because endPending clears pending_, and the choice of failure callback depends on it.
  bool committed = pending_->committed;
  endPending();
  if (auto d = navigationDelegate.lock()) {
    if (committed) {
      d->didFailNavigation(*this, error);
    } else {
      d->didFailProvisionalNavigation(*this, error);
    }
  }
}

void SimWebView::setTitle(const std::string& t) {
  if (t == title_) return;
  title_ = t;
  didChange(WebViewProperty::Title);
}

void SimWebView::load(const URLRequest& request) {
  // Recorded before the policy is asked, so refused loads are listed as well.
  loads.push_back(request);
  NavigationAction a;
  a.request = request;
  a.targetFrame = frameInfo(true);
  navigate(std::move(a));
}

void SimWebView::loadFileURL(const URL& file, const URL& access) {
  URLRequest r;
  r.url = file;
  // Set before load, so a delegate called during the navigation already sees the access URL of
  // this file.
  readAccess = access;
  load(r);
}

// The markup is only recorded. What navigates is the base URL, or about:blank without one, and the
// load is not added to loads.
void SimWebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  loadedHTML = html;
  NavigationAction a;
  a.request.url = baseURL ? *baseURL : *URL::Parse("about:blank");
  a.targetFrame = frameInfo(true);
  navigate(std::move(a));
}

void SimWebView::reload() {
  // Counted even when there is no committed page to reload. Otherwise the reload asks for a policy
  // like any other navigation.
  reloads++;
  if (index_ < 0) return;
  navigateTo(history_[static_cast<size_t>(index_)].absoluteString(), NavigationType::Reload, true,
             false);
}

void SimWebView::reloadFromOrigin() {
  originReloads++;
  if (index_ < 0) return;
  navigateTo(history_[static_cast<size_t>(index_)].absoluteString(), NavigationType::Reload, true,
             false);
}

void SimWebView::stopLoading() {
  stops++;
  if (!pending_) return;
  bool committed = pending_->committed;
  endPending();
  if (committed) return;  // stopping after the commit ends the load quietly
  if (auto d = navigationDelegate.lock()) {
    d->didFailProvisionalNavigation(
        *this, {std::string(kURLErrorDomain), kURLErrorCancelled, "cancelled", std::nullopt});
  }
}

// index_ moves only at the commit, so the target is counted from the committed entry. In [A, B, C]
// at index 2, two goBack calls before a commit both aim at B. A step outside the history is
// ignored.
void SimWebView::move(int delta) {
  int i = index_ + delta;
  if (i < 0 || i >= static_cast<int>(history_.size())) return;
  NavigationAction a;
  a.navigationType = NavigationType::BackForward;
  a.request.url = history_[static_cast<size_t>(i)];
  a.sourceFrame = frameInfo(true);
  a.targetFrame = frameInfo(true);
  // The target is the entry `delta` away, even when the URL repeats.
  decide(std::move(a), i);
}

void SimWebView::goBack() { move(-1); }
void SimWebView::goForward() { move(1); }

void SimWebView::evaluateJavaScript(const std::string& source,
                                    std::function<void(const ScriptResult&)> completion) {
  evaluated.push_back(source);
  ScriptResult r;
  // A responder replaces the default completely, including the answer for navigator.userAgent.
  if (scriptResponder) {
    r = scriptResponder(source);
  } else if (source == "navigator.userAgent") {
    r.value = JSValue::Text(effectiveUserAgent());
  }
  run(std::move(completion), std::move(r), source);
}

void SimWebView::callAsyncJavaScript(const std::string& body,
                                     std::function<void(const ScriptResult&)> completion) {
  asyncBodies.push_back(body);
  ScriptResult r;
  if (asyncResponder) r = asyncResponder(body);
  run(std::move(completion), std::move(r), body);
}

// Both script calls end here. For a held script the result already worked out is discarded, and
// the completion gets whatever settleHeld or documentGone supplies.
void SimWebView::run(std::function<void(const ScriptResult&)> completion, ScriptResult result,
                     const std::string& script) {
  if (holdsScript && holdsScript(script)) {
    held_.push_back(std::move(completion));
    return;
  }
  // Queued rather than called, so the caller's completion never runs inside its own evaluate call.
  if (completion) later([completion, result] { completion(result); });
}

// Oldest first. A held script sent without a completion still takes its place in the queue and
// yields true.
bool SimWebView::settleHeld(const ScriptResult& result) {
  if (held_.empty()) return false;
  auto completion = std::move(held_.front());
  held_.pop_front();
  if (completion) later([completion, result] { completion(result); });
  return true;
}

void SimWebView::documentGone() {
  // Taken first: a completion may send a script at once, to the new document.
  auto gone = std::move(held_);
  held_.clear();
  for (auto& completion : gone) {
    // These completions run immediately, not through the main queue, so they have been answered
    // before didCommitNavigation or the termination callback is sent.
    if (completion) completion({{}, pageChangedError()});
  }
}

void SimWebView::takeSnapshot(
    std::function<void(std::optional<Bitmap>, std::optional<WebError>)> completion) {
  snapshots++;
  std::pair<std::optional<Bitmap>, std::optional<WebError>> out;
  if (snapshotter) {
    out = snapshotter();
  } else {
    Bitmap b;
    b.width = static_cast<int>(bounds().width);
    b.height = static_cast<int>(bounds().height);
    Color c = backgroundColor.value_or(Color{1, 1, 1, 1});
    // Four bytes a pixel, so 2 by 3 needs 24. Negative sizes are raised to zero before the cast,
    // which would otherwise turn them into huge counts.
    b.rgba.resize(static_cast<size_t>(std::max(b.width, 0)) *
                  static_cast<size_t>(std::max(b.height, 0)) * 4);
    for (size_t i = 0; i + 3 < b.rgba.size(); i += 4) {
      b.rgba[i] = channel(c.red);
      b.rgba[i + 1] = channel(c.green);
      b.rgba[i + 2] = channel(c.blue);
      b.rgba[i + 3] = channel(c.alpha);
    }
    // A view with no area delivers neither a picture nor an error, so a completion has to cope
    // with both being empty.
    if (b.width > 0 && b.height > 0) out.first = std::move(b);
  }
  if (completion) later([completion, out] { completion(out.first, out.second); });
}

bool SimWebView::postMessage(const JSValue& body, bool mainFrame, const std::string& name) {
  auto controller = configuration().userContentController;
  // A configuration without a controller is treated like an unknown handler name: the message goes
  // nowhere and the result is false.
  auto handler = controller ? controller->scriptMessageHandler(name) : nullptr;
  if (!handler) return false;
  handler->didReceiveScriptMessage(*controller, {name, body, frameInfo(mainFrame)});
  return true;
}

std::shared_ptr<WebView> SimWebView::openWindow(const std::string& url, bool userGesture) {
  NavigationAction a;
  a.navigationType = userGesture ? NavigationType::LinkActivated : NavigationType::Other;
  a.request.url = URL::Parse(url);
  a.sourceFrame = frameInfo(true);
  a.userGesture = userGesture;
  // Emptied first, so a refused request returns null and not a window left from an earlier one.
  // The view comes back only if the policy was answered before navigate returned.
  created_.reset();
  navigate(std::move(a));
  return std::exchange(created_, nullptr);
}

namespace {

// Held by a dialog's completion: the page's wait ends on the first answer;
// a second answer, or the completion going away unanswered (the page would
// wait for ever), is a breach.
struct DialogWait {
  explicit DialogWait(std::shared_ptr<SimDialog> d) : dialog(std::move(d)) {}
  DialogWait(const DialogWait&) = delete;
  DialogWait& operator=(const DialogWait&) = delete;
  // Runs when the last copy of the completion is gone. The dialog methods hold a reference as
  // well, so a drop is reported at the earliest as they return.
  ~DialogWait() {
    if (!dialog->completed()) violation("a script dialog was dropped without an answer");
  }
  bool answer(const char* what) {
    // Counts every answer, including surplus ones, but only the first returns true and may store
    // its value.
    if (dialog->completions++ > 0) {
      violation(std::string("a ") + what + " completed twice");
      return false;
    }
    return true;
  }
  std::shared_ptr<SimDialog> dialog;
};

std::shared_ptr<SimDialog> newDialog(std::vector<std::shared_ptr<SimDialog>>& all,
                                     SimDialog::Kind kind, const std::string& message,
                                     const std::string& defaultText = "") {
  auto d = std::make_shared<SimDialog>();
  d->kind = kind;
  d->message = message;
  d->defaultText = defaultText;
  // The list shares the dialog with the completion, so an answer given after the call returned can
  // still be read there.
  all.push_back(d);
  return d;
}

}  // namespace

bool SimWebView::alert(const std::string& message) {
  auto ui = uiDelegate.lock();
  // Without a UI delegate the dialog counts as answered at once and is not recorded: alert is
  // dismissed, confirm gives false and prompt gives no text.
  if (!ui) return true;
  auto d = newDialog(dialogs, SimDialog::Kind::Alert, message);
  auto wait = std::make_shared<DialogWait>(d);
  ui->runJavaScriptAlertPanel(*this, message, frameInfo(true), [wait] { wait->answer("alert"); });
  return d->completed();
}

std::optional<bool> SimWebView::confirm(const std::string& message) {
  auto ui = uiDelegate.lock();
  if (!ui) return false;
  auto d = newDialog(dialogs, SimDialog::Kind::Confirm, message);
  auto wait = std::make_shared<DialogWait>(d);
  ui->runJavaScriptConfirmPanel(*this, message, frameInfo(true), [wait](bool b) {
    if (wait->answer("confirm")) wait->dialog->confirmed = b;
  });
  return d->confirmed;
}

std::optional<std::optional<std::string>> SimWebView::prompt(const std::string& message,
                                                             const std::string& defaultText) {
  auto ui = uiDelegate.lock();
  // The outer optional says whether an answer came, the inner one whether it holds text. This is
  // an answer without text, unlike the empty outer value returned while the host has yet to reply.
  if (!ui) return std::optional<std::string>();
  auto d = newDialog(dialogs, SimDialog::Kind::Prompt, message, defaultText);
  auto wait = std::make_shared<DialogWait>(d);
  ui->runJavaScriptTextInputPanel(*this, message, defaultText, frameInfo(true),
                                  [wait](std::optional<std::string> s) {
                                    if (wait->answer("prompt")) wait->dialog->text = std::move(s);
                                  });
  return d->text;
}

std::optional<PermissionDecision> SimWebView::requestMediaCapture(const SecurityOrigin& origin,
                                                                  MediaCaptureType type) {
  auto ui = uiDelegate.lock();
  // Shared with the callback, which may outlive this call. An empty return means the decision has
  // not come yet.
  auto out = std::make_shared<std::optional<PermissionDecision>>();
  if (!ui) return PermissionDecision::Prompt;
  ui->requestMediaCapturePermission(*this, origin, frameInfo(true), type,
                                    [out](PermissionDecision d) {
                                      if (out->has_value()) violation("a permission decided twice");
                                      *out = d;
                                    });
  return *out;
}

void SimWebView::crash() {
  dropDocumentTask();
  // Cleared before the delegate is told, so a reload from its callback does not report a cancelled
  // navigation. history_ is kept, which gives that reload a page to return to.
  pending_.reset();
  setLoading(false);
  documentGone();
  if (auto d = navigationDelegate.lock()) d->webContentProcessDidTerminate(*this);
}

void SimWebView::closeByScript() {
  if (auto ui = uiDelegate.lock()) ui->webViewDidClose(*this);
}

// The task gets no onProgress listener, so its answer never affects the navigation. The handler
// may complete it before this returns.
std::shared_ptr<SimSchemeTask> SimWebView::fetch(URLRequest request) {
  if (!request.url) return nullptr;
  auto handler = configuration().urlSchemeHandler(request.url->scheme());
  if (!handler) return nullptr;
  auto task = std::make_shared<SimSchemeTask>(std::move(request));
  tasks_.push_back(task);
  handler->startURLSchemeTask(*this, task);
  return task;
}

void SimWebView::stopTask(const std::shared_ptr<SimSchemeTask>& task) {
  if (!task || task->stopped || task->ended() || !task->request().url) return;
  auto handler = configuration().urlSchemeHandler(task->request().url->scheme());
  // Marked before the handler is told, so anything it sends from within the stop callback is
  // already a breach. The mark also makes a repeated stop do nothing.
  task->stopped = true;
  if (handler) handler->stopURLSchemeTask(*this, task);
}

void SimWebView::pinch(double scale) {
  // Successive pinches multiply: 2 and then 1.5 give a scale of 3.
  if (pinchGestureEnabled()) pinchScale_ *= scale;
}

}  // namespace KivoHost

namespace KivoHost {

void SimWebView::install() {
  WebView::installFactory([](Rect frame, WebViewConfiguration configuration) {
    // Made through make_shared because decide and begin rely on shared_from_this.
    return std::make_shared<SimWebView>(frame, std::move(configuration));
  });
}

}  // namespace KivoHost
