/*
 * Runs the device services and the keychain secrets against a simulated system. A test sets up the
 * simulated state, calls the host directly or through wire bytes, and then checks the reply or
 * what the simulation recorded. Direct calls check the fields of a reply, while wire calls also
 * check the operation number and the encoding. State carries over within a test, so the order of
 * its steps matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KivoHost/Services/ServicesTestSupport.h"

namespace KivoHost::testing {
namespace {

class DeviceServicesTest : public ServicesFixture {};

// Goes through locales that differ in hour cycle and first weekday, then checks the bundle fields
// and the rules for choosing the name.
TEST_F(DeviceServicesTest, AppInfoReadsTheBundleTheDeviceAndTheLocalesRealData) {
  struct Case {
    std::string locale;
    int64_t hourCycle, firstWeekday;
  };
  // ko_KR and zh_TW put the day period first ("a h"); ar_EG starts the week
  // on Saturday.
  const std::vector<Case> cases = {
      {"en_US", 12, 0}, {"de_DE", 24, 1}, {"ja_JP", 24, 0}, {"ko_KR", 12, 0},
      {"zh_TW", 12, 0}, {"en_GB", 24, 1}, {"ar_EG", 12, 6}, {"fa_IR", 24, 6},
  };
  for (const auto& c : cases) {
    // The locale is changed while the app runs, so the reply must read it afresh on each call.
    app->setLocale(c.locale);
    AppInfoReply r = host()->appInfo();
    EXPECT_EQ(r.regionLocale, c.locale);
    EXPECT_EQ(r.hourCycle, c.hourCycle) << c.locale;
    // Weekdays count from Sunday as 0, so Monday is 1 and Saturday 6.
    EXPECT_EQ(r.firstWeekday, c.firstWeekday) << c.locale;
  }
  sys().bundle.infoDictionary["CFBundleDisplayName"] = std::string("Vantoro Display");
  sys().languages = {"fr-FR", "en-US"};
  AppInfoReply r = host()->appInfo();
  EXPECT_EQ(r.name, "Vantoro Display");
  EXPECT_EQ(r.version, "1.0");
  EXPECT_EQ(r.identifier, "app.vantoro");
  EXPECT_EQ(r.languages, (std::vector<std::string>{"fr-FR", "en-US"}));
  EXPECT_EQ(r.system, "iOS");
  EXPECT_EQ(r.model, "iPhone");
  EXPECT_FALSE(r.tempDir.empty());
  EXPECT_TRUE(r.restoring);
  EXPECT_FALSE(r.background);
  // A display name that is not text hides the bundle name.
  sys().bundle.infoDictionary["CFBundleDisplayName"] = int64_t{7};
  EXPECT_EQ(host()->appInfo().name, "");
  // With the key gone altogether the bundle name is used, unlike the case above where it exists
  // with a wrong type.
  sys().bundle.infoDictionary.erase("CFBundleDisplayName");
  EXPECT_EQ(host()->appInfo().name, "Vantoro");
  app->background(scene);
  EXPECT_TRUE(host()->appInfo().background);
}

// Changes the theme's inputs one after another, then sets the appearance on top of a dark system.
TEST_F(DeviceServicesTest, ThemeAndAppearance) {
  ThemeReply t = host()->theme();
  EXPECT_FALSE(t.dark);
  EXPECT_EQ(t.accent, 0x007AFFFF);  // the system blue
  EXPECT_DOUBLE_EQ(t.textScale, 1);
  app->setAppearance(UserInterfaceStyle::Dark);
  app->setContentSizeCategory("accessibilityLarge");
  sys().accessibilitySettings = {true, true};
  host()->window->tintColor = Color{1, 0.5, 0, 1};
  t = host()->theme();
  EXPECT_TRUE(t.dark);
  // The tint's green of 0.5 becomes 127.5 and rounds up to 128, the 0x80 in the middle.
  EXPECT_EQ(t.accent, 0xFF8000FF);
  EXPECT_TRUE(t.reduceTransparency);
  EXPECT_TRUE(t.increaseContrast);
  EXPECT_DOUBLE_EQ(t.textScale, 33.0 / 17);

  // Goes through operation 4, so the decoding of the source text is covered as well.
  auto setAppearance = [&](const std::string& s) { call(4, [&](WireWriter& w) { w.string(s); }); };
  setAppearance("light");
  // The system is still dark here, so this shows the window's override winning.
  EXPECT_FALSE(host()->theme().dark);
  setAppearance("system");  // back to the system's (dark) style
  EXPECT_EQ(host()->window->overrideUserInterfaceStyle(), UserInterfaceStyle::Unspecified);
  EXPECT_TRUE(host()->theme().dark);
  setAppearance("dark");
  // The reverse case: the system turns light, but the override keeps the theme dark.
  app->setAppearance(UserInterfaceStyle::Light);
  EXPECT_TRUE(host()->theme().dark);
}

TEST_F(DeviceServicesTest, ScreenOfTheWindowsScene) {
  EXPECT_EQ(call({5}), (ScreenReply{390, 844, 3}.encoded()));
  // The screen turns with the interface, as the core's orientation call
  // turns it (landscape left and right, then portrait).
  auto orientations = [&](int64_t mask) { call(60, [&](WireWriter& w) { w.int64(mask); }); };
  // 4 | 8 allows both landscapes and no portrait, so the scene has to turn; which side it picks is
  // left open.
  orientations(4 | 8);
  ASSERT_NE(scene->interfaceOrientation() & OrientationLandscape, 0u);
  // Width and height trade places while the scale stays 3.
  EXPECT_EQ(call({5}), (ScreenReply{844, 390, 3}.encoded()));
  orientations(1);
  EXPECT_EQ(call({5}), (ScreenReply{390, 844, 3}.encoded()));
}

TEST_F(DeviceServicesTest, ClipboardTextAndPictures) {
  // The first zero is the length of the empty text, the second says that there was no text.
  EXPECT_EQ(call({46}), (Bytes{0x00, 0x00}));  // nothing on the pasteboard
  call(47, [](WireWriter& w) { w.string("héllo"); });
  EXPECT_EQ(host()->clipboardText().text, "héllo");
  EXPECT_TRUE(host()->clipboardText().ok);
  // Text on the clipboard is not offered as a picture.
  EXPECT_TRUE(host()->clipboardImage().png.empty());

  // The colour is 0xRRGGBBAA, so the first byte of a decoded pixel is 0x11 and the fourth, its
  // alpha, 0x44.
  std::vector<uint8_t> png = SolidPNG(3, 2, 0x11223344);
  call(64, [&](WireWriter& w) { w.bytes(png); });
  EXPECT_FALSE(host()->clipboardText().ok);  // the picture replaced the text
  Bytes back = host()->clipboardImage().png;
  // Decodes the returned bytes and compares size and pixels, because the picture may be encoded
  // anew on its way through the clipboard.
  auto img = Image::fromData(back);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ((*img->rgba)[0], 0x11);
  EXPECT_EQ((*img->rgba)[3], 0x44);
  // Bytes that are not a picture leave the pasteboard as it was.
  call(64, [](WireWriter& w) { w.bytes(std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2}); });
  EXPECT_EQ(host()->clipboardImage().png, back);
}

// The refused cases differ: "unknownapp:open" is a link that no app handles, while the rest are
// not complete links.
TEST_F(DeviceServicesTest, OpeningLinksAsksWhetherAnAppHandlesThem) {
  struct Case {
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://example.com/x", true},
      {"mailto:a@b.example", true},
      {"unknownapp:open", false},
      {"not a url", false},
      {"", false},
      {"relative/path", false},
  };
  for (const auto& c : cases) {
    auto reply = call(48, [&](WireWriter& w) { w.string(c.url); });
    EXPECT_EQ(reply, (Bytes{static_cast<uint8_t>(c.ok)})) << c.url;
  }
  // Only the accepted links reached the system, in order; a refused one must not be opened as
  // well.
  EXPECT_EQ(sys().opened,
            (std::vector<std::string>{"https://example.com/x", "mailto:a@b.example"}));
}

// Follows one secret through its life: missing, added, updated, read, blocked by an error and
// deleted.
TEST_F(DeviceServicesTest, SecretsInTheKeychain) {
  auto get = [&] { return host()->secretGet({"svc", "acct"}); };
  SecretGetReply g = get();
  // A missing secret is reported as not found with no error, which sets it apart from a keychain
  // failure.
  EXPECT_FALSE(g.found);
  EXPECT_EQ(g.error, "");
  // Deleting what is not there succeeds, so callers need not look first.
  EXPECT_EQ(host()->secretDelete({"svc", "acct"}).error, "");

  EXPECT_EQ(host()->secretSet({"svc", "acct", Bytes{1, 2}}).error, "");
  EXPECT_EQ(host()->secretSet({"svc", "acct", Bytes{3}}).error, "");
  ASSERT_EQ(sys().keychainModel.items().size(), 1u);  // updated, not added twice
  auto item = sys().keychainModel.items()[0];
  // After the first unlock the item can also be read while the device is locked.
  EXPECT_EQ(item.at(kSecAttrAccessible),
            KeychainValue(std::string(kSecAttrAccessibleAfterFirstUnlock)));
  g = get();
  EXPECT_TRUE(g.found);
  EXPECT_EQ(g.value, Bytes{3});
  EXPECT_FALSE(host()->secretGet({"svc", "other"}).found);

  // The query names the item by exactly three attributes.
  auto q = sys().keychainModel.queries();
  // Comparing the whole dictionary also catches a surplus attribute, which would narrow the search
  // and could miss the item.
  EXPECT_EQ(q.back(), (KeychainDictionary{{kSecClass, std::string(kSecClassGenericPassword)},
                                          {kSecAttrService, std::string("svc")},
                                          {kSecAttrAccount, std::string("other")},
                                          {kSecReturnData, true},
                                          {kSecMatchLimit, std::string(kSecMatchLimitOne)}}));

  // The failure stays in force until it is lifted below, so it meets the read, the write and the
  // delete in turn.
  sys().keychainModel.failWith(errSecInteractionNotAllowed);
  g = get();
  EXPECT_FALSE(g.found);
  EXPECT_TRUE(g.value.empty());
  // -25308 is the value of errSecInteractionNotAllowed, and the message carries the bare number.
  EXPECT_EQ(g.error, "kivo: keychain error -25308");
  EXPECT_EQ(host()->secretSet({"svc", "acct", Bytes{4}}).error, "kivo: keychain error -25308");
  EXPECT_EQ(host()->secretDelete({"svc", "acct"}).error, "kivo: keychain error -25308");
  sys().keychainModel.failWith(errSecSuccess);
  EXPECT_EQ(host()->secretDelete({"svc", "acct"}).error, "");
  EXPECT_FALSE(get().found);
}

// Builds a whole call message: the operation byte, then the fields that fill writes.
Bytes Message(uint8_t op, const std::function<void(WireWriter&)>& fill) {
  WireWriter w;
  w.op(op);
  fill(w);
  return w.buf;
}

// A reply that consists of one text, such as an error, as it looks on the wire.
Bytes Str(const std::string& s) {
  WireWriter w;
  w.string(s);
  return w.buf;
}

// Pins the exact bytes of the replies, so that a change in field order or encoding is noticed.
TEST_F(DeviceServicesTest, RepliesOnTheWire) {
  auto secret = [](uint8_t op, const std::string& value = "") {
    return Message(op, [&](WireWriter& w) {
      w.string("svc");
      w.string("acct");
      // Only operation 50, the set, carries a value; get and delete end after the account.
      if (op == 50) w.bytes(std::vector<uint8_t>(value.begin(), value.end()));
    });
  };
  // Doubles go out with the lowest byte first: 0.5 is 0x3FE0000000000000, so E0 3F ends the first
  // eight bytes.
  Bytes battery = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0x00, 0x01};  // 0.5, not charging, low power
  // Not dark, then the accent: 0x007AFFFF doubled is 16121854, which in groups of seven bits from
  // the lowest is FE FF D7 07. Three settings that are off and the double 1.0 follow.
  Bytes theme = {0x00, 0xFE, 0xFF, 0xD7, 0x07, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  struct Case {
    std::string what;
    std::function<void()> before;
    Bytes message;
    // None means that the operation sends no reply, which is different from an empty one.
    std::optional<Bytes> reply;
  };
  // The cases share one keychain and run in order: "get set" needs the "set" before it. Its reply
  // is length 1, the byte 0x07, found, and an empty error.
  const std::vector<Case> cases = {
      {"get unset", nullptr, secret(49), Bytes{0x00, 0x00, 0x00}},
      {"delete unset", nullptr, secret(51), Bytes{0x00}},
      {"set", nullptr, secret(50, "\x07"), Bytes{0x00}},
      {"get set", nullptr, secret(49), Bytes{0x01, 0x07, 0x01, 0x00}},
      {"delete set", nullptr, secret(51), Bytes{0x00}},
      {"locked", [&] { sys().keychainModel.failWith(errSecInteractionNotAllowed); }, secret(51),
       Str("kivo: keychain error -25308")},
      {"battery",
       [&] {
         sys().device.setBattery(0.5, BatteryState::Unplugged);
         sys().lowPower = true;
       },
       {58},
       battery},
      {"theme", nullptr, {3}, theme},  // light, system blue, no settings, text scale 1
      {"haptic", nullptr, Message(71, [](WireWriter& w) { w.string("light"); }), std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.before) c.before();
    EXPECT_EQ(call(c.message), c.reply) << c.what;
  }
}

TEST_F(DeviceServicesTest, BatteryKeepAwakeAndHaptics) {
  sys().device.setBattery(0.42, BatteryState::Full);
  sys().lowPower = true;
  // Monitoring starts out off, so the check after the call shows that battery itself turned it on.
  EXPECT_FALSE(sys().device.batteryMonitoringEnabled());
  BatteryReply b = host()->battery();
  EXPECT_TRUE(sys().device.batteryMonitoringEnabled());
  EXPECT_DOUBLE_EQ(b.level, 0.42);
  EXPECT_TRUE(b.charging);
  EXPECT_TRUE(b.lowPower);
  // A level of -1 stands for unknown and is passed on as it is, not clamped to 0.
  sys().device.setBattery(-1, BatteryState::Unplugged);
  b = host()->battery();
  EXPECT_DOUBLE_EQ(b.level, -1);
  EXPECT_FALSE(b.charging);

  host()->keepAwake({true});
  EXPECT_TRUE(sys().idleTimerOff);
  host()->keepAwake({false});
  EXPECT_FALSE(sys().idleTimerOff);

  using K = Feedback::Kind;
  using S = Feedback::Style;
  const std::vector<std::pair<std::string, Feedback>> cases = {
      {"selection", {K::Selection, S::None}},     {"light", {K::Impact, S::Light}},
      {"heavy", {K::Impact, S::Heavy}},           {"success", {K::Notification, S::Success}},
      {"warning", {K::Notification, S::Warning}}, {"error", {K::Notification, S::Error}},
      {"rigid", {K::Impact, S::Medium}},          {"", {K::Impact, S::Medium}},
  };
  for (const auto& [kind, want] : cases) {
    // Cleared for each kind, so the comparison also fails if one call gives two feedbacks.
    sys().feedback.clear();
    host()->haptic({kind});
    EXPECT_EQ(sys().feedback, std::vector<Feedback>{want}) << kind;
  }
}

TEST_F(DeviceServicesTest, SystemBarsReachTheStatusBarAndHomeIndicator) {
  host()->setSystemBars({"light", true});
  EXPECT_EQ(app->statusBarStyle(scene), StatusBarStyle::LightContent);
  EXPECT_TRUE(app->statusBarHidden(scene));
  EXPECT_TRUE(app->homeIndicatorAutoHidden(scene));
  // An unknown style falls back to the default look instead of keeping the light one set before.
  host()->setSystemBars({"unknown", false});
  EXPECT_EQ(app->statusBarStyle(scene), StatusBarStyle::Default);
  EXPECT_FALSE(app->statusBarHidden(scene));
}

TEST_F(DeviceServicesTest, OrientationMasksMapBitByName) {
  struct Case {
    int64_t mask;
    unsigned want;
  };
  // Single bits show that left and right are not swapped, and 16 shows that unknown bits alone
  // count as no restriction.
  const std::vector<Case> cases = {
      {0, OrientationAll},
      {12, OrientationLandscape},
      {1, OrientationPortrait},
      {4, OrientationLandscapeLeft},
      {8, OrientationLandscapeRight},
      {2, OrientationPortraitUpsideDown},
      {16, OrientationAll},  // no known bit
      {15, OrientationAll},
  };
  for (const auto& c : cases) {
    call(60, [&](WireWriter& w) { w.int64(c.mask); });
    EXPECT_EQ(host()->root->orientations, c.want) << c.mask;
    EXPECT_EQ(app->supportedOrientations(scene), c.want) << c.mask;
    // The mask must arrive in three places: the controller's field, what the system reads from it,
    // and the request to turn the scene.
    EXPECT_EQ(scene->geometryRequests().back(), c.want) << c.mask;
  }
  call(60, [](WireWriter& w) { w.int64(8); });
  // Being allowed only one side actually turns the interface to it.
  EXPECT_EQ(scene->interfaceOrientation(), OrientationLandscapeRight);

  // The system refusing the turn changes nothing else.
  scene->refuseGeometryUpdates = "busy";
  call(60, [](WireWriter& w) { w.int64(1); });
  // The controller keeps the new mask although the scene stayed where it was, so the two differ
  // after a refusal.
  EXPECT_EQ(host()->root->orientations, OrientationPortrait);
  EXPECT_EQ(scene->interfaceOrientation(), OrientationLandscapeRight);

  // An app that declares portrait only: a landscape lock is refused rather
  // than leaving the controller with no orientation at all.
  sys().bundle.declaredOrientations = OrientationPortrait;
  // The count of requests shows that the refused mask stops before the scene is asked at all.
  size_t requests = scene->geometryRequests().size();
  call(60, [](WireWriter& w) { w.int64(12); });
  EXPECT_EQ(host()->root->orientations, OrientationPortrait);
  EXPECT_EQ(scene->geometryRequests().size(), requests);
  // 0 means all orientations, cut down to the one declared, so it is accepted as portrait and not
  // refused.
  call(60, [](WireWriter& w) { w.int64(0); });
  EXPECT_EQ(host()->root->orientations, OrientationPortrait);
}

}  // namespace
}  // namespace KivoHost::testing
