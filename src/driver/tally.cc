#include "driver/tally.h"

#include <utility>

namespace morvane::driver {

TallyTable::TallyTable() { rows_.reserve(kMaxRows); }

void TallyTable::Add(const CurrentMessage& message) {
  if (!message.curArea.empty()) {
    for (TallyRow& row : rows_) {
      if (row.areaTag.str() == message.curArea.str()) {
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
}

void TallyTable::Sort(int first, int last) {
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
  if (first < j) Sort(first, j);
  if (i < last) Sort(i, last);
}

}  // namespace morvane::driver
