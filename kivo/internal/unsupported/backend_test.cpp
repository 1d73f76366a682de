/*
 * Checks the default backend against a table: each row runs one operation, or a group of related
 * ones, and reduces what happened to an Outcome, which the first test compares with the error the
 * row wants. Operations with a completion go through a Completion on the stack, which notes calls,
 * thread and error. The remaining tests cover the error text of one target, the main thread
 * answer, the identity of the shared services, and a subclass that overrides a few operations and
 * inherits the others. The rows share one backend, which works because the backend keeps no state.
 */
#include "kivo/internal/unsupported/backend.h"

#include <gtest/gtest.h>

#include <thread>

#include "kivo/internal/platform/counting_handler.h"

namespace kivo::unsupported {
namespace {

namespace p = kivo::platform;

// Which error an operation must report.
enum class Want { None, Build, Platform };

// What one operation did: whether its result was the expected value, its
// error, and for operations with a completion how often that ran before the
// operation returned (-1: no completion).
struct Outcome {
  // Stays true for operations that have only an error to judge, so that the check of the value
  // passes and the error decides the row.
  bool valueOK = true;
  Error err;
  int completions = -1;
};

// For operations without an error: the default Error must count as ok, which is what Want::None
// checks, so only the flag can fail the row.
Outcome value(bool ok) { return {ok, Error(), -1}; }
Outcome error(const Error& e) { return {true, e, -1}; }
template <class T>
Outcome result(const Result<T>& r, bool zero) {
  // The caller works out zero because the empty value differs by type: a null pointer, an empty
  // container or a default Application. It reads r.value() for this although r holds an error, so
  // Result must allow both to be read together.
  return {zero, r.error(), -1};
}

// Collects the calls of one completion; a call from another thread or a
// second call is recorded as a wrong value.
struct Completion {
  int calls = 0;
  bool valueOK = true;
  Error err;
  // Taken when the object is constructed, so a Completion has to be created on the thread that
  // then makes the call.
  std::thread::id caller = std::this_thread::get_id();

  // valueOK is sticky: one wrong value or foreign thread keeps it false whatever follows. err
  // holds the error of the latest call. A repeated call shows up in calls, which the table test
  // compares with 1.
  void record(bool ok, const Error& e) {
    ++calls;
    valueOK = valueOK && ok && std::this_thread::get_id() == caller;
    err = e;
  }
  // Has to be read right after the operation returns. A completion that has not run by then leaves
  // calls at 0, and the row fails.
  Outcome outcome() const { return {valueOK, err, calls}; }
};

// Records every application callback; the unsupported backend must make none.
using RecordingHandler = p::testing::CountingAppHandler;

// op labels failures and run does the work. completion must be set to true for rows that use a
// Completion; without it the number of calls is not checked.
struct Row {
  const char* op;
  std::function<Outcome(Backend&)> run;
  Want want;
  bool completion = false;
};

// The lambdas outlive this function, so they capture the fixtures by copy; a reference to menu or
// png would dangle once the vector is returned. The handler is shared with the test, which reads
// its count after the last row.
std::vector<Row> rows(const std::shared_ptr<RecordingHandler>& handler) {
  auto menu = std::make_shared<p::Menu>();
  auto item = std::make_shared<p::MenuItem>();
  auto options = std::make_shared<p::WindowOptions>();
  const p::Bytes png{0x89, 'P', 'N', 'G'};
  return {
      // Backend.
      {"Backend.Name", [](Backend& b) { return value(b.Name() == "unsupported"); }, Want::None},
      {"Backend.Init", [=](Backend& b) { return error(b.Init(handler, p::AppOptions{})); },
       Want::Build},
      {"Backend.Run", [](Backend& b) { return error(b.Run()); }, Want::Build},
      {"Backend.Quit/Signal/Step/Wake",
       [](Backend& b) {
         // These calls return nothing, so the row passes simply by getting to the end. A call that
         // blocked would hang the test instead of failing it.
         b.Quit();
         b.Signal();
         b.Step();  // must not wait: nothing will ever wake it
         b.Wake();
         return value(true);
       },
       Want::None},
      {"Backend.IsMainThread", [](Backend& b) { return value(b.IsMainThread()); }, Want::None},
      {"Backend.NewWindow",
       [=](Backend& b) {
         // The handler is null, so the operation must fail without touching it.
         auto r = b.NewWindow(options, nullptr);
         return result(r, r.value() == nullptr);
       },
       Want::Build},
      {"Backend.menus, hotkey removal, notification removal",
       [=](Backend& b) {
         // Nothing was registered or shown before: hotkey 3 and notification "n1" are unknown ids,
         // and the popup has no window. Removal has to put up with ids it never saw.
         b.SetApplicationMenu(menu);
         b.PopupMenu(menu, nullptr, std::make_shared<p::Point>());
         b.UpdateMenuItem(item);
         b.UnregisterHotkey(3);
         b.RemoveNotification("n1");
         b.RemoveAllNotifications();
         return value(true);
       },
       Want::None},
      {"Backend.NewTray",
       [](Backend& b) {
         auto r = b.NewTray("tray", nullptr);
         return result(r, r.value() == nullptr);
       },
       Want::Build},
      {"Backend.RegisterHotkey",
       [](Backend& b) { return error(b.RegisterHotkey(1, "Cmd+K", "k")); }, Want::Build},
      {"Backend.NotificationsSupported/WebViewAvailable",
       [](Backend& b) { return value(!b.NotificationsSupported() && !b.WebViewAvailable()); },
       Want::None},
      {"Backend.ShowNotification",
       [](Backend& b) {
         // The lambda refers to c on this stack frame, so the completion has to run before
         // ShowNotification returns. The same holds for the other rows built on a Completion.
         Completion c;
         b.ShowNotification(std::make_shared<p::Notification>(),
                            [&](Error e) { c.record(true, e); });
         return c.outcome();
       },
       Want::Build, true},
      {"Backend.Applications",
       [](Backend& b) {
         auto r = b.Applications();
         return result(r, r.value().empty());
       },
       Want::Build},
      {"Backend.NewFileWatch",
       [](Backend& b) {
         // File watching is one of the operations that report the seam's error, so this row wants
         // Platform although the window and tray rows want Build.
         auto r = b.NewFileWatch([](const p::FileWatchNotice&) {});
         return result(r, r.value() == nullptr);
       },
       Want::Platform},
      {"Backend.ReplaceFile", [](Backend& b) { return error(b.ReplaceFile("/a", "/b")); },
       Want::Platform},

      // Application controller.
      {"App: operations that do nothing",
       [=](Backend& b) {
         // The setters run first and Badge is read last: had SetBadge("3") stored anything, the
         // final check would see it. CancelBounce(1) uses an id that Bounce, which answers 0, does
         // not hand out.
         auto a = b.App();
         a->SetActivationPolicy("regular");
         a->Activate();
         a->AllowForeground();
         a->Hide();
         a->Unhide();
         a->SetBadge("3");
         a->CancelBounce(1);
         a->ShowAboutPanel({});
         a->SetLanguages({"de"}, true);
         a->SetDockMenu(menu);
         return value(a->Badge().empty());
       },
       Want::None},
      {"App.WithActivationToken",
       [](Backend& b) {
         // A counter rather than a flag, so that running the function twice fails as well as not
         // running it. It is read straight after the call, which also rules out a deferred run.
         int ran = 0;
         b.App()->WithActivationToken("token", [&] { ++ran; });
         return value(ran == 1);
       },
       Want::None},
      {"App: questions answered false",
       [](Backend& b) {
         auto a = b.App();
         // SaveLocale belongs here although it is not a question: its false says that the locale
         // was not kept.
         return value(!a->IsHidden() && !a->IsActive() &&
                      !a->IsURLSchemeRegistered("x", "y", "z") && !a->OpenAtLogin("x", "y", "z") &&
                      !a->OpenedAtLogin() && !a->SaveLocale("fr"));
       },
       Want::None},
      {"App.Bounce", [](Backend& b) { return value(b.App()->Bounce(true) == 0); }, Want::None},
      {"App.PreferredLanguages",
       [](Backend& b) {
         // Compares the whole list, so an extra tag fails just as a missing one does.
         return value(b.App()->PreferredLanguages() == std::vector<std::string>{"en-US"});
       },
       Want::None},
      {"App.Region",
       [](Backend& b) {
         return value(b.App()->Region() == p::Region{"", -1, 0});
       },
       Want::None},
      {"App.SavedLocale/Package",
       [](Backend& b) {
         return value(!b.App()->SavedLocale().has_value() && !b.App()->Package().has_value());
       },
       Want::None},
      {"App.SetDockIcon", [=](Backend& b) { return error(b.App()->SetDockIcon(png)); },
       Want::Build},
      {"App.RegisterURLScheme",
       [](Backend& b) { return error(b.App()->RegisterURLScheme("x", "y", "z")); }, Want::Build},
      {"App.UnregisterURLScheme",
       [](Backend& b) { return error(b.App()->UnregisterURLScheme("x", "y", "z")); }, Want::Build},
      {"App.SetOpenAtLogin",
       [](Backend& b) { return error(b.App()->SetOpenAtLogin(true, "x", "y", "z")); }, Want::Build},
      {"App.AddRecentDocument",
       [](Backend& b) { return error(b.App()->AddRecentDocument("/doc")); }, Want::Build},
      {"App.ClearRecentDocuments",
       [](Backend& b) { return error(b.App()->ClearRecentDocuments()); }, Want::Build},
      {"App.SetJumpList", [](Backend& b) { return error(b.App()->SetJumpList({})); }, Want::Build},
      {"App.NewDataStore",
       [](Backend& b) {
         auto r = b.App()->NewDataStore({});
         return result(r, r.value() == nullptr);
       },
       Want::Build},
      {"App.ClearBrowsingData",
       [](Backend& b) {
         Completion c;
         // Sets every bit of the kinds and passes no store, so neither argument may change the
         // outcome.
         b.App()->ClearBrowsingData(nullptr, p::SiteData{~0u}, [&](Error e) { c.record(true, e); });
         return c.outcome();
       },
       Want::Build, true},
      {"App.ListCookies",
       [](Backend& b) {
         Completion c;
         b.App()->ListCookies(nullptr, "https://example.test/",
                              [&](std::vector<p::Cookie> v, Error e) { c.record(v.empty(), e); });
         return c.outcome();
       },
       Want::Platform, true},
      {"App.SetCookie",
       [](Backend& b) {
         Completion c;
         b.App()->SetCookie(nullptr, {}, [&](Error e) { c.record(true, e); });
         return c.outcome();
       },
       Want::Platform, true},
      {"App.DeleteCookie",
       [](Backend& b) {
         Completion c;
         b.App()->DeleteCookie(nullptr, {}, [&](Error e) { c.record(true, e); });
         return c.outcome();
       },
       Want::Platform, true},
      {"App.ClearCookies",
       [](Backend& b) {
         Completion c;
         b.App()->ClearCookies(nullptr, [&](Error e) { c.record(true, e); });
         return c.outcome();
       },
       Want::Platform, true},
      {"App.CompileContentRules",
       [](Backend& b) {
         Completion c;
         // An empty std::any is the zero value here; a null pointer wrapped in an any would have a
         // value and fail.
         b.App()->CompileContentRules("id", "[]", "/cache",
                                      [&](std::any v, Error e) { c.record(!v.has_value(), e); });
         return c.outcome();
       },
       Want::Platform, true},

      // Dialogs.
      {"Dialogs.ShowMessageBox",
       [](Backend& b) {
         Completion c;
         auto o = std::make_shared<p::MessageBoxOptions>();
         // The options are deliberately not zero. An implementation that echoed them would answer
         // 1 and true, which differs from the expected {0, false}.
         o->Buttons = {"Yes", "No"};
         o->DefaultID = 1;
         o->CheckboxChecked = true;
         b.Dialogs()->ShowMessageBox(nullptr, o, [&](p::MessageBoxResult r, Error e) {
           c.record(r == p::MessageBoxResult{0, false}, e);
         });
         return c.outcome();
       },
       Want::Build, true},
      {"Dialogs.ShowOpenDialog",
       [](Backend& b) {
         Completion c;
         b.Dialogs()->ShowOpenDialog(
             nullptr, std::make_shared<p::OpenDialogOptions>(),
             [&](std::vector<std::string> paths, Error e) { c.record(paths.empty(), e); });
         return c.outcome();
       },
       Want::Build, true},
      {"Dialogs.ShowSaveDialog",
       [](Backend& b) {
         Completion c;
         b.Dialogs()->ShowSaveDialog(nullptr, std::make_shared<p::SaveDialogOptions>(),
                                     [&](std::string path, Error e) { c.record(path.empty(), e); });
         return c.outcome();
       },
       Want::Build, true},

      // Clipboard.
      {"Clipboard.WatchChanges",
       [](Backend& b) {
         auto r = b.Clipboard()->WatchChanges([] {});
         // The release has to be empty, as no watch was started; compare the Power row, where the
         // releases must be callable.
         return result(r, !r.value());
       },
       Want::Platform},
      {"Clipboard.ReadData",
       [](Backend& b) {
         auto r = b.Clipboard()->ReadData({"text/plain"});
         return result(r, r.value() == nullptr);
       },
       Want::Build},
      {"Clipboard.WriteData",
       [](Backend& b) { return error(b.Clipboard()->WriteData(nullptr, false, nullptr)); },
       Want::Build},
      {"Clipboard.Flush", [](Backend& b) { return error(b.Clipboard()->Flush()); }, Want::Build},
      {"Clipboard.WriteImage", [=](Backend& b) { return error(b.Clipboard()->WriteImage(png)); },
       Want::Build},
      {"Clipboard: empty reads, writes that do nothing",
       [](Backend& b) {
         auto c = b.Clipboard();
         // Writing comes before reading, so the empty reads prove that the writes stored nothing.
         // ok is computed before Close, so that the reads are made on a clipboard still in use.
         c->WriteText("hello");
         c->WriteHTML("<b>hi</b>");
         c->Clear();
         bool ok = c->Formats().empty() && c->AvailableFormats().empty() && c->ReadText().empty() &&
                   c->ReadHTML().empty() && c->ReadImage().empty();
         c->Close();
         return value(ok);
       },
       Want::None},

      // Shell.
      {"Shell.OpenExternal",
       [](Backend& b) { return error(b.Shell()->OpenExternal("https://x/")); }, Want::Build},
      {"Shell.OpenPath", [](Backend& b) { return error(b.Shell()->OpenPath("/tmp")); },
       Want::Build},
      {"Shell.TrashItem", [](Backend& b) { return error(b.Shell()->TrashItem("/tmp/x")); },
       Want::Build},
      {"Shell.PreviewItem", [](Backend& b) { return error(b.Shell()->PreviewItem("/tmp/x")); },
       Want::Build},
      {"Shell.OpenApplication",
       [](Backend& b) { return error(b.Shell()->OpenApplication("Mail")); }, Want::Build},
      {"Shell.FileIcon",
       [](Backend& b) {
         auto r = b.Shell()->FileIcon("/tmp/x", 32);
         return result(r, r.value().empty());
       },
       Want::Build},
      {"Shell.TypeIcon",
       [](Backend& b) {
         auto r = b.Shell()->TypeIcon("public.text", 32);
         return result(r, r.value().empty());
       },
       Want::Build},
      {"Shell.DefaultApp",
       [](Backend& b) {
         auto r = b.Shell()->DefaultApp("https");
         return result(r, r.value() == p::Application{});
       },
       Want::Build},
      {"Shell.TrashItemResult",
       [](Backend& b) {
         // The variant with a result reports the seam's error, while plain TrashItem above reports
         // the build error.
         auto r = b.Shell()->TrashItemResult("/tmp/x");
         return result(r, r.value().empty());
       },
       Want::Platform},
      {"Shell.ShowItemInFolder/Beep",
       [](Backend& b) {
         b.Shell()->ShowItemInFolder("/tmp");
         b.Shell()->Beep();
         return value(true);
       },
       Want::None},

      // Screen, theme, power, network, now playing.
      {"Screen",
       [](Backend& b) {
         return value(b.Screen()->Displays().empty() && b.Screen()->CursorPoint() == p::Point{});
       },
       Want::None},
      {"Theme",
       [](Backend& b) {
         auto t = b.Theme();
         // Asks for the dark source first, so that a false IsDark shows the request was ignored
         // and not merely that dark was never asked for.
         t->SetSource("dark");
         return value(!t->IsDark() && t->UIFont().empty() &&
                      t->FontRendering() == p::FontRendering{} &&
                      t->Preferences() == p::Preferences{});
       },
       Want::None},
      {"Power",
       [](Backend& b) {
         auto pw = b.Power();
         pw->Watch();
         auto awake = pw->KeepAwake(true, "video");
         auto running = pw->KeepRunning("upload");
         // Leaves early when a release is empty, so that this becomes a failed row instead of a
         // call through an empty function.
         if (!awake || !running) return value(false);
         awake();
         running();
         awake();  // releasing twice is harmless
         return value(!pw->OnBattery() && pw->IdleTime() == p::Duration::zero());
       },
       Want::None},
      {"Network",
       [](Backend& b) {
         b.Network()->Watch();
         return value(b.Network()->Status() == p::NetworkStatus{false, false});
       },
       Want::None},
      {"NowPlaying.Set",
       [](Backend& b) {
         // Tried with a record and with null, since both must be accepted without effect.
         b.NowPlaying()->Set(std::make_shared<p::NowPlayingInfo>());
         b.NowPlaying()->Set(nullptr);
         return value(true);
       },
       Want::None},

      // Secrets.
      {"Secrets.SetSecret",
       [=](Backend& b) { return error(b.Secrets()->SetSecret("svc", "acct", png)); },
       Want::Platform},
      {"Secrets.DeleteSecret",
       [](Backend& b) { return error(b.Secrets()->DeleteSecret("svc", "acct")); }, Want::Platform},
      {"Secrets.Secret",
       [](Backend& b) {
         auto r = b.Secrets()->Secret("svc", "acct");
         return result(r, r.value().empty());
       },
       Want::Platform},
  };
}

// Uses EXPECT checks throughout, so a failing row does not hide the rows after it.
TEST(UnsupportedBackend, EveryOperation) {
  auto handler = std::make_shared<RecordingHandler>();
  Backend b;
  for (const auto& row : rows(handler)) {
    // Adds the row's label to each failure in this pass of the loop; the checks below are shared
    // by the rows and would not otherwise tell which operation failed.
    SCOPED_TRACE(row.op);
    const Outcome got = row.run(b);
    EXPECT_TRUE(got.valueOK) << "wrong result";
    switch (row.want) {
      case Want::None:
        EXPECT_TRUE(got.err.ok()) << got.err.text();
        break;
      case Want::Build:
        // Checks the error and its text separately. The expected text is joined from adjacent
        // literals at compile time, so KIVO_TARGET_PLATFORM must be a string literal: "ios/arm64"
        // gives "kivo: ios/arm64 is not supported yet".
        EXPECT_EQ(got.err, errUnsupported) << got.err.text();
        EXPECT_EQ(got.err.text(), "kivo: " KIVO_TARGET_PLATFORM " is not supported yet");
        break;
      case Want::Platform:
        EXPECT_EQ(got.err, p::ErrUnsupported) << got.err.text();
        // Beyond being equal to the seam's error, it must match the standard unsupported error
        // through Is, so that callers can test for the general case.
        EXPECT_TRUE(got.err.Is(ErrStandardUnsupported));
        break;
    }
    // Rows without a completion carry -1 in completions and are left out. For the others 0 means
    // late or never, and 2 or more means repeated.
    if (row.completion) {
      EXPECT_EQ(got.completions, 1) << "completion must run once, before the call returns";
    }
  }
  // Read after the loop, so that a callback made during a later row counts too, not only one made
  // by Init.
  EXPECT_EQ(handler->calls.load(), 0) << "Init and Run must not call the application handler";
}

TEST(UnsupportedBackend, PhoneBuildNamesItsPlatform) {
  // The macro is turned into a std::string because comparing two literals with != would compare
  // addresses. Builds for other targets skip the test and do not fail it.
  if (std::string(KIVO_TARGET_PLATFORM) != "ios/arm64") GTEST_SKIP() << "other target";
  EXPECT_EQ(errUnsupported.text(), "kivo: ios/arm64 is not supported yet");
  // errUnsupported must not match the standard error, or a caller that treats that one as a
  // missing optional feature would carry on with a backend that cannot run.
  EXPECT_FALSE(errUnsupported.Is(ErrStandardUnsupported))
      << "a build that cannot run is not a missing feature";
}

// Asks before Init, from a second thread and again at the end, because neither a failed Init nor
// the calling thread may change the answer.
TEST(UnsupportedBackend, IsMainThreadOnEveryThread) {
  Backend b;
  bool before = b.IsMainThread();
  EXPECT_FALSE(b.Init(nullptr, {}).ok());
  // Starts as false, so the check passes only if the thread really stored true. Reading it is free
  // of a data race because join comes first.
  bool other = false;
  std::thread t([&] { other = b.IsMainThread(); });
  t.join();
  EXPECT_TRUE(before);
  EXPECT_TRUE(other);
  EXPECT_TRUE(b.IsMainThread());
}

TEST(UnsupportedBackend, OneSharedServiceRecord) {
  Backend a, b;
  // A dynamic_cast to const void* gives the address of the complete object. Plain interface
  // pointers into one Services object can differ, since each base may sit at its own offset, so
  // they could not be compared directly.
  const void* shared = Services::Shared().get();
  // Every service of every backend instance is the same object.
  EXPECT_EQ(dynamic_cast<const void*>(a.App().get()), shared);
  // Taken from the second backend, as are the secrets at the end, so the test shows sharing
  // between instances as well as between services.
  EXPECT_EQ(dynamic_cast<const void*>(b.Dialogs().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Clipboard().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Shell().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Screen().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Theme().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Power().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.Network().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(a.NowPlaying().get()), shared);
  EXPECT_EQ(dynamic_cast<const void*>(b.Secrets().get()), shared);
}

// A backend that implements two operations and takes every other answer
// from the defaults, the way a real platform backend embeds this one.
class Partial : public Backend, public p::DeviceBackend {
 public:
  std::string Name() override { return "partial"; }
  bool WebViewAvailable() override { return true; }
  // Returns the stored controller, so repeated calls give the same object. Without this override
  // the shared default service would be returned and Languages would never be used.
  std::shared_ptr<p::AppController> App() override { return app; }

  // The unsupported:: prefix is needed because, inside a class derived from Backend, plain App
  // means the accessor function and not the class.
  struct Languages : unsupported::App {
    std::vector<std::string> PreferredLanguages() override { return {"de-CH", "fr"}; }
  };
  std::shared_ptr<Languages> app = std::make_shared<Languages>();

  p::BatteryStatus Battery() override { return {0.5, true, false}; }
  void Haptic(const std::string&) override {}
  // Keeps the completion rule of the defaults: done runs once, at once, on the calling thread.
  // Here it reports an empty path with no error.
  void SaveFile(const std::string&, const std::string&,
                std::function<void(std::string, Error)> done) override {
    done("", Error());
  }
  void SetBarItems(std::shared_ptr<p::Window>, const std::vector<p::BarItem>&) override {}
  void SetOrientations(uint32_t) override {}
  void SetSystemBars(const std::string&, bool) override {}
  void Share(const p::ShareRequest&, p::Done done) override { done(Error()); }
};

TEST(UnsupportedBackend, EmbeddedDefaults) {
  auto partial = std::make_shared<Partial>();
  // Held as the platform interface, so that the calls below reach the overrides and defaults by
  // virtual dispatch, as they do for code that knows only p::Backend.
  std::shared_ptr<p::Backend> b = partial;
  EXPECT_EQ(b->Name(), "partial");
  EXPECT_TRUE(b->WebViewAvailable());
  EXPECT_EQ(b->App()->PreferredLanguages(), (std::vector<std::string>{"de-CH", "fr"}));
  // App() is overridden but Region() is not, so this passes through Languages into the inherited
  // default, where FirstWeekday is -1.
  EXPECT_EQ(b->App()->Region().FirstWeekday, -1) << "the rest of the controller is the default";
  EXPECT_EQ(b->Run(), errUnsupported);
  // Secrets() is not overridden either, so the call reaches the default secrets service with its
  // own kind of error.
  EXPECT_EQ(b->Secrets()->DeleteSecret("s", "a"), p::ErrUnsupported);

  // The optional interfaces are found on the embedding backend only.
  EXPECT_NE(dynamic_cast<p::DeviceBackend*>(b.get()), nullptr);
  Backend plain;
  // The cast has to start from p::Backend, the type callers hold. DeviceBackend is not a base of
  // it, so the lookup is a cross-cast that depends on the object's real type and gives null when
  // the interface is absent.
  p::Backend* base = &plain;
  EXPECT_EQ(dynamic_cast<p::DeviceBackend*>(base), nullptr);
  EXPECT_EQ(dynamic_cast<p::NavigationBackend*>(base), nullptr);
  EXPECT_EQ(dynamic_cast<p::ExitBackend*>(base), nullptr);
  EXPECT_EQ(dynamic_cast<p::WindowStateBackend*>(base), nullptr);
}

}  // namespace
}  // namespace kivo::unsupported
