// The window that shows web content: a web view configured from
// CreateWindow, reporting navigation and page state to the core, carrying
// page messages both ways and answering the page's requests for new
// windows, dialogs and capture devices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/WebView.h"
#include "KivoHost/Wire/Calls.h"

namespace KivoHost {

class WebWindow;

// The "kivo" script message handler of one web view.
class MessageHandler : public ScriptMessageHandler {
 public:
  std::weak_ptr<WebWindow> window;
  void didReceiveScriptMessage(UserContentController&, const ScriptMessage&) override;
};

class WebWindow : public HostWindow, public WebNavigationDelegate, public WebUIDelegate {
 public:
  static constexpr const char* kMessageHandlerName = "kivo";

  // The window for a CreateWindow without a surface or view type, sized to
  // `bounds` (the root view's).
  static std::shared_ptr<WebWindow> make(const CreateWindowCall& c, Rect bounds);

  explicit WebWindow(int64_t id) : HostWindow(id) {}

  std::shared_ptr<WebView> webView;
  std::shared_ptr<MessageHandler> messages;
  std::vector<std::shared_ptr<Observation>> observers;
  // The URL of the navigation the app itself started (LoadURL, LoadHTML)
  // and whose policy has not been asked yet; that one navigation, and no
  // other, is reported as unasked.
  std::optional<std::string> appLoad;
  bool pinchZoom = false;
  std::string userAgent;  // as read once after creation

  void close() override;
  void focus() override;
  void setBackground(const Color& c) override;

  // The web calls.
  void load(const std::string& text);
  void loadHTML(const std::string& html, const std::string& baseURL);
  void setScripts(const std::vector<std::string>& scripts, const std::vector<std::string>& flags);
  void callAsync(int64_t req, const std::string& body);
  void capture(int64_t req);
  void reportState();

  // WebNavigationDelegate.
  void decidePolicyForNavigationAction(
      WebView&, const NavigationAction&,
      std::function<void(NavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WebView&) override;
  void didCommitNavigation(WebView&) override;
  void didFinishNavigation(WebView&) override;
  void didFailProvisionalNavigation(WebView&, const WebError&) override;
  void didFailNavigation(WebView&, const WebError&) override;
  void webContentProcessDidTerminate(WebView&) override;

  // WebUIDelegate.
  std::shared_ptr<WebView> createWebView(WebView&, const WebViewConfiguration&,
                                         const NavigationAction&) override;
  void webViewDidClose(WebView&) override;
  void runJavaScriptAlertPanel(WebView&, const std::string& message, const FrameInfo&,
                               std::function<void()> completion) override;
  void runJavaScriptConfirmPanel(WebView&, const std::string& message, const FrameInfo&,
                                 std::function<void(bool)> completion) override;
  void runJavaScriptTextInputPanel(
      WebView&, const std::string& prompt, const std::string& defaultText, const FrameInfo&,
      std::function<void(std::optional<std::string>)> completion) override;
  void requestMediaCapturePermission(WebView&, const SecurityOrigin&, const FrameInfo&,
                                     MediaCaptureType,
                                     std::function<void(PermissionDecision)> decision) override;

  // The text for a closed window's pending results.
  static constexpr const char* kClosed = "kivo: the window is closed";

 private:
  struct Dialog;
  // Shows a script dialog's alert; its buttons, a refusal to show it or
  // the close answer the page exactly once.
  void showDialog(const std::shared_ptr<AlertController>& alert, const std::shared_ptr<Dialog>& d);
  std::shared_ptr<AlertAction> dialogButton(const char* key, AlertActionStyle style,
                                            const std::shared_ptr<Dialog>& d, bool ok);
  void failed(const WebError& e);
  std::string currentURL() const;
  bool closed_ = false;
  // Requests whose results are still owed to the core.
  std::set<int64_t> pendingAsync_, pendingCaptures_;
  // Script dialogs the page is waiting on.
  std::vector<std::shared_ptr<Dialog>> dialogs_;
};

}  // namespace KivoHost
