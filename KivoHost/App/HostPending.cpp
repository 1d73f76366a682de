// The requirements whose services are not built yet. Each does nothing and
// answers its zero reply, which is what the core decodes from an absent one;
// a requirement whose reply carries an error says that the service is not
// there instead, so the core never takes a stub for a success. The services
// replace them one group at a time.
#include "KivoHost/App/Host.h"

namespace KivoHost {

// Surface frames, text input, cursor, accessibility and magnifier.
void Host::requestFrame(const RequestFrameCall&) {}
void Host::setTextInput(const SetTextInputCall&) {}
void Host::setCursor(const SetCursorCall&) {}
void Host::accessibilityChanged(const AccessibilityChangedCall&) {}
void Host::announce(const AnnounceCall&) {}
void Host::showMagnifier(const ShowMagnifierCall&) {}
void Host::hideMagnifier(const HideMagnifierCall&) {}

}  // namespace KivoHost
