#include "driver/bad_message_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvane::driver {
namespace {

std::vector<std::string> Ordered(const std::vector<std::string>& names) {
  BadMessageOrder order;
  for (const std::string& name : names) order.Add(name);
  EXPECT_EQ(order.size(), names.size());
  std::vector<std::string> taken;
  for (std::string name; order.Next(name);) taken.push_back(name);
  return taken;
}

TEST(BadMessageOrderTest, NumbersThenNames) {
  // Each list is in the order the scan must take it; the listing gives it shuffled.
  const std::vector<std::vector<std::string>> cases = {
      {"3.MSG", "0012.MSG", "12.MSG", "100.MSG"},
      // Equal numbers by name, byte for byte: " " < "$" < "+" < "0" < "1" < "M" < "m".
      {" 10.MSG", "$A.MSG", "+10.MSG", "010.MSG", "10.MSG", "10.Msg", "10.msg"},
      {"-7.MSG", "-1.MSG", "0.MSG", "00.MSG", "1.MSG", "2147483647.MSG"},
      // The number before the first "."; what is no number comes last.
      {"5.MSG", "6.1.MSG", "6.MSG", "2147483648.MSG", "ABC.MSG", "B.MSG", "a.MSG", "x5.MSG"},
      {"1.MSG", "\xE9.MSG"},
      {},
  };
  std::mt19937 random(7);
  for (const std::vector<std::string>& expected : cases) {
    SCOPED_TRACE(::testing::PrintToString(expected));
    for (int round = 0; round < 5; ++round) {
      std::vector<std::string> listing = expected;
      std::shuffle(listing.begin(), listing.end(), random);
      EXPECT_EQ(Ordered(listing), expected);
    }
  }
}

// Numbers in several blocks of the bitmap, dense and sparse, and one spelled otherwise.
TEST(BadMessageOrderTest, LargeDirectory) {
  std::vector<std::string> expected;
  for (long n : {1L, 65530L, 2000000000L}) {
    for (long i = n; i < n + 6000; i += n == 1 ? 1 : 3)
      expected.push_back(std::to_string(i) + ".MSG");
  }
  expected.push_back("0000042.MSG");
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(std::stoll(a), a) < std::make_pair(std::stoll(b), b);
  });
  std::vector<std::string> listing = expected;
  std::shuffle(listing.begin(), listing.end(), std::mt19937(1));
  EXPECT_EQ(Ordered(listing), expected);
}

}  // namespace
}  // namespace morvane::driver
