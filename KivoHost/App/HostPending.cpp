// The requirements whose services are not built yet. Each does nothing and
// answers its zero reply, which is what the core decodes from an absent one;
// the services replace them one group at a time.
#include "KivoHost/App/Host.h"

namespace KivoHost {

// Tabs and navigation stacks.
void Host::createTabs(const CreateTabsCall&) {}
void Host::addTab(const AddTabCall&) {}
void Host::showTabs(const ShowTabsCall&) {}
void Host::selectTab(const SelectTabCall&) {}
void Host::setTabBadge(const SetTabBadgeCall&) {}
void Host::closeTabs(const CloseTabsCall&) {}
void Host::pushWindow(const PushWindowCall&) {}
void Host::popWindow(const PopWindowCall&) {}
void Host::setStack(const SetStackCall&) {}
void Host::stackShown(const StackShownCall&) {}

// Web content.
void Host::loadURL(const LoadURLCall&) {}
void Host::loadHTML(const LoadHTMLCall&) {}
void Host::reload(const ReloadCall&) {}
void Host::stopLoading(const StopLoadingCall&) {}
void Host::goBack(const GoBackCall&) {}
void Host::goForward(const GoForwardCall&) {}
void Host::eval(const EvalCall&) {}
void Host::callAsync(const CallAsyncCall&) {}
void Host::setZoom(const SetZoomCall&) {}
void Host::setUserAgent(const SetUserAgentCall&) {}
void Host::setUserScripts(const SetUserScriptsCall&) {}
void Host::capturePage(const CapturePageCall&) {}
UserAgentReply Host::userAgent(const UserAgentCall&) { return {}; }

// Private-scheme responses.
void Host::schemeRespond(const SchemeRespondCall&) {}
void Host::schemeData(const SchemeDataCall&) {}
void Host::schemeFinish(const SchemeFinishCall&) {}
void Host::schemeFail(const SchemeFailCall&) {}

// Plug-in calls.
void Host::pluginCall(const PluginCallCall&) {}

// Audio.
AudioOpenReply Host::audioOpen(const AudioOpenCall&) { return {}; }
AudioWriteReply Host::audioWrite(const AudioWriteCall&) { return {}; }
void Host::audioClose() {}

// Surface frames, text input, cursor, accessibility and magnifier.
void Host::requestFrame(const RequestFrameCall&) {}
void Host::setTextInput(const SetTextInputCall&) {}
void Host::setCursor(const SetCursorCall&) {}
void Host::accessibilityChanged(const AccessibilityChangedCall&) {}
void Host::announce(const AnnounceCall&) {}
void Host::showMagnifier(const ShowMagnifierCall&) {}
void Host::hideMagnifier(const HideMagnifierCall&) {}

}  // namespace KivoHost
