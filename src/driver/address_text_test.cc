/*
 * Compares AddressText with exact strings, including a zero point and values above 32767, which a
 * signed 16-bit conversion would print as negative.
 */
#include "driver/address_text.h"

#include <gtest/gtest.h>

namespace morvane::driver {
namespace {

TEST(AddressText, WritesEveryPartUnsignedAndThePointAlways) {
  EXPECT_EQ(AddressText({2, 280, 1, 5}), "2:280/1.5");
  EXPECT_EQ(AddressText({2, 280, 1, 0}), "2:280/1.0");
  EXPECT_EQ(AddressText({0, 0, 0, 0}), "0:0/0.0");
  EXPECT_EQ(AddressText({65535, 32768, 40000, 65535}), "65535:32768/40000.65535");
}

}  // namespace
}  // namespace morvane::driver
