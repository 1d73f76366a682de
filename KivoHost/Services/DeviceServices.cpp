// Application information, appearance, screen, clipboard, links, keep-awake,
// battery, haptics, system bars and orientations.
#include <algorithm>
#include <cmath>
#include <map>

#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/FileManager.h"
#include "KivoHost/Platform/Locale.h"
#include "KivoHost/Platform/Log.h"

namespace KivoHost {

namespace {

void logError(const std::string& text) { UnifiedLog::make("", "")->log(LogLevel::Error, text); }

// present tells whether the key exists, whatever its type: a number under the key gives an empty
// text with present set.
std::string infoText(const UserInfo& info, const char* key, bool* present = nullptr) {
  auto it = info.find(key);
  if (present) *present = it != info.end();
  if (it == info.end()) return {};
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}

bool applicationInBackground() {
  auto scenes = Application::Shared().connectedScenes();
  if (scenes.empty()) return false;  // still launching
  // One scene in the foreground is enough for the whole application to count as being there.
  return std::none_of(scenes.begin(), scenes.end(), [](auto& s) { return s->foreground(); });
}

// The text size's scaled value for the body size 17, as the default font
// metrics give it for each content size category.
double textScale(const std::string& category) {
  static const std::map<std::string, double> sizes = {
      {"extraSmall", 14},
      {"small", 15},
      {"medium", 16},
      {"large", 17},
      {"extraLarge", 19},
      {"extraExtraLarge", 21},
      {"extraExtraExtraLarge", 23},
      {"accessibilityMedium", 28},
      {"accessibilityLarge", 33},
      {"accessibilityExtraLarge", 40},
      {"accessibilityExtraExtraLarge", 47},
      {"accessibilityExtraExtraExtraLarge", 53},
  };
  auto it = sizes.find(category);
  // An unknown category counts as 17 and gives 1; "accessibilityLarge" gives 33 / 17, about 1.94.
  return (it == sizes.end() ? 17.0 : it->second) / 17.0;
}

// Packs the colour as 0xRRGGBBAA. A component of 0.5 becomes 127.5 and rounds to 0x80, and the
// system blue gives 0x007AFFFF. In 64 bits a full red does not make the number negative.
int64_t rgba(const Color& c) {
  auto ch = [](double v) {
    // A component above 1 would otherwise spill into the bits of its neighbour.
    v = std::clamp(v, 0.0, 1.0);
    return static_cast<int64_t>(std::lround(v * 255));
  };
  return (ch(c.red) << 24) | (ch(c.green) << 16) | (ch(c.blue) << 8) | ch(c.alpha);
}

const Color kSystemBlue{0, 122.0 / 255, 1, 1};

}  // namespace

AppInfoReply Host::appInfo() {
  auto& sys = System::Shared();
  auto& app = Application::Shared();
  const MainBundle& bundle = sys.mainBundle();
  AppInfoReply r;
  bool hasDisplay = false;
  r.name = infoText(bundle.infoDictionary, "CFBundleDisplayName", &hasDisplay);
  // The fallback depends on the key being absent, not on the name being empty, so a display name
  // that is not text leaves the name empty.
  if (!hasDisplay) r.name = infoText(bundle.infoDictionary, "CFBundleName");
  r.version = infoText(bundle.infoDictionary, "CFBundleShortVersionString");
  r.identifier = bundle.bundleIdentifier;
  using FileManager::Directory;
  r.filesDir = sys.userDirectory(Directory::ApplicationSupport);
  r.cacheDir = sys.userDirectory(Directory::Caches);
  r.tempDir = FileManager::temporaryDirectory();
  r.documentsDir = sys.userDirectory(Directory::Documents);
  r.resourcesDir = bundle.resourcePath;
  r.languages = sys.preferredLanguages();
  r.regionLocale = app.currentLocaleIdentifier();
  // The weekday and the hour cycle follow the current locale, not the list of preferred languages.
  r.firstWeekday = LocaleFirstWeekday(r.regionLocale);
  r.hourCycle = LocaleHourCycle(r.regionLocale);
  Device& d = sys.currentDevice();
  r.system = d.systemName();
  r.systemVersion = d.systemVersion();
  r.model = d.model();
  r.restoring = true;
  r.background = applicationInBackground();
  return r;
}

ThemeReply Host::theme() {
  // The window's traits include the style set by setAppearance, so an override shows up as dark or
  // light here; without a window the root view stands in.
  TraitCollection t = window ? window->traitCollection() : root->view()->traitCollection();
  ThemeReply r;
  r.dark = t.userInterfaceStyle == UserInterfaceStyle::Dark;
  // The window's own tint wins over the system blue.
  r.accent = rgba(window && window->tintColor ? *window->tintColor : kSystemBlue);
  r.reduceMotion = Application::Shared().reduceMotionEnabled();
  AccessibilitySettings a = System::Shared().accessibility();
  r.reduceTransparency = a.reduceTransparency;
  r.increaseContrast = a.darkerSystemColors;
  r.textScale = textScale(t.preferredContentSizeCategory);
  return r;
}

void Host::setAppearance(const SetAppearanceCall& c) {
  // Without a window the choice is not stored for later.
  if (!window) return;
  // Any source other than "dark" or "light" lifts the override, and the system's style applies
  // again.
  UserInterfaceStyle s = c.source == "dark"    ? UserInterfaceStyle::Dark
                         : c.source == "light" ? UserInterfaceStyle::Light
                                               : UserInterfaceStyle::Unspecified;
  window->setOverrideUserInterfaceStyle(s);
}

ScreenReply Host::screen() {
  if (window) {
    // The scene's bounds turn with the interface; the main screen is used only without a window or
    // a scene.
    if (auto scene = window->windowScene()) {
      Rect b = scene->screenBounds();
      return {b.width, b.height, scene->screenScale()};
    }
  }
  auto& sys = System::Shared();
  Rect b = sys.mainScreenBounds();
  return {b.width, b.height, sys.mainScreenScale()};
}

ClipboardTextReply Host::clipboardText() {
  auto text = System::Shared().generalPasteboard().string();
  // The second field tells an empty text on the clipboard from no text at all, which would
  // otherwise look the same.
  return {text.value_or(""), text.has_value()};
}

void Host::setClipboardText(const SetClipboardTextCall& c) {
  System::Shared().generalPasteboard().setString(c.text);
}

ClipboardImageReply Host::clipboardImage() {
  auto img = System::Shared().generalPasteboard().image();
  // Empty bytes mean that there is no picture.
  return {img ? img->pngData() : Bytes{}};
}

void Host::setClipboardImage(const SetClipboardImageCall& c) {
  // Decodes before touching the clipboard, so bytes that are not a picture leave its content in
  // place.
  auto img = Image::fromData(c.png);
  if (!img) {
    logError("kivo: the clipboard picture is not an image");
    return;
  }
  System::Shared().generalPasteboard().setImage(*img);
}

OpenURLReply Host::openURL(const OpenURLCall& c) {
  auto url = URL::Parse(c.url);
  if (!url) return {false};
  // Without an app for the link the system would do nothing: the core
  // reports that instead of a success.
  auto& sys = System::Shared();
  if (!sys.canOpenURL(*url)) return {false};
  sys.openURL(*url);
  // Says that the link was handed to the system, not that the other app has opened it.
  return {true};
}

void Host::keepAwake(const KeepAwakeCall& c) { System::Shared().setIdleTimerDisabled(c.on); }

BatteryReply Host::battery() {
  auto& sys = System::Shared();
  Device& d = sys.currentDevice();
  // iOS reports the level as -1 and the state as unknown until monitoring is on, so this must come
  // before both reads. It is left on.
  d.setBatteryMonitoringEnabled(true);
  // A full battery counts as charging, since that state is reported only while plugged in.
  BatteryState s = d.batteryState();
  return {d.batteryLevel(), s == BatteryState::Charging || s == BatteryState::Full,
          sys.lowPowerModeEnabled()};
}

void Host::haptic(const HapticCall& c) {
  using S = Feedback::Style;
  const std::string& k = c.kind;
  if (k == "selection") {
    SelectionFeedbackGenerator().selectionChanged();
  } else if (k == "success" || k == "warning" || k == "error") {
    NotificationFeedbackGenerator().notificationOccurred(k == "success"   ? S::Success
                                                         : k == "warning" ? S::Warning
                                                                          : S::Error);
  } else {
    // Any other kind, even an unknown or empty one, is felt as a medium impact and is not an
    // error.
    ImpactFeedbackGenerator(k == "light"   ? S::Light
                            : k == "heavy" ? S::Heavy
                                           : S::Medium)
        .impactOccurred();
  }
}

void Host::setSystemBars(const SetSystemBarsCall& c) {
  root->barStyle = c.style;
  root->barsHidden = c.hidden;
  // The system asks the controller again only when told to, so the fields are set first. The
  // status bar and the home indicator need a request each.
  root->setNeedsStatusBarAppearanceUpdate();
  root->setNeedsUpdateOfHomeIndicatorAutoHidden();
}

void Host::setOrientations(const SetOrientationsCall& c) {
  // Bit by bit and by name: the core's bits 2 and 3 (landscape left and
  // right) are not the platform's mask shifted, whose landscape bits are
  // the other way round.
  unsigned m = 0;
  if (c.mask & 1) m |= OrientationPortrait;
  if (c.mask & 2) m |= OrientationPortraitUpsideDown;
  if (c.mask & 4) m |= OrientationLandscapeLeft;
  if (c.mask & 8) m |= OrientationLandscapeRight;
  // No known bit means no restriction: both 0 and 16 end up as all orientations.
  if (m == 0) m = OrientationAll;
  // The system stops the app when a controller allows none of the
  // orientations the app declares; such a mask is refused here instead.
  m &= System::Shared().mainBundle().declaredOrientations;
  if (m == 0) {
    logError("kivo: none of the requested orientations is declared by the app");
    return;
  }
  // Stored before the requests below, because the controller is asked for its orientations in
  // answer to them.
  root->orientations = m;
  root->setNeedsUpdateOfSupportedInterfaceOrientations();
  if (window) {
    if (auto scene = window->windowScene()) {
      // Asks the scene to turn now. A refusal is only logged, and the root controller keeps the
      // new orientations.
      scene->requestGeometryUpdate(m, [](const std::string& error) {
        logError("kivo: orientation request refused: " + error);
      });
    }
  }
}

}  // namespace KivoHost
