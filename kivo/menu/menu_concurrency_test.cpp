// Menus relabelled while the locale changes and the product edits menus
// from other tasks: the lock order (menus, then the application, then the
// locale and catalogues) leaves ThreadSanitizer nothing to report, and the
// labels end up in the last shown locale.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kivo/i18n/catalog.h"
#include "kivo/internal/l10n/l10n.h"
#include "kivo/modules/locale.h"
#include "kivo/app/mainloop.h"
#include "kivo/menu/menu_internal.h"
#include "kivo/app/test_backend.h"

namespace kivo {
namespace {

class FlippingApp : public unsupported::App {
 public:
  // Atomic because the locale task writes it while other tasks may be asking for the preferred
  // languages.
  std::atomic<bool> german{false};
  std::vector<std::string> PreferredLanguages() override {
    return {german.load() ? "de-DE" : "en-US"};
  }
  void SetLanguages(const std::vector<std::string>&, bool) override {}
};

class CountingBackend : public apptest::TestBackend {
 public:
  std::shared_ptr<FlippingApp> app = std::make_shared<FlippingApp>();
  std::atomic<int> updates{0}, menus{0};
  std::shared_ptr<platform::AppController> App() override { return app; }
  void UpdateMenuItem(std::shared_ptr<platform::MenuItem>) override { ++updates; }
  void SetApplicationMenu(std::shared_ptr<platform::Menu>) override { ++menus; }
};

std::shared_ptr<MenuItem> roleItem(const char* role) {
  auto it = std::make_shared<MenuItem>();
  it->Role = role;
  return it;
}

TEST(MenuLockOrder, RelabelWhileTheLocaleChanges) {
  ResetAppForTesting();
  resetBackend();
  auto b = std::make_shared<CountingBackend>();
  SetBackendFactory([b] { return b; });
  unsetenv("KIVO_LOCALE");
  resetLocaleForTesting();
  ASSERT_TRUE(
      l10n::Catalog()
          ->Add(i18n::MemFS({{"de.json", R"({"menuCut":"Ausschneiden","menuUndo":"Widerrufen"})"}}))
          .ok());
  setAppLanguages({"en", "de"});
  updateLocale(false);

  auto edit = roleItem("editMenu");
  auto top = NewMenu({edit, roleItem("cut"), roleItem("about")});
  {
    std::lock_guard lock(appState().mu);
    appState().name = "Demo";
    appState().ready = true;
    appState().menu = top;
  }

  constexpr int kRounds = 200;
  std::thread locale([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Even rounds are German, odd ones English. The last round, i = 199, leaves English, so the
      // German update after the joins is a real change.
      b->app->german = (i % 2) == 0;
      updateLocale(false);
    }
  });
  std::thread product([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto extra = roleItem(i % 2 ? "undo" : "cut");
      // Appended before SetEnabled(), since only an item placed in a menu queues an update for the
      // backend.
      top->Append({extra});
      extra->SetEnabled(i % 3 != 0);
      (void)snapshotMenu(top);
      // An empty ID matches nothing, even though the appended items have empty IDs. The menu
      // therefore grows by one item a round, from 3 to 203, and Items().front() stays valid.
      top->Remove({""});
      if (auto first = top->Items().front()) (void)first->IsVisible();
    }
  });
  std::thread relabel([&] {
    for (int i = 0; i < kRounds; ++i) {
      relabelMenus();
      (void)roleDefaults("cut");
      // Taken only after relabelMenus() has returned. Held across that call, this mutex would come
      // before menuMu, the reverse of the lock order.
      std::lock_guard lock(appState().mu);
      (void)appState().menu;
    }
  });
  locale.join();
  product.join();
  relabel.join();

  // The last change decides every role label.
  b->app->german = true;
  updateLocale(false);
  ASSERT_EQ(shownLocale()->locale, "de");
  walkMenu(top, [](const std::shared_ptr<MenuItem>& it) {
    // walkMenu() calls the visitor unlocked, so taking the non-recursive menuMu here cannot
    // deadlock.
    std::lock_guard lock(menuMu);
    if (it->Role == "cut") {
      EXPECT_EQ(it->Label, "Ausschneiden");
    } else if (it->Role == "undo") {
      EXPECT_EQ(it->Label, "Widerrufen");
    }
  });
  EXPECT_GT(b->menus.load(), 0);
  // The setters' updates wait as main loop tasks; they are counted only once the loop has run
  // them.
  loop.drain();
  EXPECT_GT(b->updates.load(), 0);

  {
    // The application state is global and shares ownership of the menu, so it must let go before
    // the next test.
    std::lock_guard lock(appState().mu);
    appState().menu = nullptr;
    appState().ready = false;
  }
  setAppLanguages({});
  resetLocaleForTesting();
  resetBackend();
}

}  // namespace
}  // namespace kivo
