// The web view of the host's platform layer: its configuration, the
// user-content controller (user scripts, script message handlers), custom
// scheme handlers with their tasks, the navigation and UI delegates, page
// state with observation, loading, script evaluation, zoom and snapshots.
//
// Shaped after what the web window relies on, and no more. The headless
// model (Platform/Sim/SimWebView) and a real engine stand behind it; host
// code makes web views only through WebView::Make and never depends on what
// one implementation alone has. Facts a real engine imposes on this seam:
// a scheme response carries its content type explicitly (mimeType), script
// messages and navigation actions name their frame (an engine that learns
// the frame only in its web process must bring it over), and a scheme's
// response body may be read in small pieces, so tasks take data in any
// chunking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KivoHost/Platform/URL.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost {

class WebView;

// An error as the platform reports it: a domain, a code and a text for the
// user. Navigation failures may carry the URL that failed.
struct WebError {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;
  std::optional<std::string> failingURL;
};

inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";
inline constexpr int64_t kURLErrorCancelled = -999;
inline constexpr int64_t kURLErrorBadURL = -1000;
inline constexpr std::string_view kWebKitErrorDomain = "WebKitErrorDomain";
// A load that a policy decision stopped after it had begun.
inline constexpr int64_t kWebKitErrorFrameLoadInterruptedByPolicyChange = 102;

// A request body handed over as a stream. Reading may happen on any one
// thread at a time.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool hasBytesAvailable() const = 0;
  // Up to `max` bytes into `buf`: the count, 0 at the end, negative on error.
  virtual ptrdiff_t read(uint8_t* buf, size_t max) = 0;
  // The error's description after a failed read.
  virtual std::string streamError() const { return ""; }
};

// A stream over bytes in memory.
class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  void open() override { open_ = true; }
  void close() override { open_ = false; }
  bool hasBytesAvailable() const override { return open_ && at_ < data_.size(); }
  ptrdiff_t read(uint8_t* buf, size_t max) override;

 private:
  std::vector<uint8_t> data_;
  size_t at_ = 0;
  bool open_ = false;
};

enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

struct URLRequest {
  std::optional<URL> url;
  std::optional<std::string> httpMethod;
  // The fields as the page sent them, in order; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<uint8_t>> httpBody;
  std::shared_ptr<InputStream> httpBodyStream;
  CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
  double timeoutInterval = 60;

  // The fields by name as the platform presents them: one entry per name
  // (names compared without case, first spelling kept), the values of a
  // repeated name joined with ", ", in the order of first appearance.
  std::vector<std::pair<std::string, std::string>> allHTTPHeaderFields() const;
};

// A response for a scheme task.
struct HTTPURLResponse {
  URL url;
  int64_t statusCode = 200;
  std::string httpVersion;
  // One entry per field; a name may repeat (several Set-Cookie fields).
  std::vector<std::pair<std::string, std::string>> headerFields;
  // From the Content-Type field without its parameters; none without one.
  std::optional<std::string> mimeType;

  // None when the platform refuses: a status outside 100 to 599, a field
  // name that is not an HTTP token, or a value with a line break or NUL.
  static std::optional<HTTPURLResponse> Make(
      const URL& url, int64_t statusCode, std::string httpVersion,
      std::vector<std::pair<std::string, std::string>> headerFields);
};

struct SecurityOrigin {
  std::string protocol;  // the scheme, without ":"
  std::string host;
  int64_t port = 0;  // 0: the scheme's default
};

struct FrameInfo {
  bool isMainFrame = true;
  URLRequest request;
  SecurityOrigin securityOrigin;
};

enum class NavigationType {
  LinkActivated,
  FormSubmitted,
  BackForward,
  Reload,
  FormResubmitted,
  Other
};

struct NavigationAction {
  NavigationType navigationType = NavigationType::Other;
  URLRequest request;
  std::optional<FrameInfo> sourceFrame;
  // None when the navigation asks for a new window.
  std::optional<FrameInfo> targetFrame;
  // The user's tap or key press started it (a script alone did not).
  bool userGesture = false;
};

enum class NavigationActionPolicy { Cancel, Allow };

// A value a script produced, as far as the host tells values apart.
struct JSValue {
  enum class Kind { Undefined, Null, Boolean, Number, String, Object };
  Kind kind = Kind::Undefined;
  std::string string;
  double number = 0;
  bool boolean = false;

  static JSValue Text(std::string s) { return {Kind::String, std::move(s), 0, false}; }
  static JSValue Num(double n) { return {Kind::Number, "", n, false}; }
  bool isString() const { return kind == Kind::String; }
};

// The outcome of evaluating a script: a value, or the error it threw.
struct ScriptResult {
  JSValue value;
  std::optional<WebError> error;
};

// The answer to a script still unanswered when the main frame commits a new
// document (or its web process ends): the document it was waiting in is
// gone, and an engine may otherwise answer only when it collects that
// document, or never. Every engine answers such a script with this error,
// once, and ignores its own late answer.
inline constexpr std::string_view kScriptPageChanged =
    "kivo: the page changed before the script answered";
inline WebError pageChangedError() {
  return {"WKErrorDomain", 1, std::string(kScriptPageChanged), std::nullopt};
}

// A rendered picture: RGBA pixels, 8 bits a channel, rows top down.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // The picture as a PNG file; none when it cannot be encoded.
  std::optional<std::vector<uint8_t>> pngData() const;
};

struct ScriptMessage {
  std::string name;
  JSValue body;
  FrameInfo frameInfo;  // the frame that posted it
};

class UserContentController;

class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void didReceiveScriptMessage(UserContentController&, const ScriptMessage&) = 0;
};

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
  std::string source;
  UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentStart;
  bool forMainFrameOnly = true;
};

// Scripts injected into every page and the handlers pages post to by name.
// The host makes the controller with the configuration; an engine mirrors it
// into its own objects at creation and after every change.
class UserContentController {
 public:
  UserContentController() = default;
  UserContentController(const UserContentController&) = delete;
  UserContentController& operator=(const UserContentController&) = delete;

  void addUserScript(UserScript script) {
    scripts_.push_back(std::move(script));
    changed();
  }
  void removeAllUserScripts() {
    scripts_.clear();
    changed();
  }
  const std::vector<UserScript>& userScripts() const { return scripts_; }

  // The controller keeps the handler until it is removed.
  void addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                               const std::string& name) {
    handlers_[name] = std::move(handler);
    changed();
  }
  void removeScriptMessageHandler(const std::string& name) {
    handlers_.erase(name);
    changed();
  }
  std::shared_ptr<ScriptMessageHandler> scriptMessageHandler(const std::string& name) const;
  // The names handlers are registered under, in order (an engine registers
  // each with its own content manager).
  std::vector<std::string> scriptMessageHandlerNames() const;

  // Called after every change of scripts or handlers, so that an engine
  // can mirror the controller into its own.
  void addChangeObserver(std::function<void()> changed) {
    observers_.push_back(std::move(changed));
  }

 protected:
  void changed() {
    for (auto& o : observers_) o();
  }

 private:
  std::vector<std::function<void()>> observers_;
  std::vector<UserScript> scripts_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
};

// One request of a custom scheme. The protocol: one response, then any
// number of data pieces, then exactly one end (finish or fail); nothing
// after the end, nor after the engine stopped the task. An engine treats a
// breach as a programming error.
class URLSchemeTask {
 public:
  virtual ~URLSchemeTask() = default;
  virtual const URLRequest& request() const = 0;
  virtual void didReceiveResponse(const HTTPURLResponse& response) = 0;
  virtual void didReceiveData(std::span<const uint8_t> data) = 0;
  virtual void didFinish() = 0;
  virtual void didFailWithError(const WebError& error) = 0;
  // For back-pressure: the bytes handed over with didReceiveData that the
  // engine has not read yet (0 for a task that takes them at once), and a
  // way to hear, on the main thread, that it has read down to `level`
  // (called at once when it is there already; dropped when the task ends).
  virtual size_t unread() const { return 0; }
  virtual void whenUnreadAtMost(size_t level, std::function<void()> caughtUp) {
    (void)level;
    caughtUp();
  }
};

// Serves a custom scheme. start and stop come on the main thread; the
// task is answered later, on the main thread.
class URLSchemeHandler {
 public:
  virtual ~URLSchemeHandler() = default;
  virtual void startURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
  virtual void stopURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
};

struct WebViewConfiguration {
  WebViewConfiguration();

  bool allowsInlineMediaPlayback = false;
  bool mediaPlaybackRequiresUserAction = true;
  // Appended to the engine's default user agent.
  std::string applicationNameForUserAgent;
  std::shared_ptr<UserContentController> userContentController;

  void setURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme);
  // The handler for a scheme (compared in lower case), or null.
  std::shared_ptr<URLSchemeHandler> urlSchemeHandler(std::string_view scheme) const;
  const std::map<std::string, std::shared_ptr<URLSchemeHandler>>& urlSchemeHandlers() const {
    return schemeHandlers_;
  }

 private:
  std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
};

class WebNavigationDelegate {
 public:
  virtual ~WebNavigationDelegate() = default;
  // The handler must be called exactly once, now or later.
  virtual void decidePolicyForNavigationAction(
      WebView&, const NavigationAction&,
      std::function<void(NavigationActionPolicy)> decisionHandler) {
    decisionHandler(NavigationActionPolicy::Allow);
  }
  virtual void didStartProvisionalNavigation(WebView&) {}
  virtual void didCommitNavigation(WebView&) {}
  virtual void didFinishNavigation(WebView&) {}
  virtual void didFailProvisionalNavigation(WebView&, const WebError&) {}
  virtual void didFailNavigation(WebView&, const WebError&) {}
  virtual void webContentProcessDidTerminate(WebView&) {}
};

enum class MediaCaptureType { Camera, Microphone, CameraAndMicrophone };
enum class PermissionDecision { Prompt, Grant, Deny };

class WebUIDelegate {
 public:
  virtual ~WebUIDelegate() = default;
  // A page asks for a new window; null refuses it.
  virtual std::shared_ptr<WebView> createWebView(WebView&, const WebViewConfiguration&,
                                                 const NavigationAction&) {
    return nullptr;
  }
  // The page closed itself (window.close()).
  virtual void webViewDidClose(WebView&) {}
  virtual void runJavaScriptAlertPanel(WebView&, const std::string& /*message*/, const FrameInfo&,
                                       std::function<void()> completion) {
    completion();
  }
  virtual void runJavaScriptConfirmPanel(WebView&, const std::string& /*message*/, const FrameInfo&,
                                         std::function<void(bool)> completion) {
    completion(false);
  }
  virtual void runJavaScriptTextInputPanel(
      WebView&, const std::string& /*prompt*/, const std::string& /*defaultText*/, const FrameInfo&,
      std::function<void(std::optional<std::string>)> completion) {
    completion(std::nullopt);
  }
  virtual void requestMediaCapturePermission(WebView&, const SecurityOrigin&, const FrameInfo&,
                                             MediaCaptureType,
                                             std::function<void(PermissionDecision)> decision) {
    decision(PermissionDecision::Prompt);
  }
};

// A key-value observation of one web-view property; it ends when invalidated
// or destroyed.
class Observation {
 public:
  virtual ~Observation() = default;
  virtual void invalidate() = 0;
};

enum class WebViewProperty { URL, Title, Loading, CanGoBack, CanGoForward };

class WebView : public View {
 public:
  using Factory = std::function<std::shared_ptr<WebView>(Rect, WebViewConfiguration)>;
  // A web view from the installed engine. Asking before one is installed is
  // a fatal error ("kivo: no web engine is installed"); the headless model's
  // SimApplication installs SimWebView.
  static std::shared_ptr<WebView> Make(Rect frame, WebViewConfiguration configuration);
  static void installFactory(Factory factory);

  // The schemes the engine serves itself; no handler may be set for them.
  static bool handlesURLScheme(std::string_view scheme);

  explicit WebView(Rect frame, WebViewConfiguration configuration);

  // The configuration as it was at creation (the controller is shared).
  const WebViewConfiguration& configuration() const { return configuration_; }

  std::weak_ptr<WebNavigationDelegate> navigationDelegate;
  std::weak_ptr<WebUIDelegate> uiDelegate;

  // Page state.
  virtual std::optional<URL> url() const = 0;
  virtual std::string title() const = 0;
  virtual bool isLoading() const = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  // Calls `changed` after every change of the property, on the main thread.
  std::shared_ptr<Observation> observe(WebViewProperty property, std::function<void()> changed);

  // Loading and history.
  virtual void load(const URLRequest& request) = 0;
  virtual void loadFileURL(const URL& file, const URL& readAccess) = 0;
  virtual void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) = 0;
  virtual void reload() = 0;
  virtual void reloadFromOrigin() = 0;
  virtual void stopLoading() = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;

  // Scripts: the completion, when one is given, comes later on the main
  // thread, exactly once. A script still unanswered when a new document
  // commits in the main frame is answered then, before the navigation
  // delegate hears of the commit, with pageChangedError(); scripts sent
  // after the commit run in the new document.
  virtual void evaluateJavaScript(const std::string& source,
                                  std::function<void(const ScriptResult&)> completion) = 0;
  // Runs `body` as the body of an async function in the main frame's page
  // world, with no arguments; the completion has the awaited value.
  virtual void callAsyncJavaScript(const std::string& body,
                                   std::function<void(const ScriptResult&)> completion) = 0;

  virtual double pageZoom() const { return pageZoom_; }
  virtual void setPageZoom(double z) { pageZoom_ = z; }
  virtual std::optional<std::string> customUserAgent() const { return customUserAgent_; }
  virtual void setCustomUserAgent(std::optional<std::string> ua) {
    customUserAgent_ = std::move(ua);
  }
  // Settings an engine applies when they change.
  bool allowsBackForwardNavigationGestures() const { return swipe_; }
  virtual void setAllowsBackForwardNavigationGestures(bool on) { swipe_ = on; }
  bool isInspectable() const { return inspectable_; }
  virtual void setInspectable(bool on) { inspectable_ = on; }
  bool isOpaque() const { return opaque_; }
  virtual void setOpaque(bool on) { opaque_ = on; }
  std::optional<Color> underPageBackgroundColor() const { return underPage_; }
  virtual void setUnderPageBackgroundColor(std::optional<Color> c) { underPage_ = c; }
  // The scroll view that shows the page, and whether its pinch zooms.
  std::shared_ptr<ScrollView> scrollView() const { return scrollView_; }
  bool pinchGestureEnabled() const { return pinch_; }
  virtual void setPinchGestureEnabled(bool on) { pinch_ = on; }

  // The visible area as a picture; either may be empty.
  virtual void takeSnapshot(
      std::function<void(std::optional<Bitmap>, std::optional<WebError>)> completion) = 0;

  virtual bool becomeFirstResponder() {
    firstResponder_ = true;
    return true;
  }
  bool isFirstResponder() const { return firstResponder_; }

 protected:
  // Implementations call this after a property changed.
  void didChange(WebViewProperty property);

 private:
  class Watch;
  WebViewConfiguration configuration_;
  std::shared_ptr<ScrollView> scrollView_;
  std::vector<std::weak_ptr<Watch>> watches_;
  double pageZoom_ = 1;
  std::optional<std::string> customUserAgent_;
  bool swipe_ = false, inspectable_ = false, opaque_ = true, pinch_ = true;
  std::optional<Color> underPage_;
  bool firstResponder_ = false;
};

}  // namespace KivoHost
