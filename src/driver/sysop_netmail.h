// With NOTIFY the report goes to the sysop as a netmail instead of MORVANE.RPT:
// the summary table, from the program to the sysop at the node's first address.
#pragma once

#include "config/gecho_setup.h"
#include "driver/console.h"
#include "driver/netmail.h"
#include "driver/run_state.h"
#include "driver/tally.h"

namespace morvane::driver {

// Its entry in the console's ledger of outputs, whose stderr line is not yet given: a netmail
// that could not be saved may still reach MORVANE.RPT.
[[nodiscard]] std::size_t WriteSysopNetmail(Console& console, const RunOptions& options,
                                            const RunCounters& counters, const TallyTable& tally,
                                            const config::GEchoSetup& setup,
                                            NetmailDirectory& netmails);

}  // namespace morvane::driver
