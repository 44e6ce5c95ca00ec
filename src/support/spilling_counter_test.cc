// Counts in bounded memory: the same counts, in the same order, whether they
// stayed in memory or went out in many runs.
#include "support/spilling_counter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace morvane {
namespace {

using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

Counts Collect(SpillingCounter& counter, int& error) {
  Counts counts;
  error = counter.ForEach(
      [&counts](std::string_view key, std::uint64_t count) { counts.emplace_back(key, count); });
  return counts;
}

TEST(SpillingCounterTest, GivesTheSameCountsInByteOrderWhateverTheRoom) {
  platform::testing::TempDir dir;
  std::vector<std::string> keys;
  for (int n = 0; n < 60000; ++n) {
    // Keys of several lengths, a NUL inside, many seen more than once, spread over the runs.
    std::string key = "AREA." + std::to_string(n * 7919 % 30011);
    key.push_back('\0');
    key += n % 3 == 0 ? "Duplicate" : "Unknown";
    keys.push_back(key);
  }
  // Few keys stay in memory; many go out in many runs, merged in more than one round.
  for (const std::size_t distinct : {std::size_t{50}, keys.size()}) {
    SCOPED_TRACE(distinct);
    std::map<std::string, std::uint64_t> counted;
    for (std::size_t n = 0; n < keys.size(); ++n) ++counted[keys[n % distinct]];
    SpillingCounter counter(dir.path().string());
    for (std::size_t n = 0; n < keys.size(); ++n) counter.Add(keys[n % distinct]);
    int error = -1;
    EXPECT_EQ(Collect(counter, error), Counts(counted.begin(), counted.end()));
    EXPECT_EQ(error, 0);
  }
  // The runs went to files without names.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SpillingCounterTest, NothingCountedGivesNothing) {
  platform::testing::TempDir dir;
  SpillingCounter counter(dir.path().string());
  int error = -1;
  EXPECT_TRUE(Collect(counter, error).empty());
  EXPECT_EQ(error, 0);
}

TEST(SpillingCounterTest, ARunThatCannotBeWrittenIsAnError) {
  SpillingCounter counter("/nonexistent-folder");
  for (int n = 0; n < 5000; ++n) counter.Add("key " + std::to_string(n));
  int error = 0;
  Collect(counter, error);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace morvane
