/*
 * Checks how TallyTable::Add finds, makes or refuses a row, and how Sort orders rows by zone. The
 * Add tests fill a fresh table and look at tags, types and counts; the sort tests make one row per
 * zone and read the zones, and in one case the tags, back in table order.
 */
#include "driver/tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace morvane::driver {
namespace {

CurrentMessage Message(std::string_view area, std::string_view type = "Duplicate",
                       NodeAddress origin = {2, 280, 1, 0}) {
  CurrentMessage message;
  message.curArea = area;
  message.curType = type;
  message.curOrigin = origin;
  return message;
}

std::vector<std::string> Tags(const TallyTable& tally) {
  std::vector<std::string> tags;
  for (const TallyRow& row : tally.Rows()) tags.push_back(row.areaTag.str());
  return tags;
}

// The second and third message bring another type or origin, and the row must keep those of the
// first.
TEST(TallyAdd, LaterMessagesOfAnAreaOnlyRaiseTheCount) {
  TallyTable tally;
  tally.Add(Message("A", "Duplicate", {2, 280, 1, 0}));
  tally.Add(Message("A", "Security", {2, 280, 2, 0}));
  tally.Add(Message("A", "Duplicate", {1, 100, 3, 4}));
  ASSERT_EQ(tally.Count(), 1);
  const TallyRow& row = tally.Row(1);
  EXPECT_EQ(row.areaTag.str(), "A");
  EXPECT_EQ(row.typeText.str(), "Duplicate");
  EXPECT_EQ(row.origin, (NodeAddress{2, 280, 1, 0}));
  EXPECT_EQ(row.count, 3u);
}

TEST(TallyAdd, MessagesWithoutAnAreaEachMakeARow) {
  TallyTable tally;
  tally.Add(Message("", "Unknown"));
  tally.Add(Message("", "Unknown"));
  ASSERT_EQ(tally.Count(), 2);
  EXPECT_EQ(tally.Row(1).count, 1u);
  EXPECT_EQ(tally.Row(2).count, 1u);
}

TEST(TallyAdd, TagsAreMatchedExactlyAsStored) {
  const std::string tag53(53, 'x');
  const std::string tag60 = std::string(53, 'y') + "1234567";
  TallyTable tally;
  tally.Add(Message(tag53));
  tally.Add(Message(tag53));  // fits: matches its row
  tally.Add(Message(tag60));
  // At 60 characters the tag is longer than a row can hold, so Add skips the lookup and makes a
  // second row with the same cut tag.
  tally.Add(Message(tag60));  // stored cut to 53, so the full tag no longer matches
  tally.Add(Message("Fido"));
  tally.Add(Message("FIDO"));  // letter case counts
  EXPECT_EQ(Tags(tally), (std::vector<std::string>{tag53, std::string(53, 'y'),
                                                   std::string(53, 'y'), "Fido", "FIDO"}));
  EXPECT_EQ(tally.Row(1).count, 2u);
  EXPECT_EQ(tally.Row(2).count, 1u);
}

TEST(TallyAdd, TypeNamingUnknownIsStoredAsUnknown) {
  struct Case {
    std::string type;
    std::string stored;
  };
  const Case cases[] = {
      {"Unknown area", "Unknown"},
      {"Area Unknown here", "Unknown"},
      {"unknown area", "unknown area"},  // letter case counts
      {"Security violation", "Security violation"},
      {"", ""},
      {std::string(60, 't'), std::string(53, 't')},
  };
  for (const Case& c : cases) {
    // A fresh table for each case, because a second message for area "A" would only raise the
    // count and keep the first type.
    TallyTable tally;
    tally.Add(Message("A", c.type));
    EXPECT_EQ(tally.Row(1).typeText.str(), c.stored) << c.type;
  }
}

TEST(TallyAdd, TheTableHoldsAtMost301Rows) {
  TallyTable tally;
  for (int i = 1; i <= 301; ++i) tally.Add(Message("AREA" + std::to_string(i)));
  ASSERT_EQ(tally.Count(), 301);
  // With the table full, a new area and an empty one are dropped, while AREA301 and AREA1 still
  // reach their rows.
  tally.Add(Message("NEW"));
  tally.Add(Message(""));
  tally.Add(Message("AREA301"));
  tally.Add(Message("AREA1"));
  EXPECT_EQ(tally.Count(), 301);
  EXPECT_EQ(tally.Row(1).count, 2u);
  EXPECT_EQ(tally.Row(301).count, 2u);
}

TEST(TallyAdd, CountsPastThe16BitLimit) {
  TallyTable tally;
  // A 16-bit count would have wrapped to 70000 - 65536 = 4464.
  for (int i = 0; i < 70000; ++i) tally.Add(Message("BIG"));
  EXPECT_EQ(tally.Row(1).count, 70000u);
}

class TallySortTest : public ::testing::Test {
 protected:
  // Tags run A, B, C in the order given, so that Tags shows afterwards where each row went.
  void AddZones(std::initializer_list<std::uint16_t> zones) {
    char tag = 'A';
    for (std::uint16_t zone : zones)
      tally_.Add(Message(std::string(1, tag++), "", {zone, 1, 1, 0}));
  }
  std::vector<std::uint16_t> Zones() const {
    std::vector<std::uint16_t> zones;
    for (const TallyRow& row : tally_.Rows()) zones.push_back(row.origin.zone);
    return zones;
  }
  TallyTable tally_;
};

TEST_F(TallySortTest, EqualZonesEndInTheOrderThePartitionsLeaveThem) {
  AddZones({2, 0, 1, 2});
  // The first pivot is the middle row, (1 + 4) / 2 = 2, which is B with zone 0.
  tally_.Sort(1, 4);
  EXPECT_EQ(Zones(), (std::vector<std::uint16_t>{0, 1, 2, 2}));
  // Traced by hand: pivot zone 0 swaps A and B; rows 2-4 with pivot 1 swap A and
  // C; rows 3-4 with pivot 2 swap A and D. The reports list rows in this order.
  EXPECT_EQ(Tags(tally_), (std::vector<std::string>{"B", "C", "D", "A"}));
}

TEST_F(TallySortTest, ZonesCompareAsUnsignedNumbers) {
  // Read as signed 16-bit numbers, 0x8000 and 0xFFFF would be negative and come before 0.
  AddZones({0x8000, 1, 0xFFFF, 0});
  tally_.Sort(1, 4);
  EXPECT_EQ(Zones(), (std::vector<std::uint16_t>{0, 1, 0x8000, 0xFFFF}));
}

TEST_F(TallySortTest, SortsOnlyTheGivenRange) {
  AddZones({3, 2, 1, 0});
  // Rows 2 and 3 swap their zones 2 and 1; rows 1 and 4 stay although they are out of order.
  tally_.Sort(2, 3);
  EXPECT_EQ(Zones(), (std::vector<std::uint16_t>{3, 1, 2, 0}));
}

TEST_F(TallySortTest, LargeTablesComeOutAscending) {
  // 7919 leaves 2 when divided by 13, so the zones run 0, 2, 4 to 12, then 1, 3 and on: 13 values,
  // each shared by many rows of a full table.
  for (int i = 0; i < 301; ++i) {
    tally_.Add(
        Message("T" + std::to_string(i), "", {static_cast<std::uint16_t>(i * 7919 % 13), 0, 0, 0}));
  }
  tally_.Sort(1, tally_.Count());
  const std::vector<std::uint16_t> zones = Zones();
  EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end()));
  // The size shows that sorting neither lost nor added a row.
  EXPECT_EQ(zones.size(), 301u);
}

}  // namespace
}  // namespace morvane::driver
