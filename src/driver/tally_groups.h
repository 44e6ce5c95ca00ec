// The runs of tally rows that one netmail to a node covers.
#pragma once

#include <functional>
#include <string_view>

#include "driver/tally.h"

namespace morvane::driver {

// Rows `first` to `last` of the tally, numbered from 1.
struct RowGroup {
  int first = 0;
  int last = 0;

  friend bool operator==(const RowGroup&, const RowGroup&) = default;
};

// Walks the tally in table order. A row whose type contains `type` and that `starts`
// accepts begins a group; the group goes on over the rows right after it whose type is
// exactly `type` and whose origin equals the first row's. `write` gets each group in turn,
// and the walk goes on after its last row. Rows of one node that other rows part make
// groups of their own.
void ForEachGroup(const TallyTable& tally, std::string_view type,
                  const std::function<bool(const TallyRow&)>& starts,
                  const std::function<void(const RowGroup&)>& write);

}  // namespace morvane::driver
