// Writes the product's script declarations: run with KIVO_GENERATE set, the
// product's main binds Player and App.Run writes the module and returns
// without starting the application.
#include <cstdio>

#include "vantoro-app/product.h"

int main() {
  if (kivo::Error err = vantoro::Main(nullptr)) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
