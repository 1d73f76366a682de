/*
 * Checks how errors are told apart and how a result pairs a value with an error. Comparison
 * follows the shared representation, so copies match while equal texts do not. Chains are built by
 * wrapping and then searched from the outer error inwards.
 */
#include "kivo/base/error.h"

#include <gtest/gtest.h>

#include "kivo/base/result.h"

namespace kivo {
namespace {

TEST(Error, SuccessIsEmpty) {
  Error ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.text(), "");
  EXPECT_TRUE(ok.Unwrap().ok());
}

TEST(Error, SentinelsCompareByIdentityNotText) {
  const Error a = Error::New("wire: message too short");
  const Error b = Error::New("wire: message too short");
  EXPECT_EQ(a.text(), b.text());
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a.Is(b));
  Error copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_TRUE(copy.Is(a));
}

TEST(Error, WrappingKeepsTheChain) {
  const Error root = Error::New("not found");
  Error mid = WrapPrefix("open state: ", root);
  Error top = Error::Wrap("kivo: " + mid.text(), mid);
  EXPECT_EQ(top.text(), "kivo: open state: not found");
  EXPECT_TRUE(top.Is(root));
  EXPECT_TRUE(top.Is(mid));
  EXPECT_TRUE(top.Unwrap() == mid);
  // Is follows causes inwards only: the outer error matches its root, never the reverse.
  EXPECT_FALSE(root.Is(top));
  EXPECT_TRUE(WrapPrefix("x: ", Error()).ok());
}

TEST(Error, AliasMatchesWithoutWrapping) {
  const Error mine = Error::Aliased("not supported on this platform", ErrStandardUnsupported);
  Error wrapped = WrapPrefix("clipboard: ", mine);
  EXPECT_TRUE(mine.Is(ErrStandardUnsupported));
  // The search steps from the wrapper to mine and there finds the alias, so a prefix does not hide
  // it.
  EXPECT_TRUE(wrapped.Is(ErrStandardUnsupported));
  EXPECT_TRUE(mine.Unwrap().ok());
  EXPECT_FALSE(ErrStandardUnsupported.Is(mine));
}

TEST(Result, CarriesValueAndError) {
  Result<int> good = 7;
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  Result<int> bad = Error::New("boom");
  EXPECT_FALSE(bad.ok());
  // A result made from an error alone still has a readable value, here 0.
  EXPECT_EQ(bad.value(), 0);
  EXPECT_EQ(bad.error().text(), "boom");
  Result<std::string> partial("half", Error::New("cut"));
  EXPECT_EQ(*partial, "half");
  EXPECT_EQ(partial.error().text(), "cut");
}

}  // namespace
}  // namespace kivo
