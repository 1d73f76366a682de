// Binds the fixture's services and runs the application: with KIVO_GENERATE
// set, that writes their declarations and returns.
#include <cstdio>

#include "kivo/app.h"
#include "kivo/internal/tsgen/testdata/fixture.h"

int main() {
  fixture::BindAll();
  if (kivo::Error err = kivo::App.Run()) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }
  return 0;
}
