/*
 * Drives the backend's services one by one and checks both sides of each exchange: what the caller
 * gets back and which bytes reach the scripted host. A fixture test first puts a reply in the
 * table with answer, then calls the service, and reads the messages with newCalls, which also
 * moves the mark so that the next look starts after them. Events go the other way, through send to
 * the recording handler. The last test stands apart from the fixture, because it needs a backend
 * created with no host.
 */
#include "kivo/internal/mobile/services.h"

#include <gtest/gtest.h>

#include "kivo/internal/mobile/services_fixture.h"
#include "kivo/internal/platform/errors.h"
#include "kivo/transfer/transfer.h"

namespace kivo::mobile::testing {
namespace {

using CallOp = wire::CallOp;

// Calls that return at once, with their bytes written out by hand.
TEST_F(ServicesTest, FireAndForgetCallsCarryTheirFields) {
  // Each entry of want is one whole message: the opcode, then the fields in order. Strings carry
  // their length first, so Beep is opcode 0x47 (71, the same call as Haptic), 7, and the seven
  // letters of "warning". The whole list is compared, so an extra message fails a case and an
  // empty list means that nothing may be sent.
  struct {
    const char* name;
    std::function<void()> act;
    std::vector<B> want;
  } cases[] = {
      {"beep", [&] { b->Shell()->Beep(); }, {{0x47, 7, 'w', 'a', 'r', 'n', 'i', 'n', 'g'}}},
      {"keep awake, released twice",
       [&] {
         auto release = b->Power()->KeepAwake(true, "video");
         auto other = b->Power()->KeepAwake(false, "x");
         release();
       },
       {{0x37, 1}, {0x37, 1}, {0x37, 0}}},
      {"keep running sends nothing", [&] { b->Power()->KeepRunning("sync")(); }, {}},
      {"system bars", [&] { b->SetSystemBars("dark", true); }, {{59, 4, 'd', 'a', 'r', 'k', 1}}},
      {"orientations", [&] { b->SetOrientations(4 | 8); }, {{60, 24}}},
      {"appearance", [&] { b->Theme()->SetSource("light"); }, {{4, 5, 'l', 'i', 'g', 'h', 't'}}},
      {"watch network", [&] { b->Network()->Watch(); }, {{57}}},
      {"unwatch network", [&] { b->Network()->Unwatch(); }, {{86}}},
      {"haptic", [&] { b->Haptic("light"); }, {{71, 5, 'l', 'i', 'g', 'h', 't'}}},
      {"write text", [&] { b->Clipboard()->WriteText("hi"); }, {{47, 2, 'h', 'i'}}},
      {"clear", [&] { b->Clipboard()->Clear(); }, {{47, 0}}},
      {"write image",
       [&] {
         // No reply is registered for this opcode, so success here means only that the message was
         // handed over, not that the host has stored the image.
         EXPECT_TRUE(b->Clipboard()->WriteImage({1, 2, 3}).ok());
       },
       {{64, 3, 1, 2, 3}}},
      {"remove notification", [&] { b->RemoveNotification("n1"); }, {{53, 2, 'n', '1'}}},
      {"remove all notifications", [&] { b->RemoveAllNotifications(); }, {{54}}},
      {"open path shares the file",
       [&] { EXPECT_TRUE(b->Shell()->OpenPath("/p").ok()); },
       {{45, 2, '/', 'p'}}},
      {"show item in folder", [&] { b->Shell()->ShowItemInFolder("/q"); }, {{45, 2, '/', 'q'}}},
  };
  for (const auto& c : cases) {
    // The result is dropped on purpose: the look moves the mark past earlier calls, so that the
    // comparison below sees this case's messages alone.
    newCalls();
    c.act();
    EXPECT_EQ(newCalls(), c.want) << c.name;
  }
}

TEST_F(ServicesTest, FileURLsHandedToTheAppAreParsedAsURLs) {
  // A file URL that is refused has an empty file and a false address: it must reach neither
  // handler, rather than fall back to OpenURLs.
  struct Case {
    std::string url;
    std::string file;  // the path OpenFiles gets; empty: not a file
    bool address;      // passed to OpenURLs
  };
  // Only a leading file scheme, in upper or lower case, makes a file. Its host must be empty or
  // localhost, without user or port, and its path absolute. Query and fragment are cut off and
  // escapes decoded: "/tmp/q.txt?x=1#frag" gives "/tmp/q.txt". A broken escape such as %zz refuses
  // the URL, and so does %00, since a C function would end that path at "/tmp/evil.sh".
  const Case cases[] = {
      {"file:///home/user/My%20Doc.txt", "/home/user/My Doc.txt", false},
      {"file://localhost/etc/hosts", "/etc/hosts", false},
      {"file://LOCALHOST/etc/hosts", "/etc/hosts", false},
      {"FILE:///tmp/a.txt", "/tmp/a.txt", false},
      {"File:///tmp/%C3%A9t%C3%A9.md", "/tmp/\xC3\xA9t\xC3\xA9.md", false},
      {"file:/tmp/one-slash", "/tmp/one-slash", false},
      {"file:///tmp/q.txt?x=1#frag", "/tmp/q.txt", false},
      {"file:///tmp/evil.sh%00.txt", "", false},
      {"file://server.example/share/x", "", false},
      {"file://user@localhost/x", "", false},
      {"file://localhost:99/x", "", false},
      {"file:///tmp/bad%zz", "", false},
      {"file://", "", false},
      {"file:relative.txt", "", false},
      {"https://example.com/file:///x", "", true},
      {"vantoro://open/file", "", true},
      {"filex:///tmp/a", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The handler lives as long as the fixture, so what it recorded for the previous URL has to go
    // first.
    handler->urls.clear();
    handler->files.clear();
    wire::Writer w;
    w.Op(static_cast<uint8_t>(wire::EventOp::OpenURLs));
    w.Strings(std::vector<std::string>{c.url});
    send(w.Buf);
    if (c.file.empty()) {
      // The recorder keeps one entry per call, so this also rules out a call to OpenFiles with an
      // empty list.
      EXPECT_TRUE(handler->files.empty());
    } else {
      EXPECT_EQ(handler->files, (std::vector<std::vector<std::string>>{{c.file}}));
    }
    EXPECT_EQ(handler->urls.size(), c.address ? 1u : 0u);
  }
  // One event with both: addresses first, then the files, in their order.
  handler->urls.clear();
  handler->files.clear();
  wire::Writer w;
  w.Op(static_cast<uint8_t>(wire::EventOp::OpenURLs));
  // The file on another host drops out without taking its neighbours along. The fragment is split
  // off before escapes are decoded, so %23 becomes a '#' inside the path and "/c#d" arrives whole.
  w.Strings(std::vector<std::string>{"file:///a", "https://x.example/", "file://elsewhere/b",
                                     "file:///c%23d"});
  send(w.Buf);
  EXPECT_EQ(handler->urls, (std::vector<std::vector<std::string>>{{"https://x.example/"}}));
  EXPECT_EQ(handler->files, (std::vector<std::vector<std::string>>{{"/a", "/c#d"}}));
}

TEST_F(ServicesTest, BarItemsAreStoredAndSentWithBase64Icons) {
  auto w = showWindow(3, {});
  // One item names a symbol and the other carries icon bytes, so each leaves a gap in the other's
  // list.
  std::vector<platform::BarItem> items = {{"Share", "square.and.arrow.up", {}, nullptr},
                                          {"Logo", "", {'M', 'a'}, nullptr}};
  b->setBarItems(*w, items);
  ASSERT_EQ(w->barItems.size(), 2u);
  auto calls = newCalls();
  ASSERT_EQ(calls.size(), 1u);
  wire::SetBarItems want;
  want.ID = 3;
  // The message holds parallel lists in which index i describes item i. A missing symbol or icon
  // must therefore be sent as an empty string; leaving it out would shift the later entries onto
  // the wrong item.
  want.Titles = {"Share", "Logo"};
  want.Symbols = {"square.and.arrow.up", ""};
  // 'M', 'a' is 0x4D 0x61; in groups of six bits, the last filled with zeros, that is 19, 22, 4,
  // or "TWE" and one '=' of padding.
  want.Icons = {"", "TWE="};
  EXPECT_EQ(calls[0], call(want));
  b->SetBarItems(nullptr, items);  // not a mobile window: ignored
  EXPECT_TRUE(newCalls().empty());
  // Input lengths 0 to 3 cover each padding case: one byte left over gives "==", two give "=",
  // none gives no padding. The last row yields the values 63, 62 and 60, which pins the alphabet
  // with '/' and '+' and shows that bytes above 0x7F are not sign-extended.
  struct {
    platform::Bytes in;
    const char* out;
  } b64[] = {{{}, ""},
             {{'f'}, "Zg=="},
             {{'f', 'o'}, "Zm8="},
             {{'f', 'o', 'o'}, "Zm9v"},
             {{0xFF, 0xEF}, "/+8="}};
  for (const auto& c : b64) EXPECT_EQ(base64(c.in), c.out);
}

TEST_F(ServicesTest, OpenExternalFailsWhenNoAppOpensTheLink) {
  // OK is left at its default, which stands for a host that found no app for the link.
  wire::OpenURLReply r;
  answer(CallOp::OpenURL, r);
  Error err = b->Shell()->OpenExternal("mailto:a@b.example");
  EXPECT_EQ(err.text(), "kivo: no app opens mailto:a@b.example");
  wire::OpenURL sent;
  sent.URL = "mailto:a@b.example";
  EXPECT_EQ(newCalls(), std::vector<B>{call(sent)});
  r.OK = true;
  // answer stores the encoded bytes, not a reference to r, so changing r.OK has no effect until
  // the reply is registered again.
  answer(CallOp::OpenURL, r);
  EXPECT_TRUE(b->Shell()->OpenExternal("https://x.example/").ok());
}

TEST_F(ServicesTest, SecretsPassHostErrorsAndAbsenceThrough) {
  wire::SecretGetReply got;
  got.Found = true;
  got.Value = {'s', '3'};
  answer(CallOp::SecretGet, got);
  auto v = b->Secrets()->Secret("svc", "acct");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, (platform::Bytes{'s', '3'}));
  wire::SecretGet ask;
  ask.Service = "svc";
  ask.Account = "acct";
  EXPECT_EQ(newCalls(), std::vector<B>{call(ask)});

  // Neither found nor an error: absence has its own error value, which callers can compare against
  // instead of matching text.
  answer(CallOp::SecretGet, wire::SecretGetReply{});
  EXPECT_EQ(b->Secrets()->Secret("svc", "acct").error(), platform::ErrSecretNotFound);
  // got still has Found set and a value from above, so this also checks that a host error wins
  // over a value in the same reply.
  got.Error = "kivo: keychain error -25308";
  answer(CallOp::SecretGet, got);
  EXPECT_EQ(b->Secrets()->Secret("svc", "acct").error().text(), "kivo: keychain error -25308");

  wire::SecretSetReply set;
  // An empty Error in the reply means success; there is no separate flag to set.
  answer(CallOp::SecretSet, set);
  EXPECT_TRUE(b->Secrets()->SetSecret("svc", "acct", {1}).ok());
  set.Error = "kivo: keychain error -34018";
  answer(CallOp::SecretSet, set);
  EXPECT_EQ(b->Secrets()->SetSecret("svc", "acct", {1}).text(), "kivo: keychain error -34018");
  wire::SecretDeleteReply del;
  del.Error = "kivo: keychain error -25300";
  answer(CallOp::SecretDelete, del);
  EXPECT_EQ(b->Secrets()->DeleteSecret("svc", "acct").text(), "kivo: keychain error -25300");
}

TEST_F(ServicesTest, StatusQueriesDecodeTheirReplies) {
  wire::NetworkStatusReply net;
  net.Online = true;
  net.Metered = true;
  answer(CallOp::NetworkStatus, net);
  EXPECT_EQ(b->Network()->Status(), (platform::NetworkStatus{true, true}));

  // OnBattery is worked out from two fields. Half full and not charging is on battery, but a full
  // battery that is not charging counts as plugged in, hence false for {1.0, false}. LowPower is
  // true in each row and must not sway the result.
  struct {
    double level;
    bool charging;
    bool onBattery;
  } power[] = {{0.5, false, true}, {0.5, true, false}, {1.0, false, false}};
  for (const auto& c : power) {
    wire::BatteryReply bat;
    bat.Level = c.level;
    bat.Charging = c.charging;
    bat.LowPower = true;
    // The reply changes on each pass, so a service that kept the first one would fail from the
    // second row on.
    answer(CallOp::Battery, bat);
    EXPECT_EQ(b->Power()->OnBattery(), c.onBattery) << c.level << c.charging;
    EXPECT_EQ(b->Battery(), (platform::BatteryStatus{c.level, c.charging, true}));
  }

  wire::ThemeReply th;
  // The colour is packed into one integer with the highest byte first: 0x11223380 unpacks to 0x11,
  // 0x22, 0x33, 0x80.
  th.Accent = 0x11223380;
  th.ReduceMotion = true;
  th.IncreaseContrast = true;
  th.TextScale = 1.25;
  answer(CallOp::Theme, th);
  platform::Preferences p = b->Theme()->Preferences();
  EXPECT_EQ(p.Accent, (platform::Color{0x11, 0x22, 0x33, 0x80}));
  EXPECT_TRUE(p.ReduceMotion);
  EXPECT_FALSE(p.ReduceTransparency);
  EXPECT_TRUE(p.HighContrast);
  EXPECT_EQ(p.TextScale, 1.25);
  EXPECT_EQ(p.Pointer, 0);
}

TEST_F(ServicesTest, DisplaysCutTheFrontWindowsInsetsFromTheScreen) {
  wire::ScreenReply s;
  // The fractional width must come out as 393, since the bounds are whole numbers.
  s.Width = 393.4;
  s.Height = 852;
  s.Scale = 3;
  answer(CallOp::Screen, s);
  auto d = b->Screen()->Displays();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].ID, 1);
  EXPECT_EQ(d[0].Label, "iPhone15,2");
  EXPECT_EQ(d[0].Bounds, (platform::Rect{0, 0, 393, 852}));
  EXPECT_EQ(d[0].WorkArea, d[0].Bounds);  // no window shown
  EXPECT_EQ(d[0].ScaleFactor, 3);
  EXPECT_TRUE(d[0].Internal && d[0].Primary);

  showWindow(1, {59, 0, 0, 0});
  // The end of the shown list is the front, and only that window's insets count. Top 47 and bottom
  // 34 leave 852 - 47 - 34 = 771 in height, starting at y = 47; the 59 of window 1 must not show
  // up.
  showWindow(2, {47, 0, 34, 0});  // the front one
  d = b->Screen()->Displays();
  EXPECT_EQ(d[0].WorkArea, (platform::Rect{0, 47, 393, 771}));
  EXPECT_TRUE(b->App()->IsActive());
}

TEST_F(ServicesTest, ApplicationFactsComeFromTheCachedInformation) {
  auto app = b->App();
  // The fixture's information lists no languages, so this is the fallback.
  EXPECT_EQ(app->PreferredLanguages(), std::vector<std::string>{"en-US"});
  EXPECT_EQ(app->Package(), (platform::PackageInfo{"Example", "1.2", "com.example.app"}));
  EXPECT_FALSE(app->IsActive());
  EXPECT_TRUE(app->IsURLSchemeRegistered("x", "", ""));
  EXPECT_TRUE(app->RegisterURLScheme("x", "", "").ok());
  EXPECT_EQ(app->SetJumpList({}).text(), "kivo: ios/arm64 is not supported yet");
  EXPECT_TRUE(newCalls().empty());  // the information was asked for once, at Init

  info.Languages = {"de-CH", "fr"};
  info.RegionLocale = "de_CH";
  info.FirstWeekday = 1;
  info.HourCycle = 24;
  // Name and version stay set: a missing identifier alone is enough for Package to return nothing.
  info.Identifier.clear();
  answer(CallOp::AppInfo, info);
  // The first reply is cached, so the new answer counts only once the cache is dropped. The app
  // object fetched earlier has to show the new facts too.
  b->forgetInfo();
  EXPECT_EQ(app->PreferredLanguages(), (std::vector<std::string>{"de-CH", "fr"}));
  EXPECT_EQ(app->Region(), (platform::Region{"de_CH", 1, 24}));
  EXPECT_EQ(app->Package(), std::nullopt);
}

TEST_F(ServicesTest, ClipboardFormatsAndReads) {
  wire::ClipboardTextReply txt;
  txt.Text = "hello";
  txt.OK = true;
  wire::ClipboardImageReply img;
  img.PNG = {0x89, 'P'};
  answer(CallOp::ClipboardText, txt);
  answer(CallOp::ClipboardImage, img);
  auto cb = b->Clipboard();
  EXPECT_EQ(cb->AvailableFormats(), (std::vector<std::string>{"text/plain", "image/png"}));
  EXPECT_EQ(cb->ReadText(), "hello");
  EXPECT_EQ(cb->ReadImage(), img.PNG);

  // A format asked for twice is read once instead of making a duplicate.
  auto d = cb->ReadData({"image/png", "text/html", "text/plain", "image/png"});
  ASSERT_TRUE(d.ok());
  // Text and image are two formats of one item, not two items. The order follows the request, and
  // text/html, which the clipboard does not offer, is left out without an error.
  ASSERT_EQ((*d)->Items().size(), 1u);
  EXPECT_EQ((*d)->Items()[0].Formats(), (std::vector<std::string>{"image/png", "text/plain"}));
  EXPECT_EQ(*(*d)->Read("text/plain"), (transfer::Buffer{'h', 'e', 'l', 'l', 'o'}));

  answer(CallOp::ClipboardText, wire::ClipboardTextReply{});
  answer(CallOp::ClipboardImage, wire::ClipboardImageReply{});
  EXPECT_TRUE(cb->AvailableFormats().empty());
  d = cb->ReadData({"text/plain", "image/png"});
  ASSERT_TRUE(d.ok());
  // With nothing to read the result is a success without items, not an item without formats.
  EXPECT_TRUE((*d)->Items().empty());
}

TEST_F(ServicesTest, ClipboardWriteDataNeverLosesPartOfWhatItReportsWritten) {
  using transfer::Buffer;
  using transfer::Bytes;
  using transfer::Data;
  using transfer::Item;
  auto cb = b->Clipboard();
  // Texts of several items are joined with a newline, so 'a' and 'b' make three bytes. Where err
  // is set, want is empty: the data must be refused before the first message, or the clipboard
  // would change although the caller is told that the write failed.
  struct {
    const char* name;
    std::vector<Item> items;
    std::string err;
    std::vector<B> want;
  } cases[] = {
      {"text over two items",
       {Item({Bytes("text/plain", Buffer{'a'})}), Item({Bytes("text/plain", Buffer{'b'})})},
       "",
       {{47, 3, 'a', '\n', 'b'}}},
      {"image", {Item({Bytes("image/png", Buffer{7})})}, "", {{64, 1, 7}}},
      {"neither", {Item({Bytes("text/html", Buffer{'<'})})}, "kivo: ios does not support this", {}},
      {"both, which the host cannot hold together",
       {Item({Bytes("image/png", Buffer{7}), Bytes("text/plain", Buffer{'a'})})},
       "kivo: ios cannot put text and an image on the clipboard together",
       {}},
  };
  for (const auto& c : cases) {
    newCalls();
    Error err = cb->WriteData(std::make_shared<const Data>(c.items), false, nullptr);
    EXPECT_EQ(err.text(), c.err) << c.name;
    EXPECT_EQ(newCalls(), c.want) << c.name;
  }
  // The provider runs within WriteData, and its own error must come back unchanged rather than as
  // a general one.
  Error fail = Error::New("provider broke");
  auto lazy = std::make_shared<const Data>(std::vector<Item>{
      Item({transfer::Lazy("text/plain", [&]() { return kivo::Result<Buffer>(fail); })})});
  EXPECT_EQ(cb->WriteData(lazy, false, nullptr), fail);
}

TEST_F(ServicesTest, DesktopOnlyOperationsAnswerWithoutTheHost) {
  const std::string notYet = "kivo: ios/arm64 is not supported yet";
  const std::string unsupported = "not supported on this platform";
  auto app = b->App();
  auto shell = b->Shell();
  // Both callbacks write to locals that are read while the table below is built, so they have to
  // run before the calls return; a later answer would leave the string empty and fail the row.
  std::string cookies;
  app->ClearCookies(nullptr, [&](Error e) { cookies = e.text(); });
  std::string browsing;
  app->ClearBrowsingData(nullptr, {}, [&](Error e) { browsing = e.text(); });
  struct {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"AddRecentDocument", app->AddRecentDocument("/x").text(), notYet},
      {"SetOpenAtLogin", app->SetOpenAtLogin(true, "", "", "").text(), notYet},
      {"ClearCookies", cookies, unsupported},
      {"ClearBrowsingData", browsing, notYet},
      {"FileIcon", shell->FileIcon("/x", 16).error().text(), notYet},
      {"TrashItem", shell->TrashItem("/x").text(), notYet},
      {"PreviewItem", shell->PreviewItem("/x").text(), unsupported},
      {"DefaultApp", shell->DefaultApp("mailto").error().text(), unsupported},
      {"TrashItemResult", shell->TrashItemResult("/x").error().text(), unsupported},
      {"WatchChanges", b->Clipboard()->WatchChanges([] {}).error().text(), unsupported},
      {"NewTray", b->NewTray("t", nullptr).error().text(), notYet},
      {"RegisterHotkey", b->RegisterHotkey(1, "K", "k").text(), notYet},
      {"Badge", app->Badge(), ""},
      {"ReadHTML", b->Clipboard()->ReadHTML(), ""},
      {"UIFont", b->Theme()->UIFont(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_FALSE(app->IsHidden());
  EXPECT_EQ(app->SavedLocale(), std::nullopt);
  EXPECT_EQ(app->Bounce(true), 0);
  EXPECT_EQ(b->Screen()->CursorPoint(), (platform::Point{0, 0}));
  EXPECT_TRUE(b->Clipboard()->Flush().ok());
  // Checked last, so that it covers all the operations above, including those called while the
  // table was built.
  EXPECT_TRUE(newCalls().empty());
}

// A plain TEST, since the fixture would install a host. It counts on none being set, which holds
// after fixture tests because SetUp takes its host away again right after creating the backend.
TEST(ServicesNoHost, WithoutAHostNothingPretendsToSucceed) {
  auto b = Backend::New();
  ASSERT_EQ(b->t, nullptr);
  EXPECT_EQ(b->Secrets()->SetSecret("s", "a", {1}).text(), "kivo: the app runs outside its host");
  EXPECT_EQ(b->Secrets()->Secret("s", "a").error().text(), "kivo: the app runs outside its host");
  EXPECT_EQ(b->Secrets()->DeleteSecret("s", "a").text(), "kivo: the app runs outside its host");
  EXPECT_EQ(b->Shell()->OpenExternal("https://x/").text(), "kivo: the app runs outside its host");
  EXPECT_EQ(b->Clipboard()->WriteImage({1}).text(), "kivo: the app runs outside its host");
  // Waiting calls keep their zero values.
  EXPECT_EQ(b->Clipboard()->ReadText(), "");
  EXPECT_EQ(b->Network()->Status(), platform::NetworkStatus{});
  EXPECT_FALSE(b->Power()->OnBattery());
  // Counts the callbacks: each has to run exactly once, and before its call returns, or the caller
  // would wait for an end that no host can report.
  int ends = 0;
  b->Share({}, [&](Error err) {
    ++ends;
    EXPECT_EQ(err.text(), "kivo: the app runs outside its host");
  });
  b->Dialogs()->ShowMessageBox(nullptr, nullptr, [&](platform::MessageBoxResult, Error err) {
    ++ends;
    EXPECT_EQ(err.text(), "kivo: the app runs outside its host");
  });
  EXPECT_EQ(ends, 2);
  // A request left on record here would never be answered, so the failed calls must not leave one
  // behind.
  EXPECT_TRUE(b->reqs.empty());
}

}  // namespace
}  // namespace kivo::mobile::testing
