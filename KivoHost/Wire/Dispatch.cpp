#include "KivoHost/Wire/Dispatch.h"

namespace KivoHost {

namespace {
template <class R>
Bytes encodeReply(const R& reply) {
  WireWriter w;
  reply.encode(w);
  return std::move(w.buf);
}
}  // namespace

std::optional<Bytes> dispatchCall(HostCalls& host, std::span<const uint8_t> message) {
  if (message.data() == nullptr) return std::nullopt;
  // The opcode is a uvarint read straight from the bytes; groups beyond 64
  // bits are dropped and an unfinished opcode is no call at all.
  uint64_t op = 0;
  unsigned shift = 0;
  size_t at = 0;
  bool complete = false;
  while (at < message.size()) {
    uint8_t b = message[at++];
    if (shift < 64) op |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) {
      complete = true;
      break;
    }
  }
  if (!complete) return std::nullopt;
  WireReader r(message.subspan(at));
  switch (op) {
    case 1:
      return encodeReply(host.appInfo());
    case 2:
      return encodeReply(host.timeZone());
    case 3:
      return encodeReply(host.theme());
    case 4:
      host.setAppearance(SetAppearanceCall::decode(r));
      return std::nullopt;
    case 5:
      return encodeReply(host.screen());
    case 6:
      host.log(LogCall::decode(r));
      return std::nullopt;
    case 7:
      return encodeReply(host.createWindow(CreateWindowCall::decode(r)));
    case 8:
      host.firstFrame(FirstFrameCall::decode(r));
      return std::nullopt;
    case 9:
      host.placeViews(PlaceViewsCall::decode(r));
      return std::nullopt;
    case 10:
      host.showWindow(ShowWindowCall::decode(r));
      return std::nullopt;
    case 11:
      host.hideWindow(HideWindowCall::decode(r));
      return std::nullopt;
    case 12:
      host.closeWindow(CloseWindowCall::decode(r));
      return std::nullopt;
    case 13:
      host.setBackground(SetBackgroundCall::decode(r));
      return std::nullopt;
    case 14:
      host.focus(FocusCall::decode(r));
      return std::nullopt;
    case 15:
      host.setTitle(SetTitleCall::decode(r));
      return std::nullopt;
    case 16:
      host.createTabs(CreateTabsCall::decode(r));
      return std::nullopt;
    case 17:
      host.addTab(AddTabCall::decode(r));
      return std::nullopt;
    case 18:
      host.showTabs(ShowTabsCall::decode(r));
      return std::nullopt;
    case 19:
      host.selectTab(SelectTabCall::decode(r));
      return std::nullopt;
    case 20:
      host.setTabBadge(SetTabBadgeCall::decode(r));
      return std::nullopt;
    case 21:
      host.closeTabs(CloseTabsCall::decode(r));
      return std::nullopt;
    case 22:
      host.pushWindow(PushWindowCall::decode(r));
      return std::nullopt;
    case 23:
      host.popWindow(PopWindowCall::decode(r));
      return std::nullopt;
    case 24:
      host.setStack(SetStackCall::decode(r));
      return Bytes{};  // an empty reply, not an absent one
    case 25:
      host.stackShown(StackShownCall::decode(r));
      return std::nullopt;
    case 26:
      host.loadURL(LoadURLCall::decode(r));
      return std::nullopt;
    case 27:
      host.loadHTML(LoadHTMLCall::decode(r));
      return std::nullopt;
    case 28:
      host.reload(ReloadCall::decode(r));
      return std::nullopt;
    case 29:
      host.stopLoading(StopLoadingCall::decode(r));
      return std::nullopt;
    case 30:
      host.goBack(GoBackCall::decode(r));
      return std::nullopt;
    case 31:
      host.goForward(GoForwardCall::decode(r));
      return std::nullopt;
    case 32:
      host.eval(EvalCall::decode(r));
      return std::nullopt;
    case 33:
      host.callAsync(CallAsyncCall::decode(r));
      return std::nullopt;
    case 34:
      host.setZoom(SetZoomCall::decode(r));
      return std::nullopt;
    case 35:
      host.setUserAgent(SetUserAgentCall::decode(r));
      return std::nullopt;
    case 36:
      host.setUserScripts(SetUserScriptsCall::decode(r));
      return std::nullopt;
    case 37:
      host.capturePage(CapturePageCall::decode(r));
      return std::nullopt;
    case 38:
      return encodeReply(host.userAgent(UserAgentCall::decode(r)));
    case 39:
      host.schemeRespond(SchemeRespondCall::decode(r));
      return std::nullopt;
    case 40:
      host.schemeData(SchemeDataCall::decode(r));
      return std::nullopt;
    case 41:
      host.schemeFinish(SchemeFinishCall::decode(r));
      return std::nullopt;
    case 42:
      host.schemeFail(SchemeFailCall::decode(r));
      return std::nullopt;
    case 43:
      host.messageBox(MessageBoxCall::decode(r));
      return std::nullopt;
    case 44:
      host.openFiles(OpenFilesCall::decode(r));
      return std::nullopt;
    case 45:
      host.shareFile(ShareFileCall::decode(r));
      return std::nullopt;
    case 46:
      return encodeReply(host.clipboardText());
    case 47:
      host.setClipboardText(SetClipboardTextCall::decode(r));
      return std::nullopt;
    case 48:
      return encodeReply(host.openURL(OpenURLCall::decode(r)));
    case 49:
      return encodeReply(host.secretGet(SecretGetCall::decode(r)));
    case 50:
      return encodeReply(host.secretSet(SecretSetCall::decode(r)));
    case 51:
      return encodeReply(host.secretDelete(SecretDeleteCall::decode(r)));
    case 52:
      host.notify(NotifyCall::decode(r));
      return std::nullopt;
    case 53:
      host.removeNotification(RemoveNotificationCall::decode(r));
      return std::nullopt;
    case 54:
      host.removeAllNotifications();
      return std::nullopt;
    case 55:
      host.keepAwake(KeepAwakeCall::decode(r));
      return std::nullopt;
    case 56:
      return encodeReply(host.networkStatus());
    case 57:
      host.watchNetwork();
      return std::nullopt;
    case 58:
      return encodeReply(host.battery());
    case 59:
      host.setSystemBars(SetSystemBarsCall::decode(r));
      return std::nullopt;
    case 60:
      host.setOrientations(SetOrientationsCall::decode(r));
      return std::nullopt;
    case 61:
      host.share(ShareCall::decode(r));
      return std::nullopt;
    case 62:
      host.saveFile(SaveFileCall::decode(r));
      return std::nullopt;
    case 63:
      return encodeReply(host.clipboardImage());
    case 64:
      host.setClipboardImage(SetClipboardImageCall::decode(r));
      return std::nullopt;
    case 65:
      host.popupMenu(PopupMenuCall::decode(r));
      return std::nullopt;
    case 66:
      host.setBarItems(SetBarItemsCall::decode(r));
      return std::nullopt;
    case 67:
      host.pluginCall(PluginCallCall::decode(r));
      return std::nullopt;
    case 68:
      return encodeReply(host.audioOpen(AudioOpenCall::decode(r)));
    case 69:
      return encodeReply(host.audioWrite(AudioWriteCall::decode(r)));
    case 70:
      host.audioClose();
      return Bytes{};  // an empty reply, not an absent one
    case 71:
      host.haptic(HapticCall::decode(r));
      return std::nullopt;
    case 72:
      host.requestFrame(RequestFrameCall::decode(r));
      return std::nullopt;
    case 73:
      host.setTextInput(SetTextInputCall::decode(r));
      return std::nullopt;
    case 74:
      host.setCursor(SetCursorCall::decode(r));
      return std::nullopt;
    case 75:
      host.accessibilityChanged(AccessibilityChangedCall::decode(r));
      return std::nullopt;
    case 76:
      host.announce(AnnounceCall::decode(r));
      return std::nullopt;
    case 77:
      host.showMenu(ShowMenuCall::decode(r));
      return std::nullopt;
    case 78:
      host.setBackAvailable(SetBackAvailableCall::decode(r));
      return std::nullopt;
    case 79:
      host.showMagnifier(ShowMagnifierCall::decode(r));
      return std::nullopt;
    case 80:
      host.hideMagnifier(HideMagnifierCall::decode(r));
      return std::nullopt;
    case 81:
      return encodeReply(host.textMetrics(TextMetricsCall::decode(r)));
    case 82:
      return encodeReply(host.measureText(MeasureTextCall::decode(r)));
    case 83:
      return encodeReply(host.textAdvances(TextAdvancesCall::decode(r)));
    case 84:
      return encodeReply(host.drawText(DrawTextCall::decode(r)));
    case 85:
      return encodeReply(host.registerFont(RegisterFontCall::decode(r)));
    default:
      return std::nullopt;
  }
}

}  // namespace KivoHost
