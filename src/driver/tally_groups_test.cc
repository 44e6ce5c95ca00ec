/*
 * Builds a small tally from pairs of type and origin and compares the groups that ForEachGroup
 * gives out with expected row ranges. Both tests go through Groups, which never sorts, so row
 * numbers follow the order of the list.
 */
#include "driver/tally_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::driver {
namespace {

const NodeAddress kA{2, 280, 5, 0};
const NodeAddress kB{2, 280, 6, 0};
// Differs from kA in the point alone, which is enough to end a run.
const NodeAddress kAPoint{2, 280, 5, 1};
const NodeAddress kNone{0, 0, 0, 0};

struct Row {
  std::string type;
  NodeAddress origin;
};

std::vector<RowGroup> Groups(const std::vector<Row>& rows, std::string_view type) {
  TallyTable tally;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row needs a tag of its own: messages with the same tag would be counted in one row and
    // shift the numbers.
    tally.Add({"AREA" + std::to_string(i + 1), rows[i].type, rows[i].origin});
  }
  std::vector<RowGroup> groups;
  // Zone 0 may not start a group here, which is what keeps kNone rows out.
  ForEachGroup(
      tally, type, [](const TallyRow& row) { return row.origin.zone != 0; },
      [&](const RowGroup& group) { groups.push_back(group); });
  return groups;
}

TEST(ForEachGroupTest, RunsOfOneNodeAndType) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<RowGroup> groups;
  };
  // In the last case the kNone row neither joins, as its origin differs from kA, nor starts a
  // group.
  const Case cases[] = {
      {"no row of the type", {{"Security", kA}, {"Unknown", kA}}, {}},
      {"three adjacent rows", {{"Duplicate", kA}, {"Duplicate", kA}, {"Duplicate", kA}}, {{1, 3}}},
      {"parted by another node of the zone",
       {{"Duplicate", kA}, {"Duplicate", kB}, {"Duplicate", kA}},
       {{1, 1}, {2, 2}, {3, 3}}},
      {"a point is another node", {{"Duplicate", kA}, {"Duplicate", kAPoint}}, {{1, 1}, {2, 2}}},
      {"another type ends the run",
       {{"Duplicate", kA}, {"Security", kA}, {"Duplicate", kA}},
       {{1, 1}, {3, 3}}},
      {"a type that only contains the word stands alone after a run",
       {{"Duplicate", kA}, {"Duplicate ring", kA}, {"Duplicate", kB}},
       {{1, 1}, {2, 2}, {3, 3}}},
      {"a type that only contains the word may begin a run",
       {{"Duplicate ring", kA}, {"Duplicate", kA}},
       {{1, 2}}},
      {"a row the start test refuses is passed over",
       {{"Duplicate", kNone}, {"Duplicate", kNone}, {"Duplicate", kA}},
       {{3, 3}}},
      {"rows of no sender may follow a started run",
       {{"Duplicate", kA}, {"Duplicate", kNone}},
       {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Groups(c.rows, "Duplicate"), c.groups);
  }
}

// "Unknown area" is stored as "Unknown" and so joins row 2 by exact match; "unknown" in lower case
// is neither changed nor found.
TEST(ForEachGroupTest, UnknownRows) {
  // The tally stores every type that mentions Unknown as exactly "Unknown".
  EXPECT_EQ(Groups({{"Unknown area", kA}, {"Unknown", kA}, {"Duplicate", kA}, {"unknown", kA}},
                   "Unknown"),
            (std::vector<RowGroup>{{1, 2}}));
}

}  // namespace
}  // namespace morvane::driver
