// With N-SYSOP: a netmail to the sysop of every node that sent duplicates,
// listing the areas concerned with their counts.
#pragma once

#include <string>
#include <vector>

#include "config/gecho_setup.h"
#include "driver/console.h"
#include "driver/netmail.h"
#include "driver/run_state.h"
#include "driver/tally.h"
#include "driver/tally_groups.h"

namespace morvane::driver {

// The lines of the notification for `group` between the kludges and the tear line.
std::vector<std::string> DuplicateNoticeBody(const TallyTable& tally, const RowGroup& group);

// One notification per run of "Duplicate" rows from one node (rows without a sender get
// none); each one written is counted in notificationsWritten, shown and logged.
void WriteDuplicateNotifications(Console& console, RunCounters& counters, const TallyTable& tally,
                                 const config::GEchoSetup& setup, NetmailDirectory& netmails);

}  // namespace morvane::driver
