/*
 * Cuts the tally into groups in one forward walk that resumes behind each finished group, so no
 * row is given out twice.
 */
#include "driver/tally_groups.h"

namespace morvane::driver {

void ForEachGroup(const TallyTable& tally, std::string_view type,
                  const std::function<bool(const TallyRow&)>& starts,
                  const std::function<void(const RowGroup&)>& write) {
  for (int r = 1; r <= tally.Count(); ++r) {
    const TallyRow& first = tally.Row(r);
    if (std::string_view(first.typeText).find(type) == std::string_view::npos || !starts(first)) {
      continue;
    }
    RowGroup group{r, r};
    // The count is tested first because Row does not check its number.
    while (group.last < tally.Count() && tally.Row(group.last + 1).typeText == type &&
           tally.Row(group.last + 1).origin == first.origin) {
      ++group.last;
    }
    write(group);
    // The loop's ++r then moves to the row behind the group.
    r = group.last;
  }
}

}  // namespace morvane::driver
