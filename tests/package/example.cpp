// The smallest product: a page of its own that greets through a bound
// method. It says who it is once the application is ready and then quits,
// unless EXAMPLE_KEEP_RUNNING=1 keeps it open for its WebDriver test.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <kivo/frontend.h>
#include <kivo/kivo.h>

namespace example {

struct Greeter {
  std::string Hello(std::string name) { return "Hello, " + name; }
};
KIVO_SERVICE(Greeter, KIVO_METHOD(Hello, "name"));

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Example</title></head>
<body>
  <input id="name" value="world">
  <button id="greet" type="button">Greet</button>
  <p id="greeting"></p>
  <script>
    document.getElementById("greet").addEventListener("click", async () => {
      const name = document.getElementById("name").value;
      document.getElementById("greeting").textContent = await kivo.call("Greeter.Hello", name);
    });
  </script>
</body></html>
)";

}  // namespace example

namespace {

void ExampleMain() {
  kivo::App.SetName("Example");
  kivo::SetFrontend(kivo::MemoryFS({{"index.html", example::kPage}}));
  kivo::Bind(std::make_shared<example::Greeter>());
  const char* keep = std::getenv("EXAMPLE_KEEP_RUNNING");
  const bool keepRunning = keep && std::strcmp(keep, "1") == 0;
  kivo::App.WhenReady([keepRunning] {
    kivo::WindowOptions o;
    o.Title = "Example";
    o.URL = "kivo://localhost/";
    kivo::NewWindow(o);
    std::printf("example: %s is ready\n", kivo::App.Name().c_str());
    if (!keepRunning) kivo::App.Quit();
  });
  kivo::Error err = kivo::App.Run();
  if (err) std::fprintf(stderr, "example: %s\n", err.text().c_str());
  std::printf("example: the application has quit\n");
  std::fflush(stdout);
  // Let the core's output relay hand the lines to the host first.
  usleep(200 * 1000);
  _exit(err ? 1 : 0);
}

}  // namespace

KIVO_PRODUCT_MAIN(ExampleMain);
