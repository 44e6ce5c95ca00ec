// The tally of refused messages: one row per echo area (per message when the
// area is not known) with the refusal type and sender of its first message and
// the number of messages counted. The scans add to it message by message; it
// is sorted once by zone and then read by the reports.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/node_address.h"
#include "support/text.h"

namespace morvane::driver {

// The message being classified, as the scans read it from its text.
struct CurrentMessage {
  Text<255> curArea;      // from the "AREA:" line; empty when none was found
  Text<255> curType;      // from the "TYPE:" line; empty when none was found
  NodeAddress curOrigin;  // from the "FROM:" line; 0:0/0.0 when none was found
};

// The value of the "FROM:" or "TYPE:" line `line` whose keyword starts at `at`: the text
// from the sixth character after `at` on, past the keyword and its blank; empty when the line
// ends before.
std::string_view KeywordValue(std::string_view line, std::size_t at);

struct TallyRow {
  Text<53> areaTag;  // all four taken from the first message counted in the row
  Text<53> typeText;
  NodeAddress origin;
  // Wider than the 16 bits the report layout was made for, so that a large
  // BadMessage directory never shows a negative count.
  std::uint32_t count = 0;
};

class TallyTable {
 public:
  // A new row is made while fewer than 301 rows exist.
  static constexpr int kMaxRows = 301;

  TallyTable();  // takes the room for every row at once

  // TallyAdd: counts `message` in the first row whose tag equals its area
  // exactly, or in a new row (always for an empty area). When the table is full a message of an
  // area without a row is silently not counted.
  void Add(const CurrentMessage& message);

  // TallySort: sorts rows `first` to `last` (numbered from 1) by the zone of their origin,
  // compared unsigned. Rows of one zone end in whatever order this quicksort
  // leaves them; the reports and netmails list them in that order.
  void Sort(int first, int last);

  int Count() const { return static_cast<int>(rows_.size()); }         // TallyCount
  const TallyRow& Row(int number) const { return rows_[number - 1]; }  // from 1
  std::span<const TallyRow> Rows() const { return rows_; }

 private:
  // The rows by area tag, so that counting a message does not compare it with
  // every row: open addressing, row indices, kNoRow where free.
  static constexpr std::size_t kIndexSize = 1024;  // a power of two, over 3 * kMaxRows
  static constexpr std::int16_t kNoRow = -1;

  void SortRange(int first, int last);
  static std::size_t Hash(std::string_view tag);
  void Index(int row);
  void Reindex();

  std::vector<TallyRow> rows_;
  std::array<std::int16_t, kIndexSize> index_;
};

}  // namespace morvane::driver
