#include "kivo/internal/platform/errors.h"

#include <gtest/gtest.h>

#include "kivo/internal/platform/platform.h"

namespace kivo::platform {
namespace {

TEST(Errors, TextsAndIdentity) {
  struct Case {
    const Error& err;
    const char* text;
  } cases[] = {
      {ErrUnsupported, "not supported on this platform"},
      {ErrClipboardChanged, "kivo: clipboard contents changed while reading"},
      {ErrClipboardPersistence, "kivo: desktop cannot persist clipboard contents"},
      {ErrNotificationsDenied, "kivo: the user does not allow notifications"},
      {ErrSecretNotFound, "kivo: secret not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.err.text(), c.text);
    EXPECT_TRUE(c.err.Is(c.err));
  }
  EXPECT_FALSE(ErrSecretNotFound.Is(ErrUnsupported));
}

TEST(Errors, UnsupportedMatchesTheStandardError) {
  ASSERT_FALSE(ErrStandardUnsupported.ok());
  EXPECT_TRUE(ErrUnsupported.Is(ErrStandardUnsupported));
  EXPECT_TRUE(Error::Wrap("kivo: open: " + ErrUnsupported.text(), ErrUnsupported)
                  .Is(ErrStandardUnsupported));
  EXPECT_FALSE(ErrClipboardChanged.Is(ErrStandardUnsupported));
  // The alias is one way: the standard error is not ours.
  EXPECT_FALSE(ErrStandardUnsupported.Is(ErrUnsupported));
}

}  // namespace
}  // namespace kivo::platform
