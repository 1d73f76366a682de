// The requirements whose services are not built yet. Each does nothing and
// answers its zero reply, which is what the core decodes from an absent one;
// a requirement whose reply carries an error says that the service is not
// there instead, so the core never takes a stub for a success. The services
// replace them one group at a time.
#include "KivoHost/App/Host.h"

namespace KivoHost {

namespace {
const char kNoSecrets[] = "kivo: secrets are not available yet";
const char kNoAudio[] = "audio: audio output is not available yet";
}  // namespace

// Device services: theme, appearance, screen, clipboard, addresses,
// secrets, notifications, keep-awake, network, battery, system bars, orientations, haptics.
ThemeReply Host::theme() { return {}; }
void Host::setAppearance(const SetAppearanceCall&) {}
ScreenReply Host::screen() { return {}; }
ClipboardTextReply Host::clipboardText() { return {}; }
void Host::setClipboardText(const SetClipboardTextCall&) {}
OpenURLReply Host::openURL(const OpenURLCall&) { return {}; }
SecretGetReply Host::secretGet(const SecretGetCall&) {
  SecretGetReply r;
  r.error = kNoSecrets;
  return r;
}
SecretSetReply Host::secretSet(const SecretSetCall&) { return {.error = kNoSecrets}; }
SecretDeleteReply Host::secretDelete(const SecretDeleteCall&) { return {.error = kNoSecrets}; }
void Host::notify(const NotifyCall&) {}
void Host::removeNotification(const RemoveNotificationCall&) {}
void Host::removeAllNotifications() {}
void Host::keepAwake(const KeepAwakeCall&) {}
NetworkStatusReply Host::networkStatus() { return {}; }
void Host::watchNetwork() {}
BatteryReply Host::battery() { return {}; }
void Host::setSystemBars(const SetSystemBarsCall&) {}
void Host::setOrientations(const SetOrientationsCall&) {}
ClipboardImageReply Host::clipboardImage() { return {}; }
void Host::setClipboardImage(const SetClipboardImageCall&) {}
void Host::haptic(const HapticCall&) {}

// Dialogs, pickers, sharing and menus.
void Host::messageBox(const MessageBoxCall&) {}
void Host::openFiles(const OpenFilesCall&) {}
void Host::shareFile(const ShareFileCall&) {}
void Host::share(const ShareCall&) {}
void Host::saveFile(const SaveFileCall&) {}
void Host::popupMenu(const PopupMenuCall&) {}
void Host::setBarItems(const SetBarItemsCall&) {}
void Host::showMenu(const ShowMenuCall&) {}

// Audio.
AudioOpenReply Host::audioOpen(const AudioOpenCall&) { return {.error = kNoAudio}; }
AudioWriteReply Host::audioWrite(const AudioWriteCall&) { return {.error = kNoAudio}; }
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
