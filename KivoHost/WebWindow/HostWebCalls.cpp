// Host's requirements for web content and private-scheme responses, each
// handed to the web window's calls.
#include "KivoHost/App/Host.h"
#include "KivoHost/WebWindow/WebCalls.h"

namespace KivoHost {

// The functions from here through userAgent pass the host itself along with the call, so WebCalls
// can reach the host's state without keeping a reference of its own.
void Host::loadURL(const LoadURLCall& c) { WebCalls::loadURL(*this, c); }
void Host::loadHTML(const LoadHTMLCall& c) { WebCalls::loadHTML(*this, c); }
void Host::reload(const ReloadCall& c) { WebCalls::reload(*this, c); }
void Host::stopLoading(const StopLoadingCall& c) { WebCalls::stopLoading(*this, c); }
void Host::goBack(const GoBackCall& c) { WebCalls::goBack(*this, c); }
void Host::goForward(const GoForwardCall& c) { WebCalls::goForward(*this, c); }
void Host::eval(const EvalCall& c) { WebCalls::eval(*this, c); }
void Host::callAsync(const CallAsyncCall& c) { WebCalls::callAsync(*this, c); }
void Host::setZoom(const SetZoomCall& c) { WebCalls::setZoom(*this, c); }
void Host::setUserAgent(const SetUserAgentCall& c) { WebCalls::setUserAgent(*this, c); }
void Host::setUserScripts(const SetUserScriptsCall& c) { WebCalls::setUserScripts(*this, c); }
void Host::capturePage(const CapturePageCall& c) { WebCalls::capturePage(*this, c); }
// The one function here with a result: the reply must be ready when it returns, while the others
// give their caller nothing back.
UserAgentReply Host::userAgent(const UserAgentCall& c) { return WebCalls::userAgent(*this, c); }
// The four scheme functions pass no host, so whatever ties an answer to its request must come from
// the call or from what WebCalls itself can reach.
void Host::schemeRespond(const SchemeRespondCall& c) { WebCalls::schemeRespond(c); }
void Host::schemeData(const SchemeDataCall& c) { WebCalls::schemeData(c); }
void Host::schemeFinish(const SchemeFinishCall& c) { WebCalls::schemeFinish(c); }
void Host::schemeFail(const SchemeFailCall& c) { WebCalls::schemeFail(c); }

}  // namespace KivoHost
