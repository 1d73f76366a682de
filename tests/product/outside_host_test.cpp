// A product linked with the core and its mobile backend, without the host:
// its main registers as every product's does, and App.Run, with no host
// that started the core, fails with the reason instead of running.
#include <gtest/gtest.h>

#include "kivo/app.h"
#include "kivo/main.h"

namespace {

void ProductMain() { FAIL() << "nothing starts the product without its host"; }
KIVO_PRODUCT_MAIN(ProductMain);

TEST(ProductWithoutHost, RegistersItsMainWithTheCore) {
  EXPECT_EQ(kivo::GetProductMain(), &ProductMain);
}

TEST(ProductWithoutHost, RunFailsOnTheMobileBackend) {
  kivo::Error err = kivo::App.Run();
  EXPECT_EQ(err.text(),
            "kivo: the app runs outside its host; build it with kivo build -platform ios");
  EXPECT_FALSE(kivo::App.IsReady());
}

}  // namespace
