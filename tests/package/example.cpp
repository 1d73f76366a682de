// The smallest product: it says who it is once the application is ready,
// then quits.
#include <unistd.h>

#include <cstdio>

#include <kivo/kivo.h>

namespace {

void ExampleMain() {
  kivo::App.SetName("Example");
  kivo::App.WhenReady([] {
    std::printf("example: %s is ready\n", kivo::App.Name().c_str());
    kivo::App.Quit();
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
