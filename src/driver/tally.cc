#include "driver/tally.h"

#include <utility>

namespace morvane::driver {

std::string_view KeywordValue(std::string_view line, std::size_t at) {
  constexpr std::size_t kKeywordAndBlank = 6;
  return at + kKeywordAndBlank <= line.size() ? line.substr(at + kKeywordAndBlank)
                                              : std::string_view{};
}

TallyTable::TallyTable() {
  rows_.reserve(kMaxRows);
  index_.fill(kNoRow);
}

std::size_t TallyTable::Hash(std::string_view tag) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : tag) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return hash & (kIndexSize - 1);
}

void TallyTable::Index(int row) {
  const std::string_view tag = rows_[row].areaTag;
  if (tag.empty()) return;
  std::size_t slot = Hash(tag);
  while (index_[slot] != kNoRow) slot = (slot + 1) & (kIndexSize - 1);
  index_[slot] = static_cast<std::int16_t>(row);
}

void TallyTable::Reindex() {
  index_.fill(kNoRow);
  for (int row = 0; row < Count(); ++row) Index(row);
}

void TallyTable::Add(const CurrentMessage& message) {
  // A tag longer than a row holds matches no row: every row keeps at most 53.
  const std::string_view area = message.curArea;
  if (!area.empty() && area.size() <= TallyRow{}.areaTag.kCapacity) {
    // Of rows with the same tag (cut from longer ones) the first is met first:
    // rows are indexed in their order, and nothing leaves the index.
    for (std::size_t slot = Hash(area); index_[slot] != kNoRow;
         slot = (slot + 1) & (kIndexSize - 1)) {
      TallyRow& row = rows_[static_cast<std::size_t>(index_[slot])];
      if (row.areaTag == area) {
        ++row.count;
        return;
      }
    }
  }
  if (Count() >= kMaxRows) return;
  TallyRow& row = rows_.emplace_back();
  row.areaTag = message.curArea;
  if (message.curType.str().find("Unknown") != std::string::npos) {
    row.typeText = "Unknown";
  } else {
    row.typeText = message.curType;
  }
  row.origin = message.curOrigin;
  row.count = 1;
  Index(Count() - 1);
}

void TallyTable::Sort(int first, int last) {
  SortRange(first, last);
  Reindex();
}

void TallyTable::SortRange(int first, int last) {
  if (first >= last) return;
  auto zone = [this](int number) { return Row(number).origin.zone; };
  // Only the zone is compared, so the pivot row is represented by its zone.
  const std::uint16_t pivot = zone((first + last) / 2);
  int i = first;
  int j = last;
  do {
    while (zone(i) < pivot) ++i;
    while (zone(j) > pivot) --j;
    if (i <= j) {
      std::swap(rows_[i - 1], rows_[j - 1]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (first < j) SortRange(first, j);
  if (i < last) SortRange(i, last);
}

}  // namespace morvane::driver
