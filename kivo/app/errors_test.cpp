#include "kivo/errors.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Product code compares against the core's names; they must be the very
// values the backends return, with their exact texts.
TEST(Errors, CoreNamesAreTheSharedValues) {
  struct Case {
    const Error& core;
    const Error& shared;
    const char* text;
  } cases[] = {
      {ErrUnsupported, platform::ErrUnsupported, "not supported on this platform"},
      {ErrClipboardChanged, platform::ErrClipboardChanged,
       "kivo: clipboard contents changed while reading"},
      {ErrClipboardPersistence, platform::ErrClipboardPersistence,
       "kivo: desktop cannot persist clipboard contents"},
      {ErrNotificationsDenied, platform::ErrNotificationsDenied,
       "kivo: the user does not allow notifications"},
      {ErrSecretNotFound, platform::ErrSecretNotFound, "kivo: secret not found"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.core == c.shared) << c.text;
    EXPECT_EQ(c.core.text(), c.text);
    EXPECT_TRUE(WrapPrefix("kivo: x: ", c.core).Is(c.shared)) << c.text;
  }
  EXPECT_TRUE(ErrUnsupported.Is(ErrStandardUnsupported));
}

}  // namespace
}  // namespace kivo
