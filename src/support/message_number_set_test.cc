/*
 * Checks that the set returns in ascending order what was added shuffled. One test runs through a
 * table of cases and compares each result with the case's own numbers, sorted by the standard
 * library.
 */
#include "support/message_number_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace morvane {
namespace {

// Dense runs (bitmaps), sparse ones (arrays), both ends of the range, the
// block edges and numbers in every block, added in a shuffled order, come out ascending.
TEST(MessageNumberSetTest, ComesOutAscending) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> numbers;
  };
  // 0 and 65535 share block 0, 65536 opens block 1 and 0x7FFFFFFF is the last number of block
  // 32767.
  std::vector<Case> cases = {{"empty", {}}, {"ends", {0, 65535, 65536, 0x7FFFFFFF}}};
  Case dense{"dense across blocks", {}};
  for (std::uint32_t n = 1; n <= 200000; ++n) dense.numbers.push_back(n);
  cases.push_back(dense);
  Case mixed{"arrays and bitmaps", {}};
  for (std::uint32_t n = 0; n < 5000; ++n) mixed.numbers.push_back(n * 3);      // 1 in 3
  // All in block 1: too few for a bitmap while adding, but above 1,024, so the first Next makes
  // one.
  for (std::uint32_t n = 0; n < 1500; ++n) mixed.numbers.push_back(70000 + n);  // 1,500 of 65,536
  for (std::uint32_t n = 0; n < 300; ++n) mixed.numbers.push_back(1000000 + n * 997);  // sparse
  cases.push_back(mixed);
  Case spread{"two in every block", {}};
  for (std::uint32_t high = 0; high < 32768; ++high) {
    spread.numbers.push_back(high << 16 | ((high * 7) & 0xFFFF));
    spread.numbers.push_back(high << 16 | 0xFFFF);
  }
  cases.push_back(spread);
  std::mt19937 random(11);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> expected(c.numbers);
    std::sort(expected.begin(), expected.end());
    // Add takes no number twice, so duplicates go before the shuffle.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::uint32_t> added(expected);
    std::shuffle(added.begin(), added.end(), random);
    MessageNumberSet set;
    for (const std::uint32_t n : added) set.Add(n);
    EXPECT_EQ(set.size(), expected.size());
    std::vector<std::uint32_t> taken;
    for (std::uint32_t n; set.Next(n);) taken.push_back(n);
    EXPECT_EQ(taken, expected);
    // A further call after the end has to keep returning false.
    std::uint32_t none;
    EXPECT_FALSE(set.Next(none));
  }
}

}  // namespace
}  // namespace morvane
