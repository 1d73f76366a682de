#include "KivoHost/WebWindow/WebWindow.h"

#include <set>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace {

// A waiting event's one-bool reply: none when the core gave no answer; an
// empty reply reads as false.
std::optional<bool> askBool(const Bytes& event) {
  auto reply = sendEvent(event);
  if (!reply) return std::nullopt;
  WireReader r(*reply);
  return r.boolean();
}

std::string text(const std::optional<URL>& u) { return u ? u->absoluteString() : ""; }

// A link or form the user's own gesture set off. A script's synthetic click
// is no tap, so the gesture is required as well as the kind.
bool userInitiated(const NavigationAction& a) {
  return a.userGesture && (a.navigationType == NavigationType::LinkActivated ||
                           a.navigationType == NavigationType::FormSubmitted);
}

}  // namespace

// A script dialog the page waits on. `answer` takes whether OK was chosen;
// Cancel, a refused presentation and the close all answer as not OK.
struct WebWindow::Dialog {
  std::function<void(bool ok)> answer;
  std::weak_ptr<AlertController> alert;
  bool done = false;
  void finish(bool ok) {
    if (done) return;
    done = true;
    std::exchange(answer, nullptr)(ok);
  }
};

void MessageHandler::didReceiveScriptMessage(UserContentController&, const ScriptMessage& m) {
  if (!m.frameInfo.isMainFrame || !m.body.isString()) return;
  auto w = window.lock();
  if (!w) return;
  sendEvent(Event::message(w->id, m.body.string));
}

std::shared_ptr<WebWindow> WebWindow::make(const CreateWindowCall& c, Rect bounds) {
  auto w = std::make_shared<WebWindow>(c.id);
  w->messages = std::make_shared<MessageHandler>();

  WebViewConfiguration config;
  config.allowsInlineMediaPlayback = true;
  if (c.autoplay) config.mediaPlaybackRequiresUserAction = false;
  if (!c.userAgentSuffix.empty()) config.applicationNameForUserAgent = c.userAgentSuffix;
  std::set<std::string> seen;
  for (auto& scheme : c.schemes) {
    if (scheme.empty() || !seen.insert(scheme).second) continue;
    if (WebView::handlesURLScheme(scheme)) continue;
    config.setURLSchemeHandler(SchemeHandler::shared(), scheme);
  }
  config.userContentController->addScriptMessageHandler(w->messages, kMessageHandlerName);

  w->webView = WebView::Make(Rect{}, std::move(config));
  w->setFrame(bounds);
  w->autoresizingMask = View::FlexibleSize;
  w->messages->window = w;

  w->setScripts(c.scripts, c.scriptFlags);

  auto& v = *w->webView;
  v.setFrame(w->bounds());
  v.autoresizingMask = View::FlexibleSize;
  v.navigationDelegate = std::static_pointer_cast<WebNavigationDelegate>(w);
  v.uiDelegate = std::static_pointer_cast<WebUIDelegate>(w);
  v.setAllowsBackForwardNavigationGestures(c.swipeNavigation);
  v.setInspectable(c.inspectable);
  if (!c.userAgent.empty()) v.setCustomUserAgent(c.userAgent);
  w->pinchZoom = c.pinchZoom;
  w->addSubview(w->webView);

  std::weak_ptr<WebWindow> weak = w;
  for (auto p : {WebViewProperty::URL, WebViewProperty::Title, WebViewProperty::Loading,
                 WebViewProperty::CanGoBack, WebViewProperty::CanGoForward}) {
    w->observers.push_back(v.observe(p, [weak] {
      if (auto s = weak.lock()) s->reportState();
    }));
  }
  v.evaluateJavaScript("navigator.userAgent", [weak](const ScriptResult& r) {
    auto s = weak.lock();
    if (!s) return;
    s->userAgent = !r.error && r.value.isString() ? r.value.string : "";
  });
  return w;
}

void WebWindow::setScripts(const std::vector<std::string>& scripts,
                           const std::vector<std::string>& flags) {
  auto& ucc = *webView->configuration().userContentController;
  ucc.removeAllUserScripts();
  for (size_t i = 0; i < scripts.size(); i++) {
    std::string f = i < flags.size() ? flags[i] : "";
    UserScript s;
    s.source = scripts[i];
    s.injectionTime = f.find('e') != std::string::npos ? UserScriptInjectionTime::AtDocumentEnd
                                                       : UserScriptInjectionTime::AtDocumentStart;
    s.forMainFrameOnly = f.find('a') == std::string::npos;
    ucc.addUserScript(std::move(s));
  }
}

void WebWindow::close() {
  if (closed_) return;
  closed_ = true;
  if (webView) {
    webView->configuration().userContentController->removeScriptMessageHandler(kMessageHandlerName);
    webView->navigationDelegate.reset();
    webView->uiDelegate.reset();
    webView->stopLoading();
  }
  for (auto& o : observers) o->invalidate();
  observers.clear();
  // The core waits for these; the page will not answer them now.
  for (auto req : std::exchange(pendingAsync_, {})) sendEvent(Event::asyncResult(req, "", kClosed));
  for (auto req : std::exchange(pendingCaptures_, {})) sendEvent(Event::captured(req, {}, kClosed));
  // A page stays stuck in a dialog until it is answered: answer as Cancel
  // and take the alert away.
  for (auto& d : std::exchange(dialogs_, {})) {
    d->finish(false);
    auto a = d->alert.lock();
    if (a && a->presentingViewController() && !a->isBeingDismissed()) a->dismiss(true);
  }
  removeFromSuperview();
}

void WebWindow::focus() {
  if (webView) webView->becomeFirstResponder();
}

void WebWindow::setBackground(const Color& c) {
  backgroundColor = c;
  if (!webView) return;
  webView->backgroundColor = c;
  webView->scrollView()->backgroundColor = c;
  webView->setUnderPageBackgroundColor(c);
  webView->setOpaque(c.alpha == 1);
}

std::string WebWindow::currentURL() const { return webView ? text(webView->url()) : ""; }

void WebWindow::reportState() {
  if (closed_) return;
  auto& v = *webView;
  sendEvent(Event::pageState(id, text(v.url()), v.title(), v.isLoading(), v.canGoBack(),
                             v.canGoForward()));
}

void WebWindow::load(const std::string& s) {
  auto url = URL::Parse(s);
  if (!url) {
    // The core is waiting for this page: tell it, as a failed load.
    sendEvent(Event::loadFailed(id, s, kURLErrorBadURL, "kivo: the URL does not parse"));
    return;
  }
  appLoad = url->absoluteString();
  if (url->isFileURL()) {
    webView->loadFileURL(*url, url->deletingLastPathComponent());
    return;
  }
  URLRequest r;
  r.url = url;
  r.cachePolicy = CachePolicy::UseProtocolCachePolicy;
  r.timeoutInterval = 60;
  webView->load(r);
}

void WebWindow::loadHTML(const std::string& html, const std::string& baseURL) {
  auto base = URL::Parse(baseURL);
  // The engine gives a page without a base the address about:blank.
  appLoad = base ? base->absoluteString() : "about:blank";
  webView->loadHTMLString(html, base);
}

void WebWindow::callAsync(int64_t req, const std::string& body) {
  pendingAsync_.insert(req);
  std::weak_ptr<WebWindow> weak = std::static_pointer_cast<WebWindow>(shared_from_this());
  webView->callAsyncJavaScript(body, [weak, req](const ScriptResult& r) {
    auto s = weak.lock();
    if (!s || !s->pendingAsync_.erase(req)) return;  // answered at the close
    if (r.error) {
      sendEvent(Event::asyncResult(req, "", r.error->localizedDescription));
    } else {
      sendEvent(Event::asyncResult(req, r.value.isString() ? r.value.string : "", ""));
    }
  });
}

void WebWindow::capture(int64_t req) {
  pendingCaptures_.insert(req);
  std::weak_ptr<WebWindow> weak = std::static_pointer_cast<WebWindow>(shared_from_this());
  webView->takeSnapshot([weak, req](std::optional<Bitmap> image, std::optional<WebError> error) {
    auto s = weak.lock();
    if (!s || !s->pendingCaptures_.erase(req)) return;
    if (image) {
      if (auto png = image->pngData()) {
        sendEvent(Event::captured(req, *png, ""));
        return;
      }
      sendEvent(Event::captured(req, {}, "kivo: the snapshot could not be encoded"));
      return;
    }
    sendEvent(Event::captured(req, {}, error ? error->localizedDescription : "kivo: no snapshot"));
  });
}

void WebWindow::decidePolicyForNavigationAction(
    WebView& v, const NavigationAction& a,
    std::function<void(NavigationActionPolicy)> decisionHandler) {
  // No target frame: the page asks for a new window, which createWebView
  // puts to the core. It is no navigation of this page's main frame.
  if (!a.targetFrame) {
    decisionHandler(NavigationActionPolicy::Allow);
    return;
  }
  bool mainFrame = a.targetFrame->isMainFrame;
  const auto& url = a.request.url;
  if (url) {
    const auto& scheme = url->scheme();
    if (!WebView::handlesURLScheme(scheme) && !v.configuration().urlSchemeHandler(scheme) &&
        scheme != "about" && scheme != "blob" && scheme != "data") {
      decisionHandler(NavigationActionPolicy::Cancel);
      // Another app opens it only when the user asked for it in the page
      // itself; a frame or a script cannot hand it out.
      if (mainFrame && userInitiated(a))
        Application::Shared().openURL(url->absoluteString(), nullptr);
      return;
    }
  }
  bool unasked = false;
  switch (a.navigationType) {
    case NavigationType::BackForward:
    case NavigationType::Reload:
      unasked = true;
      break;
    case NavigationType::Other:
      // Only the navigation the app started: the flag is spent on it, and a
      // page's own navigation to another address never matches it.
      if (mainFrame && appLoad && *appLoad == text(url)) {
        unasked = true;
        appLoad.reset();
      }
      break;
    default:
      break;
  }
  bool reload = mainFrame && a.navigationType == NavigationType::Reload;
  // While the core decides, the host performs its calls, which may close
  // this window: keep it alive, and let nothing load in a closed one.
  auto self = shared_from_this();
  auto allow =
      askBool(Event::willNavigate(id, text(url), mainFrame, userInitiated(a), unasked, reload));
  decisionHandler(!closed_ && (!allow || *allow) ? NavigationActionPolicy::Allow
                                                 : NavigationActionPolicy::Cancel);
}

void WebWindow::didStartProvisionalNavigation(WebView&) {
  if (closed_) return;
  sendEvent(Event::navigationStarted(id, currentURL()));
}

void WebWindow::didCommitNavigation(WebView&) {
  if (closed_) return;
  if (!pinchZoom) webView->setPinchGestureEnabled(false);
  sendEvent(Event::navigationCommitted(id, currentURL()));
}

void WebWindow::didFinishNavigation(WebView&) {
  if (closed_) return;
  sendEvent(Event::loadFinished(id));
}

void WebWindow::failed(const WebError& e) {
  if (closed_) return;
  // A cancelled load, and one that a policy decision refused, are no
  // failures of the page.
  if (e.domain == kURLErrorDomain && e.code == kURLErrorCancelled) return;
  if (e.domain == kWebKitErrorDomain && e.code == kWebKitErrorFrameLoadInterruptedByPolicyChange)
    return;
  std::string url = e.failingURL ? *e.failingURL : currentURL();
  sendEvent(Event::loadFailed(id, url, e.code, e.localizedDescription));
}

void WebWindow::didFailProvisionalNavigation(WebView&, const WebError& e) { failed(e); }
void WebWindow::didFailNavigation(WebView&, const WebError& e) { failed(e); }

void WebWindow::webContentProcessDidTerminate(WebView&) {
  if (closed_) return;
  sendEvent(Event::processGone(id, "crashed"));
}

std::shared_ptr<WebView> WebWindow::createWebView(WebView&, const WebViewConfiguration&,
                                                  const NavigationAction& a) {
  if (closed_) return nullptr;
  bool tapped = a.navigationType == NavigationType::LinkActivated && a.userGesture;
  auto self = shared_from_this();
  auto handled = askBool(Event::newWindow(id, text(a.request.url), tapped));
  // The core answers whenever it decided (a window of its own, a refusal,
  // the link sent outside); only without any answer does the host open a
  // tapped link itself, so a link never opens twice.
  if (!handled && tapped && a.request.url)
    Application::Shared().openURL(a.request.url->absoluteString(), nullptr);
  return nullptr;
}

void WebWindow::webViewDidClose(WebView&) {
  if (closed_) return;
  sendEvent(Event::closedByPage(id));
}

std::shared_ptr<AlertAction> WebWindow::dialogButton(const char* key, AlertActionStyle style,
                                                     const std::shared_ptr<Dialog>& d, bool ok) {
  std::weak_ptr<WebWindow> weak = std::static_pointer_cast<WebWindow>(shared_from_this());
  // The action holds the dialog, the dialog only a weak alert: no cycle.
  return std::make_shared<AlertAction>(System::Shared().mainBundle().localizedString(key), style,
                                       [weak, d, ok] {
                                         d->finish(ok);
                                         if (auto s = weak.lock()) std::erase(s->dialogs_, d);
                                       });
}

void WebWindow::showDialog(const std::shared_ptr<AlertController>& alert,
                           const std::shared_ptr<Dialog>& d) {
  d->alert = alert;
  if (closed_) {
    d->finish(false);
    return;
  }
  dialogs_.push_back(d);
  std::weak_ptr<WebWindow> weak = std::static_pointer_cast<WebWindow>(shared_from_this());
  std::weak_ptr<AlertController> weakAlert = alert;
  Host::shared()->present(
      alert, Host::kPresentTries,
      [d, weakAlert] {
        // The window closed while the alert was still waiting to be shown.
        auto a = weakAlert.lock();
        if (d->done && a && !a->isBeingDismissed()) a->dismiss(true);
      },
      [weak, d] {
        UnifiedLog::make("", "")->log(LogLevel::Error, "kivo: cannot present the script dialog");
        d->finish(false);
        if (auto s = weak.lock()) std::erase(s->dialogs_, d);
      });
}

void WebWindow::runJavaScriptAlertPanel(WebView&, const std::string& message, const FrameInfo&,
                                        std::function<void()> completion) {
  auto d = std::make_shared<Dialog>();
  d->answer = [completion = std::move(completion)](bool) { completion(); };
  auto alert =
      std::make_shared<AlertController>(std::nullopt, message, AlertControllerStyle::Alert);
  alert->addAction(dialogButton("OK", AlertActionStyle::Default, d, true));
  showDialog(alert, d);
}

void WebWindow::runJavaScriptConfirmPanel(WebView&, const std::string& message, const FrameInfo&,
                                          std::function<void(bool)> completion) {
  auto d = std::make_shared<Dialog>();
  d->answer = std::move(completion);
  auto alert =
      std::make_shared<AlertController>(std::nullopt, message, AlertControllerStyle::Alert);
  alert->addAction(dialogButton("Cancel", AlertActionStyle::Cancel, d, false));
  alert->addAction(dialogButton("OK", AlertActionStyle::Default, d, true));
  showDialog(alert, d);
}

void WebWindow::runJavaScriptTextInputPanel(
    WebView&, const std::string& prompt, const std::string& defaultText, const FrameInfo&,
    std::function<void(std::optional<std::string>)> completion) {
  auto d = std::make_shared<Dialog>();
  auto alert = std::make_shared<AlertController>(std::nullopt, prompt, AlertControllerStyle::Alert);
  alert->addTextField([&](TextField& f) { f.text = defaultText; });
  std::weak_ptr<AlertController> weakAlert = alert;
  d->answer = [completion = std::move(completion), weakAlert](bool ok) {
    std::optional<std::string> text;
    auto a = weakAlert.lock();
    if (ok && a && !a->textFields().empty()) text = a->textFields().front()->text;
    completion(std::move(text));
  };
  alert->addAction(dialogButton("Cancel", AlertActionStyle::Cancel, d, false));
  alert->addAction(dialogButton("OK", AlertActionStyle::Default, d, true));
  showDialog(alert, d);
}

void WebWindow::requestMediaCapturePermission(WebView&, const SecurityOrigin& origin,
                                              const FrameInfo&, MediaCaptureType type,
                                              std::function<void(PermissionDecision)> decision) {
  if (closed_) {
    decision(PermissionDecision::Deny);
    return;
  }
  std::vector<std::string> kinds;
  if (type != MediaCaptureType::Microphone) kinds.push_back("camera");
  if (type != MediaCaptureType::Camera) kinds.push_back("microphone");
  std::string o = origin.protocol + "://" + origin.host;
  if (origin.port != 0) o += ":" + std::to_string(origin.port);
  auto self = shared_from_this();
  auto allow = askBool(Event::permissionRequested(id, kinds, o));
  decision(!closed_ && allow.value_or(false) ? PermissionDecision::Grant
                                             : PermissionDecision::Deny);
}

}  // namespace KivoHost
