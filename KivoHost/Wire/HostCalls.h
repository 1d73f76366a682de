// The host's side of the call catalogue: one requirement per call, in
// opcode order. A requirement takes the call's record when the call has
// fields and returns the reply record when the call has a reply; Host
// implements them all, tests implement them to watch the dispatch. The
// replies of SetStack and AudioClose have no fields, so those two return
// nothing and dispatchCall answers them with an empty reply.
#pragma once

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Replies.h"

namespace KivoHost {

// Abstract target of the wire dispatch: dispatchCall reads the opcode, performCall decodes the
// remaining bytes into a record, calls the matching method here and encodes what it returns. The
// return type shapes the answer: a reply struct becomes bytes, while void gives no reply, apart
// from the two exceptions named above. Replies are returned by value, so they must be complete
// when the method returns, and the work runs on the main thread. Records arrive by const
// reference, so an implementation copies what it needs later, as the test recorder does with the
// stack titles.
class HostCalls {
 public:
  // Virtual so that deleting an implementation through a HostCalls pointer also runs the derived
  // destructor. The dispatch itself only borrows the host by reference.
  virtual ~HostCalls() = default;

  // The reply is positional, so its readers depend on field order: eight strings, a list of
  // languages, the locale, two integers, three strings, then two booleans. Host looks at the
  // environment on each call: the test changes TMPDIR between two calls and the second reply has
  // the new folder.
  virtual AppInfoReply appInfo() = 0;                                      // 1
  // The identifier travels as a length and its bytes, so "UTC" is answered as 03 55 54 43.
  virtual TimeZoneReply timeZone() = 0;                                    // 2
  virtual ThemeReply theme() = 0;                                          // 3
  // Answers none even when it succeeds, and an unknown opcode answers none too, so a caller cannot
  // tell the two apart by the reply.
  virtual void setAppearance(const SetAppearanceCall&) = 0;                // 4
  virtual ScreenReply screen() = 0;                                        // 5
  virtual void log(const LogCall&) = 0;                                    // 6
  // A message cut short still gets here, with the missing fields at zero: 07 02 creates window 1
  // with its options off and answers 00 00.
  virtual CreateWindowReply createWindow(const CreateWindowCall&) = 0;     // 7
  virtual void firstFrame(const FirstFrameCall&) = 0;                      // 8
  virtual void placeViews(const PlaceViewsCall&) = 0;                      // 9
  // The bytes 0A 02 show window 1. The longer form 8A 00 04 also arrives here, for window 2: 0x8A
  // gives 10 and a continuation bit, and the 00 adds nothing.
  virtual void showWindow(const ShowWindowCall&) = 0;                      // 10
  virtual void hideWindow(const HideWindowCall&) = 0;                      // 11
  virtual void closeWindow(const CloseWindowCall&) = 0;                    // 12
  virtual void setBackground(const SetBackgroundCall&) = 0;                // 13
  virtual void focus(const FocusCall&) = 0;                                // 14
  virtual void setTitle(const SetTitleCall&) = 0;                          // 15
  virtual void createTabs(const CreateTabsCall&) = 0;                      // 16
  virtual void addTab(const AddTabCall&) = 0;                              // 17
  virtual void showTabs(const ShowTabsCall&) = 0;                          // 18
  virtual void selectTab(const SelectTabCall&) = 0;                        // 19
  virtual void setTabBadge(const SetTabBadgeCall&) = 0;                    // 20
  virtual void closeTabs(const CloseTabsCall&) = 0;                        // 21
  virtual void pushWindow(const PushWindowCall&) = 0;                      // 22
  virtual void popWindow(const PopWindowCall&) = 0;                        // 23
  // The void return hides a reply that is present but empty. For 18 02 00 00 (opcode 24, ID 1, no
  // titles) the optional has a value of zero bytes, unlike the absent reply of the other void
  // calls around it.
  virtual void setStack(const SetStackCall&) = 0;                          // 24
  virtual void stackShown(const StackShownCall&) = 0;                      // 25
  virtual void loadURL(const LoadURLCall&) = 0;                            // 26
  virtual void loadHTML(const LoadHTMLCall&) = 0;                          // 27
  virtual void reload(const ReloadCall&) = 0;                              // 28
  virtual void stopLoading(const StopLoadingCall&) = 0;                    // 29
  virtual void goBack(const GoBackCall&) = 0;                              // 30
  virtual void goForward(const GoForwardCall&) = 0;                        // 31
  virtual void eval(const EvalCall&) = 0;                                  // 32
  virtual void callAsync(const CallAsyncCall&) = 0;                        // 33
  virtual void setZoom(const SetZoomCall&) = 0;                            // 34
  virtual void setUserAgent(const SetUserAgentCall&) = 0;                  // 35
  virtual void setUserScripts(const SetUserScriptsCall&) = 0;              // 36
  virtual void capturePage(const CapturePageCall&) = 0;                    // 37
  virtual UserAgentReply userAgent(const UserAgentCall&) = 0;              // 38
  virtual void schemeRespond(const SchemeRespondCall&) = 0;                // 39
  virtual void schemeData(const SchemeDataCall&) = 0;                      // 40
  virtual void schemeFinish(const SchemeFinishCall&) = 0;                  // 41
  virtual void schemeFail(const SchemeFailCall&) = 0;                      // 42
  // Being void, it can hand nothing back through dispatchCall, not even an outcome.
  virtual void messageBox(const MessageBoxCall&) = 0;                      // 43
  virtual void openFiles(const OpenFilesCall&) = 0;                        // 44
  virtual void shareFile(const ShareFileCall&) = 0;                        // 45
  virtual ClipboardTextReply clipboardText() = 0;                          // 46
  virtual void setClipboardText(const SetClipboardTextCall&) = 0;          // 47
  virtual OpenURLReply openURL(const OpenURLCall&) = 0;                    // 48
  virtual SecretGetReply secretGet(const SecretGetCall&) = 0;              // 49
  virtual SecretSetReply secretSet(const SecretSetCall&) = 0;              // 50
  virtual SecretDeleteReply secretDelete(const SecretDeleteCall&) = 0;     // 51
  virtual void notify(const NotifyCall&) = 0;                              // 52
  virtual void removeNotification(const RemoveNotificationCall&) = 0;      // 53
  // There are no fields to decode, so the opcode byte alone, 0x36, is a whole message.
  virtual void removeAllNotifications() = 0;                               // 54
  virtual void keepAwake(const KeepAwakeCall&) = 0;                        // 55
  virtual NetworkStatusReply networkStatus() = 0;                          // 56
  virtual void watchNetwork() = 0;                                         // 57
  virtual BatteryReply battery() = 0;                                      // 58
  virtual void setSystemBars(const SetSystemBarsCall&) = 0;                // 59
  virtual void setOrientations(const SetOrientationsCall&) = 0;            // 60
  virtual void share(const ShareCall&) = 0;                                // 61
  virtual void saveFile(const SaveFileCall&) = 0;                          // 62
  virtual ClipboardImageReply clipboardImage() = 0;                        // 63
  virtual void setClipboardImage(const SetClipboardImageCall&) = 0;        // 64
  virtual void popupMenu(const PopupMenuCall&) = 0;                        // 65
  virtual void setBarItems(const SetBarItemsCall&) = 0;                    // 66
  virtual void pluginCall(const PluginCallCall&) = 0;                      // 67
  virtual AudioOpenReply audioOpen(const AudioOpenCall&) = 0;              // 68
  virtual AudioWriteReply audioWrite(const AudioWriteCall&) = 0;           // 69
  // The one-byte message 70 is enough, and its empty reply is still a reply: has_value() is true.
  virtual void audioClose() = 0;                                           // 70
  virtual void haptic(const HapticCall&) = 0;                              // 71
  virtual void requestFrame(const RequestFrameCall&) = 0;                  // 72
  virtual void setTextInput(const SetTextInputCall&) = 0;                  // 73
  virtual void setCursor(const SetCursorCall&) = 0;                        // 74
  virtual void accessibilityChanged(const AccessibilityChangedCall&) = 0;  // 75
  virtual void announce(const AnnounceCall&) = 0;                          // 76
  virtual void showMenu(const ShowMenuCall&) = 0;                          // 77
  virtual void setBackAvailable(const SetBackAvailableCall&) = 0;          // 78
  virtual void showMagnifier(const ShowMagnifierCall&) = 0;                // 79
  virtual void hideMagnifier(const HideMagnifierCall&) = 0;                // 80
  // Host answers 48 zero bytes here, six floats of eight bytes each, so a caller that divides by a
  // metric must expect zero.
  virtual TextMetricsReply textMetrics(const TextMetricsCall&) = 0;        // 81
  // The list of widths comes back empty, encoded as the single count byte 00, so callers cannot
  // assume one width per piece of text.
  virtual MeasureTextReply measureText(const MeasureTextCall&) = 0;        // 82
  virtual TextAdvancesReply textAdvances(const TextAdvancesCall&) = 0;     // 83
  // Six zero bytes are the whole placeholder reply: one for each of the four integers, one for
  // false and one for the length of the empty pixels.
  virtual DrawTextReply drawText(const DrawTextCall&) = 0;                 // 84
  // Both strings of the reply are empty in Host, each encoded as just its length, 00.
  virtual RegisterFontReply registerFont(const RegisterFontCall&) = 0;     // 85
};

}  // namespace KivoHost
