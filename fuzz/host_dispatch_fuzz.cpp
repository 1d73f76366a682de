// Feeds dispatchCall with messages cut from the input: each starts with a
// length byte, so one input is a short session of calls (create, show, embed,
// close, load, script, scheme answers...) on a headless pad with a main scene
// and one web window whose page has scheme requests open, a shown surface
// window (2) and a plug-in "p" that answers as its method's first letter
// says. A length byte of 0xF0 or more is instead one move of the page or its
// engine (a tap, a message, a commit, a fetch, a stop, a crash...), and one
// from 0xE0 to 0xEF a move of the user or the clock on the native navigation
// or of the plug-in (a back swipe, a tab pick, time passing, late or dropped
// answers, events from another thread), so calls and moves interleave. Scene
// requests are granted and layout and the main queue run between steps, so
// size reports, own scenes and script results run too. The headless web view
// aborts on any breach of the engine's protocol. After each step the user
// answers whatever is on screen (the first enabled alert or menu action, the
// first picker choice, the share sheet, every bar button), so the dialog,
// menu and bar-item paths run to their events.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/App/SceneAppDelegate.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/Plugins/KivoPlugin.h"
#include "KivoHost/WebWindow/SchemeHandler.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "KivoHost/Wire/Dispatch.h"

namespace {

using namespace KivoHost;

// Answers by the first letter of the method: a at once, b twice, e after an
// event, t by throwing, k later (kept), anything else never (dropped).
class FuzzPlugin : public KivoPlugin {
 public:
  void call(const std::string& method, const PluginArguments& args,
            PluginCompletion done) override {
    switch (method.empty() ? 0 : method[0]) {
      case 'a':
        done(args);
        break;
      case 'b':
        done();
        done(PluginFailure("", ""));
        break;
      case 'e':
        PluginHost::emit("p", method, args);
        done(method);
        break;
      case 't':
        throw std::runtime_error(method);
      case 'k':
        kept.push_back(done);
        break;
      default:
        break;
    }
  }
  std::vector<PluginCompletion> kept;
};

// One fresh headless process state per input, so that every crash
// reproduces from its input alone.
struct World {
  std::unique_ptr<SimApplication> app;
  World() {
    app = std::make_unique<SimApplication>(SimDevice{.idiom = UserInterfaceIdiom::Pad});
    app->launch(std::make_shared<testing::SceneAppDelegate>());
    app->activate(app->connectScene());
    app->settle();
    // Window 1 is a web window serving "kivo", with three requests open.
    WireWriter w;
    w.op(7);
    w.int64(1);
    w.boolean(false);  // Surface
    w.boolean(false);  // OwnScene
    w.int64(0);
    w.boolean(false);
    std::vector<std::string> schemes{"kivo"};
    w.strings(schemes);
    dispatchCall(*Host::shared(), w.buf);
    for (int i = 0; i < 3; i++) page(6);
    // Window 2 is a surface in a stack of its own.
    w.init();
    w.op(7);
    w.int64(2);
    w.boolean(true);
    dispatchCall(*Host::shared(), w.buf);
    w.init();
    w.op(10);
    w.int64(2);
    dispatchCall(*Host::shared(), w.buf);
    plugin = std::make_shared<FuzzPlugin>();
    PluginHost::registerPlugin("p", plugin);
    PluginHost::registerView(
        "v", [](const nlohmann::json&, int64_t) { return std::make_shared<View>(); });
    app->settle();
  }
  ~World() {
    plugin->kept.clear();
    app->settle();
    PluginHost::reset();
    Host::resetShared();
    Navigation::resetShared();
    Scenes::reset();
    SchemeHandler::resetShared();
  }

  std::shared_ptr<FuzzPlugin> plugin;

  // The user, the clock and the plug-in.
  void native(int move) {
    auto root = Host::shared()->root;
    std::shared_ptr<ViewController> front;
    if (root && !root->children().empty()) front = root->children().back();
    switch (move % 8) {
      case 0: {  // the back swipe on the front stack
        auto nav = std::dynamic_pointer_cast<NavigationController>(front);
        if (auto bar = std::dynamic_pointer_cast<TabBarController>(front))
          nav = std::dynamic_pointer_cast<NavigationController>(bar->selectedViewController());
        if (nav) nav->backByUser();
        break;
      }
      case 1:  // the next tab of every bar
        for (auto& [id, bar] : Navigation::shared()->tabs) {
          auto n = bar->viewControllers().size();
          if (n > 0) bar->selectByUser((bar->selectedIndex() + 1) % n);
        }
        break;
      case 2:
        app->queue().advance(NavigationController::kTransitionSeconds);
        break;
      case 3:
        app->queue().advance(Navigation::kRevealSeconds / 2);
        break;
      case 4: {
        auto kept = std::move(plugin->kept);
        for (auto& done : kept) done("late");
        break;
      }
      case 5:
        plugin->kept.clear();  // dropped unanswered
        break;
      case 6:
        std::thread([] { PluginHost::emit("p", "thread", 1); }).join();
        break;
      case 7:
        Plugins::applicationEvent({ApplicationEvent::Kind::pushMessage, {}, {}, {{"k", 1}}});
        break;
    }
  }

  std::shared_ptr<SimWebView> view() {
    auto w = std::dynamic_pointer_cast<WebWindow>(Host::shared()->find(1));
    return w ? std::dynamic_pointer_cast<SimWebView>(w->webView) : nullptr;
  }

  void page(int move) {
    auto v = view();
    if (!v) return;
    switch (move % 15) {
      case 0:
        v->tapLink("kivo://localhost/a");
        break;
      case 1:
        v->scriptNavigate("https://x.example/");
        break;
      case 2:
        v->commit();
        break;
      case 3:
        v->finish();
        break;
      case 4:
        v->fail({"NSURLErrorDomain", -1009, "offline", std::nullopt});
        break;
      case 5:
        v->postMessage(JSValue::Text("{\"x\":1}"));
        break;
      case 6: {
        URLRequest r;
        r.url = URL::Parse("kivo://localhost/r");
        r.httpBody = std::vector<uint8_t>{'b'};
        v->fetch(r);
        break;
      }
      case 7:
        for (auto& t : v->tasks()) {
          if (!t->ended() && !t->stopped) {
            v->stopTask(t);
            break;
          }
        }
        break;
      case 8:
        v->openWindow("https://y.example/", true);
        break;
      case 9:
        v->requestMediaCapture({"https", "y.example", 443}, MediaCaptureType::Camera);
        break;
      case 10:
        v->crash();
        break;
      case 11:
        v->closeByScript();
        break;
      case 12:
        v->tapLink("tel:1");
        break;
      case 13:
        v->goBack();
        break;
      case 14:
        v->postMessage(JSValue::Text("sub"), false);
        break;
    }
  }
};

// Plays the user against the presented controller and the bar buttons.
void answer(World& world) {
  world.app->queue().advance(1);  // presentations and retries finish
  auto top = Host::shared()->presenter();
  if (auto alert = std::dynamic_pointer_cast<AlertController>(top)) {
    for (size_t i = 0; i < alert->actions().size(); ++i) {
      if (alert->tap(i)) break;
    }
  } else if (auto picker = std::dynamic_pointer_cast<DocumentPickerViewController>(top)) {
    if (!picker->pick({URL::fileURL("/picked/one")})) picker->cancel();
  } else if (auto sheet = std::dynamic_pointer_cast<ActivityViewController>(top)) {
    sheet->finish("", false);
  }
  for (auto& [id, c] : Navigation::shared()->controllers) {
    for (auto& item : c->navigationItem.rightBarButtonItems) item->tap();
  }
  world.app->queue().advance(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    // The core's answers to waiting events alternate between yes and no.
    // Events also come from the network and notification queues.
    static std::atomic<int> n{0};
    setEventSender([](std::span<const uint8_t>) {
      return std::optional<Bytes>(Bytes{static_cast<uint8_t>(n++ & 1)});
    });
    return true;
  }();
  (void)once;
  World world;
  std::span<const uint8_t> in(data, size);
  while (!in.empty()) {
    size_t n = in[0];
    in = in.subspan(1);
    if (n >= 0xF0) {
      world.page(static_cast<int>(n - 0xF0));
    } else if (n >= 0xE0) {
      world.native(static_cast<int>(n - 0xE0));
    } else {
      if (n > in.size()) n = in.size();
      dispatchCall(*Host::shared(), in.first(n));
      in = in.subspan(n);
    }
    while (world.app->pendingActivations() > 0) world.app->grantActivation();
    world.app->settle();
    answer(world);
  }
  return 0;
}
