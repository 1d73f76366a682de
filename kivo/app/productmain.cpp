/*
 * Keeps the product's main function in an atomic pointer, null until one is set.
 */
#include <atomic>

#include "kivo/main.h"

namespace kivo {

namespace {
std::atomic<ProductMainFunc> productMain{nullptr};
}  // namespace

void SetProductMain(ProductMainFunc fn) { productMain.store(fn); }

ProductMainFunc GetProductMain() { return productMain.load(); }

}  // namespace kivo
