#include <gtest/gtest.h>

#include "kivo/internal/platform/records.h"

namespace kivo::platform {
namespace {

TEST(AccessEnumerations, Words) {
  const char* popups[] = {"", "menu", "listbox", "tree", "grid", "dialog", ""};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(String(AccessPopup(i)), popups[i]) << i;
  const char* currents[] = {"", "true", "page", "step", "location", "date", "time", ""};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(String(AccessCurrent(i)), currents[i]) << i;
  const char* completes[] = {"", "inline", "list", "both", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(String(AccessAutoComplete(i)), completes[i]) << i;
}

TEST(AccessRole, DerivedProperties) {
  for (int v = 0; v < 256; ++v) {
    const AccessRole r{uint8_t(v)};
    EXPECT_EQ(r.Tabular(), v == 21 || v == 53 || v == 54) << v;
    EXPECT_EQ(r.Ranged(), v == 7 || v == 8 || v == 34 || v == 35) << v;
    const char* live = v == 20 || v == 45 ? "polite" : v == 47 ? "assertive" : "";
    EXPECT_EQ(r.Live(), live) << v;
    EXPECT_EQ(r.Atomic(), v == 20 || v == 47) << v;
  }
}

}  // namespace
}  // namespace kivo::platform
