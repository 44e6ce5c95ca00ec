/*
 * Turns the tally's "Unknown" rows into netmails asking nodes to disconnect areas. The node index
 * is loaded first, used to look up each group's node record, and freed once the groups are done. A
 * failed load ends the run before any request is written.
 */
#include "driver/disconnect_requests.h"

#include "config/node_file.h"
#include "driver/netmail.h"
#include "driver/node_netmail.h"
#include "driver/report.h"
#include "driver/run_warnings.h"
#include "support/node_address.h"

namespace morvane::driver {

std::vector<std::string> DisconnectRequestBody(const TallyTable& tally, const RowGroup& group) {
  std::vector<std::string> lines;
  // Both ends of the group are included: rows 4 to 6 give three lines.
  for (int r = group.first; r <= group.last; ++r)
    lines.push_back("-" + PrintableText(tally.Row(r).areaTag));
  return lines;
}

void WriteAreaFixRequests(Console& console, RunCounters& counters, const TallyTable& tally,
                          config::GEchoSetup& setup, NetmailDirectory& netmails) {
  const std::uint16_t count = setup.LoadNodeIndex();
  if (setup.ErrorCode() != 0) {
    if (setup.ErrorCode() == config::kNodeIndexNoMemory) {
      // Warnings must be added before StopOnSetupError, which does not return.
      console.Warn(NoMemoryLine("the index of NODEFILE.GEX", console.dos().FreeMemory(),
                                config::kNodeIndexSize));
    } else if (setup.Failure().openError != 0) {
      console.Warn(NodeFileFailureLine(console.dos(), setup));
    }
    console.StopOnSetupError(setup);
  }
  console.WriteLine("Writing AreaFix Messages for unknown message areas.");
  // Shared by the two callbacks: the first stores the record it finds, and the second takes the
  // AreaFix password from it.
  config::NodeRecord record;
  ForEachGroup(
      tally, "Unknown",
      [&](const TallyRow& row) {
        record = setup.FindNodeRecord(row.origin, count);
        return record.Found();
      },
      [&](const RowGroup& group) {
        const NodeAddress& dest = tally.Row(group.first).origin;
        Netmail mail = NetmailToNode(setup, dest, "AreaFix", std::string(record.AreaFixPassword()),
                                     DisconnectRequestBody(tally, group));
        mail.kind = OutputKind::kAreaFixRequest;
        // A request that could not be written is neither counted nor announced.
        if (!WriteNetmail(console, netmails, mail)) return;
        ++counters.disconnectsWritten;
        console.WriteLine("Writing AreaFix message to node: " + AddressText(dest));
      });
  setup.FreeNodeIndex();
  // A record file that could not be opened ended the search for records.
  if (setup.Failure().openError != 0) console.Warn(NodeFileFailureLine(console.dos(), setup));
}

}  // namespace morvane::driver
