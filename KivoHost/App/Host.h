// The one host object of the process: it performs the core's calls and
// holds the window table and the root of the view-controller tree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "KivoHost/Platform/UserNotifications.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Wire/HostCalls.h"

namespace KivoHost {

class HostWindow;
class RootViewController;
class SurfaceWindow;
class ViewController;

class Host : public HostCalls,
             public UserNotificationCenterDelegate,
             public std::enable_shared_from_this<Host> {
 public:
  // Made on first use, with the root controller and empty tables.
  static std::shared_ptr<Host> shared();
  // Drops the shared host so that the next use makes a new one; for a
  // fresh process state in tests.
  static void resetShared();

  Host();

  std::shared_ptr<RootViewController> root;
  std::shared_ptr<Window> window;  // the main scene's window, once it connected
  std::map<int64_t, std::shared_ptr<HostWindow>> windows;
  std::map<const ViewController*, int64_t> pickers;  // open file pickers and their requests
  bool watchingNetwork = false;

  std::shared_ptr<HostWindow> find(int64_t id) const;
  std::shared_ptr<SurfaceWindow> surface(int64_t id) const;

  AppInfoReply appInfo() override;
  TimeZoneReply timeZone() override;
  ThemeReply theme() override;
  void setAppearance(const SetAppearanceCall&) override;
  ScreenReply screen() override;
  void log(const LogCall&) override;
  CreateWindowReply createWindow(const CreateWindowCall&) override;
  void firstFrame(const FirstFrameCall&) override;
  void placeViews(const PlaceViewsCall&) override;
  void showWindow(const ShowWindowCall&) override;
  void hideWindow(const HideWindowCall&) override;
  void closeWindow(const CloseWindowCall&) override;
  void setBackground(const SetBackgroundCall&) override;
  void focus(const FocusCall&) override;
  void setTitle(const SetTitleCall&) override;
  void createTabs(const CreateTabsCall&) override;
  void addTab(const AddTabCall&) override;
  void showTabs(const ShowTabsCall&) override;
  void selectTab(const SelectTabCall&) override;
  void setTabBadge(const SetTabBadgeCall&) override;
  void closeTabs(const CloseTabsCall&) override;
  void pushWindow(const PushWindowCall&) override;
  void popWindow(const PopWindowCall&) override;
  void setStack(const SetStackCall&) override;
  void stackShown(const StackShownCall&) override;
  void loadURL(const LoadURLCall&) override;
  void loadHTML(const LoadHTMLCall&) override;
  void reload(const ReloadCall&) override;
  void stopLoading(const StopLoadingCall&) override;
  void goBack(const GoBackCall&) override;
  void goForward(const GoForwardCall&) override;
  void eval(const EvalCall&) override;
  void callAsync(const CallAsyncCall&) override;
  void setZoom(const SetZoomCall&) override;
  void setUserAgent(const SetUserAgentCall&) override;
  void setUserScripts(const SetUserScriptsCall&) override;
  void capturePage(const CapturePageCall&) override;
  UserAgentReply userAgent(const UserAgentCall&) override;
  void schemeRespond(const SchemeRespondCall&) override;
  void schemeData(const SchemeDataCall&) override;
  void schemeFinish(const SchemeFinishCall&) override;
  void schemeFail(const SchemeFailCall&) override;
  void messageBox(const MessageBoxCall&) override;
  void openFiles(const OpenFilesCall&) override;
  void shareFile(const ShareFileCall&) override;
  ClipboardTextReply clipboardText() override;
  void setClipboardText(const SetClipboardTextCall&) override;
  OpenURLReply openURL(const OpenURLCall&) override;
  SecretGetReply secretGet(const SecretGetCall&) override;
  SecretSetReply secretSet(const SecretSetCall&) override;
  SecretDeleteReply secretDelete(const SecretDeleteCall&) override;
  void notify(const NotifyCall&) override;
  void removeNotification(const RemoveNotificationCall&) override;
  void removeAllNotifications() override;
  void keepAwake(const KeepAwakeCall&) override;
  NetworkStatusReply networkStatus() override;
  void watchNetwork() override;
  BatteryReply battery() override;
  void setSystemBars(const SetSystemBarsCall&) override;
  void setOrientations(const SetOrientationsCall&) override;
  void share(const ShareCall&) override;
  void saveFile(const SaveFileCall&) override;
  ClipboardImageReply clipboardImage() override;
  void setClipboardImage(const SetClipboardImageCall&) override;
  void popupMenu(const PopupMenuCall&) override;
  void setBarItems(const SetBarItemsCall&) override;
  void pluginCall(const PluginCallCall&) override;
  AudioOpenReply audioOpen(const AudioOpenCall&) override;
  AudioWriteReply audioWrite(const AudioWriteCall&) override;
  void audioClose() override;
  void haptic(const HapticCall&) override;
  void requestFrame(const RequestFrameCall&) override;
  void setTextInput(const SetTextInputCall&) override;
  void setCursor(const SetCursorCall&) override;
  void accessibilityChanged(const AccessibilityChangedCall&) override;
  void announce(const AnnounceCall&) override;
  void showMenu(const ShowMenuCall&) override;
  void setBackAvailable(const SetBackAvailableCall&) override;
  void showMagnifier(const ShowMagnifierCall&) override;
  void hideMagnifier(const HideMagnifierCall&) override;
  TextMetricsReply textMetrics(const TextMetricsCall&) override;
  MeasureTextReply measureText(const MeasureTextCall&) override;
  TextAdvancesReply textAdvances(const TextAdvancesCall&) override;
  DrawTextReply drawText(const DrawTextCall&) override;
  RegisterFontReply registerFont(const RegisterFontCall&) override;
};

}  // namespace KivoHost
