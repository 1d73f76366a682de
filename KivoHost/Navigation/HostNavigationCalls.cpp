// The stack and tab calls of the host, performed by Navigation.
#include "KivoHost/App/Host.h"
#include "KivoHost/Navigation/Navigation.h"

namespace KivoHost {

// These methods look up the shared Navigation on each call, so none of them holds on to an
// instance that resetShared has dropped. They return nothing: a call naming an unknown window or
// bar ends silently in there. pushWindow and popWindow go to push and pop.
void Host::createTabs(const CreateTabsCall& c) { Navigation::shared()->createTabs(c); }
void Host::addTab(const AddTabCall& c) { Navigation::shared()->addTab(c); }
void Host::showTabs(const ShowTabsCall& c) { Navigation::shared()->showTabs(c); }
void Host::selectTab(const SelectTabCall& c) { Navigation::shared()->selectTab(c); }
void Host::setTabBadge(const SetTabBadgeCall& c) { Navigation::shared()->setTabBadge(c); }
void Host::closeTabs(const CloseTabsCall& c) { Navigation::shared()->closeTabs(c); }
void Host::pushWindow(const PushWindowCall& c) { Navigation::shared()->push(c); }
void Host::popWindow(const PopWindowCall& c) { Navigation::shared()->pop(c); }
void Host::setStack(const SetStackCall& c) { Navigation::shared()->setStack(c); }
void Host::stackShown(const StackShownCall& c) { Navigation::shared()->stackShown(c); }

}  // namespace KivoHost
