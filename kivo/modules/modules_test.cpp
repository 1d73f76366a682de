// The modules without a running loop: before Run the calling thread counts
// as the main thread, so platform work runs inline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/modules/modules_backend_test.h"

namespace kivo {
namespace {

using apptest::FreshPhoneApp;
using ::testing::ElementsAre;

// The alpha decides the JSON form of the accent: 255 gives six digits, 0 gives null and anything
// between appends two more, so 128 (0x80) ends the text in "80". Each case is also parsed back,
// which shows that both directions agree.
TEST(ThemePreferences, JSONFormAndBack) {
  struct {
    RGBA accent;
    nlohmann::json want;
  } cases[] = {
      {{0x11, 0x22, 0xAB, 255}, "#1122ab"},
      {{0x11, 0x22, 0xAB, 0}, nullptr},
      {{0x11, 0x22, 0xAB, 128}, "#1122ab80"},
  };
  for (const auto& c : cases) {
    ThemePreferences p{c.accent, true, false, true, 1.5};
    nlohmann::json j = themePreferencesJSON(p);
    EXPECT_EQ(j, (nlohmann::json{{"accent", c.want},
                                 {"reduceMotion", true},
                                 {"reduceTransparency", false},
                                 {"highContrast", true},
                                 {"textScale", 1.5}}));
    auto back = parseThemePreferences(j);
    ASSERT_TRUE(back.ok()) << back.error().text();
    ThemePreferences want = p;
    if (c.accent.A == 0) want.Accent = {};  // null reads back as zero
    EXPECT_EQ(*back, want) << j.dump();
  }
  // The three-digit form doubles each digit, so "#abc" is AA, BB, CC, and a colour without alpha
  // digits is opaque (255).
  EXPECT_EQ(parseThemePreferences({{"accent", "#abc"}})->Accent, (RGBA{0xAA, 0xBB, 0xCC, 255}));
  for (const char* bad : {"#12345", "red-ish", "#ggghhh", ""}) {
    EXPECT_FALSE(parseThemePreferences({{"accent", bad}}).ok()) << bad;
  }
  // A value of the wrong JSON type is an error and is not converted: neither a number for the
  // accent nor a string for a flag.
  EXPECT_FALSE(parseThemePreferences({{"accent", 5}}).ok());
  EXPECT_FALSE(parseThemePreferences({{"reduceMotion", "yes"}}).ok());
}

// The fake backend's preferences are changed behind the module's back, so each read shows whether
// it came from the cache or from the platform.
TEST(ThemeModule, PreferencesAreCachedUntilTheThemeChanges) {
  auto b = FreshPhoneApp();
  b->prefs.Accent = {1, 2, 3, 255};
  b->prefs.TextScale = 0;  // not positive: reads as 1
  b->prefs.HighContrast = true;
  ThemePreferences p = themeState().preferences();
  EXPECT_EQ(p, (ThemePreferences{{1, 2, 3, 255}, false, false, true, 1}));
  b->prefs.TextScale = 2;
  // The backend already says 2, but nothing has announced a change, so the first answer still
  // holds. The next line confirms that the platform was asked once for the two reads.
  EXPECT_EQ(themeState().preferences().TextScale, 1);
  EXPECT_THAT(b->taken(), ElementsAre("preferences"));

  std::vector<std::string> seen;
  // The cache has to be marked stale before the listeners run. In the other order, a listener that
  // reads the preferences would get the old ones.
  Theme.OnChange([&] { seen.push_back(themeState().cacheValid ? "stale cache" : "cache cleared"); });
  appHandlerInstance()->ThemeChanged();
  EXPECT_THAT(seen, ElementsAre("cache cleared"));
  EXPECT_EQ(themeState().preferences().TextScale, 2);
  b->prefs.TextScale = -3;
  // The cache holds the 2 read above, so without this call the -3 would not be looked at and the
  // read would return 2.
  themeState().changed();
  EXPECT_EQ(themeState().preferences().TextScale, 1);
}

// The lazy item's provider runs while WriteData is still at work, so inner is set by the time
// WriteData returns. Both a write and a read from inside are refused, yet the outer write succeeds
// with the provider's bytes.
TEST(ClipboardModule, AProviderTouchingTheClipboardIsRefused) {
  auto b = FreshPhoneApp();
  Error inner;
  auto data = std::make_shared<const transfer::Data>(std::vector<transfer::Item>{
      transfer::Item({transfer::Lazy(transfer::TextPlain, [&]() -> Result<transfer::Buffer> {
        inner = Clipboard.WriteText("from inside");
        EXPECT_EQ(Clipboard.ReadText().error(), ErrClipboardReentrant);
        return transfer::Buffer{'o', 'k'};
      })})});
  EXPECT_TRUE(Clipboard.WriteData(data).ok());
  EXPECT_EQ(inner, ErrClipboardReentrant);
  EXPECT_EQ(inner.text(), "kivo: clipboard access from a clipboard provider");
  EXPECT_EQ(b->text, "ok");
  // If the flag stayed set after the provider returned, the operations below would be refused as
  // reentrant too.
  EXPECT_FALSE(clipboardState().providing);
  // Outside a provider the clipboard works again.
  EXPECT_TRUE(Clipboard.WriteText("plain").ok());
  EXPECT_EQ(*Clipboard.ReadText(), "plain");
}

// The release is queued before "inner" and "outer" are recorded but runs after both, because the
// outer operation is still in progress when the nested one ends. The hook is called once, at the
// outermost end, after the releases.
TEST(ClipboardModule, ReleasesWaitForTheOutermostOperation) {
  FreshPhoneApp();
  std::vector<std::string> seen;
  clipboardState().afterClipboardOperations = [&] { seen.push_back("after"); };
  loop.shutdown();  // releases then run at once instead of being posted
  Error err = clipboardState().operation([&] {
    clipboardState().afterOperations([&] { seen.push_back("release"); });
    (void)clipboardState().operation([&] {
      seen.push_back("inner");
      return Error();
    });
    seen.push_back("outer");
    return Error();
  });
  EXPECT_TRUE(err.ok());
  EXPECT_THAT(seen, ElementsAre("inner", "outer", "release", "after"));
  // Set by hand here: from then on an operation returns the stopped error in place of doing its
  // work.
  clipboardState().stopped = true;
  EXPECT_EQ(Clipboard.WriteText("x").text(), "kivo: the event loop has stopped");
}

// A death test runs its block in a child process, so the application is made inside the block and
// the abort leaves this process alone. The expected text is a regular expression, hence the
// escaped parentheses.
TEST(ModulesDeathTest, MainThreadMisuseBeforeRunIsFatal) {
  EXPECT_DEATH(
      {
        FreshPhoneApp();
        (void)Clipboard.Flush();
      },
      "kivo: Clipboard.Flush called before App.Run; call it once the application is ready "
      "\\(App.WhenReady\\)");
  EXPECT_DEATH(
      {
        FreshPhoneApp();
        (void)Shell.OpenExternal("https://x/");
      },
      "kivo: Shell.OpenExternal called before App.Run; call it once the application is ready "
      "\\(App.WhenReady\\)");
}

// The global module and a session's own one give the same error, since neither has a table of
// cookie calls to go to. ClearData on the session ends the same way.
TEST(Cookies, WithoutASessionTableEveryOperationSaysSo) {
  EXPECT_EQ(Cookies.List({}).error(), errNoSession);
  EXPECT_EQ(Cookies.Set({}), errNoSession);
  EXPECT_EQ(Cookies.Delete({}), errNoSession);
  EXPECT_EQ(Cookies.Clear().text(),
            "kivo: cookies: a CookiesModule of no session; use kivo.Cookies or Session.Cookies");
  Session s("work", false);
  EXPECT_EQ(s.Name(), "work");
  EXPECT_FALSE(s.IsEphemeral());
  EXPECT_EQ(s.ClearData(1), errNoSession);
  EXPECT_EQ(s.Cookies.List({}).error(), errNoSession);
}

// Counts the calls of Close. The test keeps its own pointer to the store, so the count can still
// be read after the session has dropped its share.
class countingStore : public platform::DataStore {
 public:
  void Close() override { ++closed; }
  int closed = 0;
};

TEST(Sessions, StoresOpenOnFirstUseAndAnEphemeralOneGoesWithItsLastPage) {
  int opens = 0;
  Error fail = Error::New("disk full");
  bool failing = true;
  auto store = std::make_shared<countingStore>();
  openStore = [&](Session&) -> Result<std::shared_ptr<platform::DataStore>> {
    ++opens;
    if (failing) return fail;
    return std::shared_ptr<platform::DataStore>(store);
  };
  Session def("", false);
  EXPECT_TRUE(attachSession(def).ok());  // the default session uses the platform's store
  EXPECT_EQ(opens, 0);

  Session eph("", true);
  // The opener's error reaches the caller unchanged, and the failed attempt must not count as a
  // page, or the detaches below would not bring the count to zero.
  EXPECT_EQ(attachSession(eph), fail);
  EXPECT_EQ(sessionStore(eph), nullptr);  // nothing cached on failure
  failing = false;
  EXPECT_TRUE(attachSession(eph).ok());
  EXPECT_TRUE(attachSession(eph).ok());
  // One failed attempt and one that worked; the second page shares the store the first one opened.
  EXPECT_EQ(opens, 2);
  // Two pages are attached: this leaves one, so the store stays open, and the next detach reaches
  // zero and closes it.
  detachSession(eph);
  EXPECT_EQ(store->closed, 0);
  detachSession(eph);
  EXPECT_EQ(store->closed, 1);
  EXPECT_EQ(sessionStore(eph), nullptr);
  // The opener captures this test's locals by reference and openStore is global, so it must not
  // stay set after the test returns.
  openStore = nullptr;
}

TEST(Notifications, AClickFiresTheKnownNotificationThenTheApplication) {
  FreshPhoneApp();
  std::vector<std::string> seen;
  auto n = std::make_shared<Notification>();
  stateOf(*n).id = "n1";
  n->OnClick([&] { seen.push_back("n1 clicked"); });
  rememberNotification(n);
  App.OnNotificationClick([&](const std::string& id) { seen.push_back("app " + id); });
  appHandlerInstance()->NotificationClicked("n1");
  appHandlerInstance()->NotificationClicked("other");
  // The test still holds the notification, so it is the forgotten identifier, not the end of the
  // object, that keeps its listener from firing on the next click. The application hears of every
  // click here, known identifier or not.
  forgetNotification("n1");
  appHandlerInstance()->NotificationClicked("n1");
  EXPECT_THAT(seen, ElementsAre("n1 clicked", "app n1", "app other", "app n1"));
}

}  // namespace
}  // namespace kivo
