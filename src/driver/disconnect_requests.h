// With DISCONNECT: a request to the AreaFix of every node that sends echomail
// for areas this system does not carry, to disconnect those areas.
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

// The lines of the request for `group` between the kludges and the tear line: "-" and
// the area tag, one per row.
std::vector<std::string> DisconnectRequestBody(const TallyTable& tally, const RowGroup& group);

// One request to "AreaFix", with the node's AreaFix password as subject, per run of
// "Unknown" rows from one node that has a record in GEcho's node file; each one written is
// counted in disconnectsWritten and shown. The password goes into the subject and nowhere
// else. When the node index cannot be loaded nothing is written and the run stops on the
// setup's error.
void WriteAreaFixRequests(Console& console, RunCounters& counters, const TallyTable& tally,
                          config::GEchoSetup& setup, NetmailDirectory& netmails);

}  // namespace morvane::driver
