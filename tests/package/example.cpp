// A small product: it binds one service, opens a window on its own page
// (served at kivo://localhost/ from memory) and quits.
//
// On the headless model (the default), which runs no script, it quits once
// its window is open. In the real engine (KIVO_PLATFORM=webkitgtk) the page
// calls the bound method Greeter.Hello, whose answer the page shows in its
// title; the product quits once the page has shown it, unless
// EXAMPLE_KEEP_RUNNING=1 keeps it open for its WebDriver test, which greets
// again through the page's own field and button.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <kivo/frontend.h>
#include <kivo/kivo.h>

namespace {

void say(const std::string& line) {
  std::printf("example: %s\n", line.c_str());
  std::fflush(stdout);
}

struct Greeter {
  std::string Hello(std::string name) {
    say("the page called Greeter.Hello(\"" + name + "\")");
    return "Hello, " + name;
  }
};
KIVO_SERVICE(Greeter, KIVO_METHOD(Hello));

constexpr const char* kPage = R"(<!doctype html>
<title>example</title>
<input id="name" value="world"> <button id="greet" type="button">Greet</button>
<p id="greeting">waiting</p>
<script>
  const greet = (name) => kivo.call('Greeter.Hello', name).then(
    (text) => { document.getElementById('greeting').textContent = text; document.title = text; },
    (err) => { document.title = 'failed: ' + err.message; });
  greet('package');
  document.getElementById('greet').addEventListener('click',
    () => greet(document.getElementById('name').value));
</script>
)";

bool keepRunning() {
  const char* k = std::getenv("EXAMPLE_KEEP_RUNNING");
  return k && std::strcmp(k, "1") == 0;
}

bool realEngine() {
  const char* p = std::getenv("KIVO_PLATFORM");
  return p && std::strcmp(p, "webkitgtk") == 0;
}

void ExampleMain() {
  kivo::App.SetName("Example");
  kivo::Bind(std::make_shared<Greeter>());
  kivo::SetFrontend(kivo::MemoryFS({{"index.html", kPage}}));
  // A run that hangs is a failure, not a wait for ever (a WebDriver session
  // ends a kept run by closing its window).
  if (!keepRunning()) {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      say("timed out");
      _exit(3);
    }).detach();
  }

  kivo::App.WhenReady([] {
    say(kivo::App.Name() + " is ready");
    kivo::WindowOptions options;
    options.Title = "example";
    options.URL = "kivo://localhost/index.html";
    std::shared_ptr<kivo::Window> window = kivo::NewWindow(options);
    say("the window is open");
    if (!realEngine() && !keepRunning()) {
      kivo::App.Quit();
      return;
    }
    window->Page()->OnPageTitleUpdated([](kivo::TitleEvent& event) {
      if (event.Title == "example") return;
      say("the page shows \"" + event.Title + "\"");
      if (!keepRunning()) kivo::App.Quit();
    });
  });
  kivo::Error err = kivo::App.Run();
  if (err) say(err.text());
  say("the application has quit");
  // Let the core's output relay hand the lines to the host first.
  usleep(200 * 1000);
  _exit(err ? 1 : 0);
}

}  // namespace

KIVO_PRODUCT_MAIN(ExampleMain);
