// The web view over a real WebKitGTK view. The configuration is mirrored
// into the engine's objects (content manager, settings, the process's
// context with its custom schemes); the engine's signals become the
// delegates' calls; script messages arrive tagged with their frame by the
// web-process extension (Extension/), and messages the extension did not tag
// are never delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KivoHost/Platform/WebKitGTK/NavigationFrames.h"
#include "KivoHost/Platform/WebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GCancellable GCancellable;

namespace KivoHost {

class WebKitGTKWebView : public WebView {
 public:
  // Makes the process's web context and installs the factory that makes
  // these views; called once by the application at start.
  static void installEngine(bool ephemeral, const std::string& extensionsDirectory);
  // The process's web context (null before installEngine), for tools that
  // register something with the engine directly.
  static WebKitWebContext* context();
  // Every live view, for the layout pass that places them.
  static std::vector<std::shared_ptr<WebKitGTKWebView>> live();
  // The name of the user message the extension sends for a script message.
  static constexpr const char* kTaggedMessage = "kivo.script-message";

  WebKitGTKWebView(Rect frame, WebViewConfiguration configuration);
  ~WebKitGTKWebView() override;

  GtkWidget* widget() const;
  WebKitWebView* engine() const { return view_; }

  // WebView.
  std::optional<URL> url() const override;
  std::string title() const override;
  bool isLoading() const override;
  bool canGoBack() const override;
  bool canGoForward() const override;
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
  void setPageZoom(double z) override;
  void setCustomUserAgent(std::optional<std::string> ua) override;
  void setAllowsBackForwardNavigationGestures(bool on) override;
  void setInspectable(bool on) override;
  void setOpaque(bool on) override;
  void setUnderPageBackgroundColor(std::optional<Color> c) override;
  bool becomeFirstResponder() override;

  // Where the layout pass last put the widget in its window.
  std::optional<Rect> placed() const { return placed_; }
  void setPlaced(Rect r) { placed_ = r; }

  // The order of making: lower is older.
  uint64_t serial() const { return serial_; }

  // Messages the page posted that no extension tagged (dropped), for tests.
  int untaggedMessages() const { return untagged_; }

  // Engine callbacks (public for the C signal trampolines).
  struct Signals;

 private:
  friend struct Signals;
  void attach();
  void mirrorContent();
  void applyUserAgent();
  void applyBackground();
  void noteHistory();
  struct PendingScript;
  // Records a script sent to the engine; the callback data for its answer.
  void* track(std::function<void(const ScriptResult&)> completion, bool async);
  // The main frame's document gave way: its unanswered scripts are answered.
  void documentGone();
  // The app ends the load under way, if any (a new load, a reload, stop).
  void appStops();
  void endTimeout();

  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::set<std::string> registered_;
  std::optional<std::string> lastURL_;
  bool back_ = false, forward_ = false;
  bool committed_ = false, failed_ = false;
  // Since the current load started: the app stopped or replaced it, or its
  // request's time-out did (a load failing as cancelled is then reported
  // as such, or as timed out, and never as a failure of the network).
  bool stoppedByApp_ = false, timedOut_ = false;
  unsigned timeout_ = 0;  // the GLib source of the request's time-out, or 0
  int untagged_ = 0;
  // The frame address of the last tagged message, and what it parses to.
  std::optional<std::pair<std::string, FrameInfo>> lastFrame_;
  std::optional<Rect> placed_;
  NavigationFrames frames_;  // the extension's reports of navigations' frames
  std::map<uint64_t, std::shared_ptr<PendingScript>> scripts_;
  uint64_t nextScript_ = 0;
  uint64_t serial_ = 0;
};

}  // namespace KivoHost
