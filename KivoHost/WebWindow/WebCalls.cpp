/*
 * Carries out the core's web calls: each looks its window up by number in the host's table, then
 * goes to the WebWindow or straight to its web view. A number that names no web window makes a
 * call do nothing, except where the core waits for a result: async calls, captures and the user
 * agent query are still answered. The scheme calls skip the lookup and go to the shared
 * SchemeHandler.
 */
#include "KivoHost/WebWindow/WebCalls.h"

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost::WebCalls {

std::shared_ptr<WebWindow> find(const Host& host, int64_t id) {
  return std::dynamic_pointer_cast<WebWindow>(host.find(id));
}

void loadURL(Host& h, const LoadURLCall& c) {
  if (auto w = find(h, c.id)) w->load(c.url);
}

void loadHTML(Host& h, const LoadHTMLCall& c) {
  if (auto w = find(h, c.id)) w->loadHTML(c.html, c.baseURL);
}

void reload(Host& h, const ReloadCall& c) {
  auto w = find(h, c.id);
  if (!w) return;
  if (c.ignoreCache) {
    w->webView->reloadFromOrigin();
  } else {
    w->webView->reload();
  }
}

void stopLoading(Host& h, const StopLoadingCall& c) {
  auto w = find(h, c.id);
  if (!w) return;
  w->appLoad.reset();  // the navigation it stands for will not come
  w->webView->stopLoading();
}

void goBack(Host& h, const GoBackCall& c) {
  if (auto w = find(h, c.id)) w->webView->goBack();
}

void goForward(Host& h, const GoForwardCall& c) {
  if (auto w = find(h, c.id)) w->webView->goForward();
}

void eval(Host& h, const EvalCall& c) {
  // No completion handler is passed, so neither the script's value nor its error comes back;
  // callAsync is the call that reports a result.
  if (auto w = find(h, c.id)) w->webView->evaluateJavaScript(c.js, nullptr);
}

void callAsync(Host& h, const CallAsyncCall& c) {
  if (auto w = find(h, c.id)) {
    w->callAsync(c.req, c.body);
  } else {
    // Answers the request number with the same text that close() gives to pending requests, so the
    // core handles both alike.
    sendEvent(Event::asyncResult(c.req, "", WebWindow::kClosed));
  }
}

void setZoom(Host& h, const SetZoomCall& c) {
  if (auto w = find(h, c.id)) w->webView->setPageZoom(c.factor);
}

void setUserAgent(Host& h, const SetUserAgentCall& c) {
  auto w = find(h, c.id);
  if (!w) return;
  // An empty string takes the override away instead of setting an empty agent. The stored
  // w->userAgent is not touched.
  if (c.userAgent.empty()) {
    w->webView->setCustomUserAgent(std::nullopt);
  } else {
    w->webView->setCustomUserAgent(c.userAgent);
  }
}

void setUserScripts(Host& h, const SetUserScriptsCall& c) {
  if (auto w = find(h, c.id)) w->setScripts(c.scripts, c.scriptFlags);
}

void capturePage(Host& h, const CapturePageCall& c) {
  if (auto w = find(h, c.id)) {
    w->capture(c.req);
  } else {
    sendEvent(Event::captured(c.req, {}, WebWindow::kClosed));
  }
}

UserAgentReply userAgent(Host& h, const UserAgentCall& c) {
  auto w = find(h, c.id);
  // A live window also answers with an empty string until the script started in make has returned.
  return {w ? w->userAgent : ""};
}

void schemeRespond(const SchemeRespondCall& c) { SchemeHandler::shared()->respond(c); }
void schemeData(const SchemeDataCall& c) { SchemeHandler::shared()->data(c); }
void schemeFinish(const SchemeFinishCall& c) { SchemeHandler::shared()->finish(c); }
void schemeFail(const SchemeFailCall& c) { SchemeHandler::shared()->fail(c); }

}  // namespace KivoHost::WebCalls
