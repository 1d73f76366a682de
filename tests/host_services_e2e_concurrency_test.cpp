// The device services across both halves: a product task uses the core's
// clipboard and shell, the core's calls reach the host's services on the
// headless system, and the answers come back through the real transport.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "kivo/app.h"
#include "kivo/base/task.h"
#include "kivo/main.h"
#include "kivo/modules.h"

namespace {

// The product task fills one of these on its own, then publishes it whole through the shared
// `seen`; the test runs the host's queue until `done` is set and compares the fields. An empty
// error text means success, so "unset" keeps a call that never ran from passing as one that
// worked.
struct Seen {
  std::string writeError = "unset";
  std::string readBack;
  std::string webError = "unset";
  std::string noAppError;
};

std::mutex mu;
Seen seen;
std::atomic<bool> done{false};

void ProductMain() {
  kivo::App.WhenReady([] {
    kivo::Go([] {
      Seen s;
      s.writeError = kivo::Clipboard.WriteText("from the core").text();
      auto text = kivo::Clipboard.ReadText();
      // A failed read is kept as text, so the comparison below fails showing the reason.
      s.readBack = text.ok() ? text.value() : "error: " + text.error().text();
      s.webError = kivo::Shell.OpenExternal("https://example.com/").text();
      s.noAppError = kivo::Shell.OpenExternal("unknownapp:open").text();
      // Taken only after the last service call; `done` is set after the copy, so whoever sees it
      // finds `seen` complete.
      std::lock_guard<std::mutex> lock(mu);
      seen = s;
      done = true;
    });
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

TEST(HostServicesEndToEnd, ClipboardAndLinksReachTheHostsSystem) {
  KivoHost::SimApplication app;
  // Must come before the launch, which starts the core that runs it.
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  app.activate(app.connectScene());
  // The core's calls are served on this thread, so it has to run the queue rather than block.
  ASSERT_TRUE(app.queue().runUntil([] { return done.load(); }));

  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(seen.writeError, "");
  EXPECT_EQ(seen.readBack, "from the core");
  EXPECT_EQ(app.system().pasteboard.string(), "from the core");
  EXPECT_EQ(seen.webError, "");
  EXPECT_EQ(seen.noAppError, "kivo: no app opens unknownapp:open");
  // The refused link must leave no entry here.
  EXPECT_EQ(app.system().opened, std::vector<std::string>{"https://example.com/"});
  app.terminate();
}

}  // namespace
