// The calls that reach a surface window: each looks the surface up and does
// nothing for an unknown window or one of another kind.
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Input.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost {

void Host::requestFrame(const RequestFrameCall& c) {
  if (auto s = surface(c.id)) s->requestFrame();
}

void Host::setTextInput(const SetTextInputCall& c) {
  if (auto s = surface(c.id)) s->setTextInput(c);
}

void Host::setCursor(const SetCursorCall& c) {
  if (auto s = surface(c.id)) s->setCursor(c.cursor);
}

void Host::accessibilityChanged(const AccessibilityChangedCall& c) {
  if (auto s = surface(c.id)) s->accessibilityChanged(c.focus);
}

void Host::announce(const AnnounceCall& c) {
  AccessibilityNotices::post({AccessibilityNotice::Announcement, 0, c.text});
}

void Host::showMagnifier(const ShowMagnifierCall& c) {
  if (auto s = surface(c.id)) s->showMagnifier(c.x, c.y);
}

void Host::hideMagnifier(const HideMagnifierCall& c) {
  if (auto s = surface(c.id)) s->hideMagnifier();
}

}  // namespace KivoHost
