// The core's web-content and private-scheme calls, performed on the host's
// window table. Host's requirements hand each call here in one line.
#pragma once

#include <memory>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Replies.h"

namespace KivoHost {

class Host;
class WebWindow;

namespace WebCalls {

// The web window with this number, or null (unknown, or another kind).
std::shared_ptr<WebWindow> find(const Host& host, int64_t id);

void loadURL(Host&, const LoadURLCall&);
void loadHTML(Host&, const LoadHTMLCall&);
void reload(Host&, const ReloadCall&);
void stopLoading(Host&, const StopLoadingCall&);
void goBack(Host&, const GoBackCall&);
void goForward(Host&, const GoForwardCall&);
void eval(Host&, const EvalCall&);
void callAsync(Host&, const CallAsyncCall&);
void setZoom(Host&, const SetZoomCall&);
void setUserAgent(Host&, const SetUserAgentCall&);
void setUserScripts(Host&, const SetUserScriptsCall&);
void capturePage(Host&, const CapturePageCall&);
UserAgentReply userAgent(Host&, const UserAgentCall&);

void schemeRespond(const SchemeRespondCall&);
void schemeData(const SchemeDataCall&);
void schemeFinish(const SchemeFinishCall&);
void schemeFail(const SchemeFailCall&);

}  // namespace WebCalls
}  // namespace KivoHost
