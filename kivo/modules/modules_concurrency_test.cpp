// The modules with a running application: work queued before ready, calls
// from other tasks and calls after the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "kivo/app.h"
#include "kivo/app/app_internal.h"
#include "kivo/internal/platform/requestcontext.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_backend_test.h"

namespace kivo {
namespace {

using apptest::AppThread;
using apptest::FreshPhoneApp;
using ::testing::ElementsAre;

TEST(Modules, BarsAndOrientationsSetBeforeReadyApplyAtReady) {
  auto b = FreshPhoneApp();
  SystemBars.SetHidden(true);
  SetOrientations(OrientationLandscapeLeft | OrientationLandscapeRight);
  EXPECT_TRUE(b->taken().empty());
  Slot<bool> ready;
  App.WhenReady([&] { ready.put(true); });
  AppThread run;
  ready.take();
  SetOrientations(0);  // after ready: on a later turn of the loop
  SystemBars.SetHidden(false);
  Slot<bool> turned;
  App.WhenReady([&] { turned.put(true); });
  turned.take();
  EXPECT_THAT(b->taken(),
              ElementsAre("bars '' hidden", "orientations 12", "orientations 0", "bars '' shown"));
  App.Quit();
  EXPECT_FALSE(run.wait());
}

TEST(Modules, OpenExternalFromAnyTaskRunsOnTheMainThread) {
  auto b = FreshPhoneApp();
  Slot<bool> ready;
  App.WhenReady([&] { ready.put(true); });
  AppThread run;
  ready.take();
  Error ok, bad;
  std::thread task([&] {
    ok = Shell.OpenExternal("https://example.com/");
    bad = Shell.OpenExternal("bad:x");
  });
  task.join();
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(bad.text(), "kivo: no app opens bad:x");
  EXPECT_THAT(b->taken(), ElementsAre("open https://example.com/ on main", "open bad:x on main"));

  Slot<Error> flushed;
  std::thread other([&] { flushed.put(Clipboard.Flush()); });
  other.join();
  EXPECT_TRUE(flushed.take().ok());
  App.Quit();
  EXPECT_FALSE(run.wait());
  // The quit flushed the clipboard too.
  EXPECT_THAT(b->taken(), ElementsAre("flush", "flush"));
  // After the end nothing reaches the platform.
  EXPECT_EQ(Clipboard.Flush().text(), "kivo: the event loop has stopped");
  EXPECT_EQ(Shell.OpenExternal("https://late/").text(), "kivo: the event loop has stopped");
  EXPECT_TRUE(b->taken().empty());
}

TEST(Modules, OnMainCarriesTheCallersRequestContextToTheMainThread) {
  FreshPhoneApp();
  Slot<bool> ready;
  App.WhenReady([&] { ready.put(true); });
  AppThread run;
  ready.take();
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  ContextPtr seen, after;
  std::thread task([&, c = ctx] {
    platform::ScopedRequestContext scope(c);
    onMain([&] { seen = platform::CurrentRequestContext(); });
  });
  task.join();
  Slot<bool> looked;
  loop.post([&] {
    after = platform::CurrentRequestContext();
    looked.put(true);
  });
  looked.take();
  EXPECT_EQ(seen, ctx);
  EXPECT_EQ(after, nullptr);  // restored once the caller's work is done
  cancel();
  App.Quit();
  EXPECT_FALSE(run.wait());
}

TEST(Modules, NetworkListenersStartAndStopThePlatformsWatch) {
  auto b = FreshPhoneApp();
  // Registered before Run: the watch starts at ready.
  RemoveFunc first = Network.OnChange([](const NetworkStatus&) {});
  EXPECT_TRUE(b->taken().empty());
  Slot<bool> ready;
  App.WhenReady([&] { ready.put(true); });
  AppThread run;
  ready.take();
  // One more turn of the main loop; its slot lives as long as the callback
  // that fills it.
  auto turn = [] {
    auto turned = std::make_shared<Slot<bool>>();
    App.WhenReady([turned] { turned->put(true); });
    turned->take();
  };
  turn();
  EXPECT_THAT(b->taken(), ElementsAre("watch"));

  // Heard on the main thread, from whichever thread listeners come and go.
  Slot<bool> heard;
  RemoveFunc second;
  std::thread other([&] {
    second =
        Network.OnChange([&](const NetworkStatus& s) { heard.put(s.Online && isMainThread()); });
  });
  other.join();
  loop.post([] { appHandlerInstance()->NetworkChanged({true, false}); });
  EXPECT_TRUE(heard.take());
  turn();
  EXPECT_TRUE(b->taken().empty()) << "a second listener started the watch again";

  // The last removal stops it, once; removing twice changes nothing; a new
  // listener starts it again.
  first();
  turn();
  EXPECT_TRUE(b->taken().empty());
  std::thread([&] { second(); }).join();
  second();
  turn();
  EXPECT_THAT(b->taken(), ElementsAre("unwatch"));
  // Added and removed within one turn of the main loop (on it, so that no
  // turn can come between them): the platform hears nothing. From another
  // thread the loop may turn in between, and then hears both.
  Slot<bool> both;
  loop.post([&] {
    Network.OnChange([](const NetworkStatus&) {})();
    both.put(true);
  });
  both.take();
  turn();
  EXPECT_TRUE(b->taken().empty());
  RemoveFunc third = Network.OnChange([](const NetworkStatus&) {});
  turn();
  EXPECT_THAT(b->taken(), ElementsAre("watch"));
  third();
  turn();
  EXPECT_THAT(b->taken(), ElementsAre("unwatch"));
  App.Quit();
  EXPECT_FALSE(run.wait());
}

}  // namespace
}  // namespace kivo
