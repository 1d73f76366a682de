// The headless web view: it keeps the state a page has (history, the
// navigation under way, title, scripts run, tasks of custom schemes) and
// lets a test play the page and its engine: navigate, commit, finish or fail
// a load, post a page message from the main frame or a sub-frame, leave a
// script awaiting until it settles or its document goes, ask for a
// new window with or without the user's gesture, show a script dialog, ask
// for the camera, crash the web process, fetch from a custom scheme.
//
// It enforces what a real engine enforces: a policy decision is answered
// once; a scheme task gets its response before data, nothing after its end
// or after a stop, and exactly one end. A breach goes to the violation
// handler (tests fail on it; by default the process aborts, as an engine
// raises).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/WebView.h"

namespace KivoHost {

// Where protocol breaches go; returns the previous handler.
using SimWebViolationHandler = std::function<void(const std::string&)>;
SimWebViolationHandler SetSimWebViolationHandler(SimWebViolationHandler handler);

// One request of a custom scheme, as the page sees its answer.
class SimSchemeTask : public URLSchemeTask {
 public:
  explicit SimSchemeTask(URLRequest request) : request_(std::move(request)) {}

  const URLRequest& request() const override { return request_; }
  void didReceiveResponse(const HTTPURLResponse& response) override;
  void didReceiveData(std::span<const uint8_t> data) override;
  void didFinish() override;
  void didFailWithError(const WebError& error) override;
  size_t unread() const override { return unread_; }
  void whenUnreadAtMost(size_t level, std::function<void()> caughtUp) override;

  // A page that stops reading its answer: what arrives meanwhile counts as
  // unread until `read` takes `bytes` of it (all by default).
  bool paused = false;
  void read(size_t bytes = SIZE_MAX);

  std::optional<HTTPURLResponse> response;
  std::vector<uint8_t> data;
  int dataCalls = 0;
  bool finished = false;
  std::optional<WebError> error;
  bool stopped = false;  // the engine stopped it
  // Told after every step the task took (the engine's loader listens).
  std::function<void(SimSchemeTask&)> onProgress;

  bool ended() const { return finished || error.has_value(); }

 private:
  bool closed(const char* what);
  URLRequest request_;
  size_t unread_ = 0, caughtUpLevel_ = 0;
  std::function<void()> caughtUp_;
};

// A script dialog the page showed and what came back to it.
struct SimDialog {
  enum class Kind { Alert, Confirm, Prompt };
  Kind kind = Kind::Alert;
  std::string message;
  std::string defaultText;  // prompts
  int completions = 0;
  std::optional<bool> confirmed;                   // confirms
  std::optional<std::optional<std::string>> text;  // prompts
  bool completed() const { return completions > 0; }
};

class SimWebView : public WebView {
 public:
  static constexpr const char* kDefaultUserAgent =
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
      "Gecko)";

  SimWebView(Rect frame, WebViewConfiguration configuration);

  // Makes SimWebView the process's web engine (SimApplication does this).
  static void install();

  // WebView.
  std::optional<URL> url() const override;
  std::string title() const override { return title_; }
  bool isLoading() const override { return loading_; }
  bool canGoBack() const override { return index_ > 0; }
  bool canGoForward() const override { return index_ + 1 < static_cast<int>(history_.size()); }
  void load(const URLRequest& request) override;
  void loadFileURL(const URL& file, const URL& readAccess) override;
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
  void reload() override;
  void reloadFromOrigin() override;
  void stopLoading() override;
  void goBack() override;
  void goForward() override;
  void evaluateJavaScript(const std::string& source,
                          std::function<void(const ScriptResult&)> completion) override;
  void callAsyncJavaScript(const std::string& body,
                           std::function<void(const ScriptResult&)> completion) override;
  void takeSnapshot(
      std::function<void(std::optional<Bitmap>, std::optional<WebError>)> completion) override;

  // The user agent the page sees: the custom one, else the default with
  // the application name appended.
  std::string effectiveUserAgent() const;

  // What the app asked of the view.
  std::vector<URLRequest> loads;          // load and loadFileURL requests
  std::optional<URL> readAccess;          // of the last file load
  std::optional<std::string> loadedHTML;  // of the last HTML load
  std::vector<std::string> evaluated;     // scripts, in order
  std::vector<std::string> asyncBodies;   // async function bodies, in order
  int stops = 0;
  int reloads = 0;
  int originReloads = 0;
  int snapshots = 0;

  // How the page answers scripts; by default "navigator.userAgent" gives
  // the user agent and everything else undefined.
  std::function<ScriptResult(const std::string&)> scriptResponder;
  std::function<ScriptResult(const std::string&)> asyncResponder;
  // Scripts the page leaves awaiting, as one awaiting a promise that has
  // not settled (chosen by source or body): each stays unanswered until
  // settleHeld, or until a new document commits or the web process ends,
  // which answer it with pageChangedError().
  std::function<bool(const std::string&)> holdsScript;
  size_t heldScripts() const { return held_.size(); }
  // The page settles the oldest held script with `result` (answered later,
  // as an engine answers); false when none is held.
  bool settleHeld(const ScriptResult& result);
  // How a snapshot comes out; by default a picture of the view's size in
  // its background colour.
  std::function<std::pair<std::optional<Bitmap>, std::optional<WebError>>()> snapshotter;
  // A real engine may end a load that a policy decision refused with a
  // policy-change error; the model does so unless this is cleared.
  bool failsRefusedLoads = true;

  // The page and the engine.
  // Asks the navigation delegate; an allowed main-frame navigation becomes
  // the one under way (provisional), an allowed request for a new window
  // goes on to the UI delegate. Returns the policy, none while unanswered.
  std::optional<NavigationActionPolicy> navigate(NavigationAction action);
  std::optional<NavigationActionPolicy> tapLink(const std::string& url, bool mainFrame = true);
  std::optional<NavigationActionPolicy> scriptNavigate(const std::string& url,
                                                       bool mainFrame = true);
  std::optional<NavigationActionPolicy> submitForm(const std::string& url, bool mainFrame = true);
  // The navigation under way commits, finishes, fails (provisionally before
  // its commit, otherwise after it).
  void commit();
  void finish();
  void fail(const WebError& error);
  bool navigating() const { return pending_.has_value(); }
  void setTitle(const std::string& title);
  // Posts to the named script message handler; false when there is none.
  bool postMessage(const JSValue& body, bool mainFrame = true, const std::string& name = "kivo");
  // window.open or a link with a target: the policy is asked with no target
  // frame, then the UI delegate. Returns the web view it made.
  std::shared_ptr<WebView> openWindow(const std::string& url, bool userGesture);
  // Script dialogs; each returns the answer when it came at once. The
  // page waits for exactly one answer: a second one, or a completion the
  // host drops unanswered, is a violation.
  bool alert(const std::string& message);
  std::optional<bool> confirm(const std::string& message);
  std::optional<std::optional<std::string>> prompt(const std::string& message,
                                                   const std::string& defaultText);
  std::optional<PermissionDecision> requestMediaCapture(const SecurityOrigin& origin,
                                                        MediaCaptureType type);
  void crash();
  void closeByScript();
  // The page fetches from a custom scheme: a task for the scheme's handler,
  // or null when no handler serves the scheme. A main-frame navigation to
  // a served scheme fetches its document the same way: its first data
  // commits the navigation, its finish finishes it, its failure fails it.
  std::shared_ptr<SimSchemeTask> fetch(URLRequest request);
  // The task loading the document of the navigation under way, or null.
  std::shared_ptr<SimSchemeTask> documentTask() const { return documentTask_; }
  // The engine stops a task (the page went away); nothing for an ended one.
  void stopTask(const std::shared_ptr<SimSchemeTask>& task);
  const std::vector<std::shared_ptr<SimSchemeTask>>& tasks() const { return tasks_; }
  // Every dialog shown, in order.
  std::vector<std::shared_ptr<SimDialog>> dialogs;

  // The pinch a user makes: zooms only while the gesture is enabled.
  void pinch(double scale);
  double pinchScale() const { return pinchScale_; }

 private:
  struct Pending {
    URL url;
    NavigationType type;
    int targetIndex;  // for back and forward: the entry it goes to
    bool committed = false;
  };
  std::optional<NavigationActionPolicy> navigateTo(const std::string& url, NavigationType type,
                                                   bool mainFrame, bool gesture);
  std::optional<NavigationActionPolicy> decide(NavigationAction action, int targetIndex);
  void begin(const NavigationAction& action, int targetIndex);
  void move(int delta);
  void setLoading(bool on);
  void endPending();
  void dropDocumentTask();
  void run(std::function<void(const ScriptResult&)> completion, ScriptResult result,
           const std::string& script);
  void documentGone();
  FrameInfo frameInfo(bool mainFrame) const;

  std::vector<URL> history_;
  int index_ = -1;
  std::optional<Pending> pending_;
  std::string title_;
  bool loading_ = false;
  double pinchScale_ = 1;
  std::vector<std::shared_ptr<SimSchemeTask>> tasks_;
  std::shared_ptr<WebView> created_;
  std::shared_ptr<SimSchemeTask> documentTask_;
  std::deque<std::function<void(const ScriptResult&)>> held_;
};

}  // namespace KivoHost
