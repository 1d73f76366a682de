// How a product hands its main function to the core.
//
// The executable's own main() belongs to the native host: it runs the
// platform's application loop, and the host starts the core at launch through
// kivo_start. The core then runs the product's main function on a dedicated
// thread, which becomes the core's main thread. A product registers that
// function once, at static-initialisation time, in a source file linked
// directly into the executable:
//
//     #include <kivo/main.h>
//     static void ProductMain() {
//       ...;
//       if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
//     }
//     KIVO_PRODUCT_MAIN(ProductMain);
//
// Tests that start the core by hand call kivo::SetProductMain before
// kivo_start instead.
#pragma once

namespace kivo {

using ProductMainFunc = void (*)();

// Registers the function that kivo_start runs on the core's main thread. A
// later registration replaces an earlier one.
void SetProductMain(ProductMainFunc fn);

// The registered function, or null.
ProductMainFunc GetProductMain();

namespace internal {
struct ProductMainRegistrar {
  explicit ProductMainRegistrar(ProductMainFunc fn) { SetProductMain(fn); }
};
}  // namespace internal

}  // namespace kivo

#define KIVO_PRODUCT_MAIN(fn) \
  static ::kivo::internal::ProductMainRegistrar kivo_product_main_registrar_(fn)
