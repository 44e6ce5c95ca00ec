/*
 * Turns the tally's "Duplicate" rows into netmails to the nodes they came from. Each group of rows
 * gives one body and one netmail, and the counter, the screen and the log follow only once that
 * netmail is written.
 */
#include "driver/duplicate_notices.h"

#include "driver/netmail.h"
#include "driver/node_netmail.h"
#include "driver/report.h"
#include "support/node_address.h"

namespace morvane::driver {

std::vector<std::string> DuplicateNoticeBody(const TallyTable& tally, const RowGroup& group) {
  std::vector<std::string> lines = {
      "We received some duplicates from your system, below you find a summary",
      "of the areas and number of duplicates, please check your setup.\r\n",
      "Msgs  Area",
      std::string(64, '\xCD'),
  };
  // Both ends of the group are included, so a group with first 3 and last 5 gives three lines.
  for (int r = group.first; r <= group.last; ++r) {
    lines.push_back(CountField(tally.Row(r).count) + "  " + PrintableText(tally.Row(r).areaTag));
  }
  return lines;
}

void WriteDuplicateNotifications(Console& console, RunCounters& counters, const TallyTable& tally,
                                 const config::GEchoSetup& setup, NetmailDirectory& netmails) {
  console.WriteLine("Writing duplicate netmail notifications.");
  ForEachGroup(
      tally, "Duplicate", [](const TallyRow& row) { return row.origin.zone != 0; },
      [&](const RowGroup& group) {
        const NodeAddress& dest = tally.Row(group.first).origin;
        Netmail mail = NetmailToNode(setup, dest, "Sysop", "Duplicate messages Report",
                                     DuplicateNoticeBody(tally, group));
        mail.kind = OutputKind::kDuplicateNotice;
        // Returning leaves only this group's callback, with the netmail neither counted nor logged
        // here; ForEachGroup is told nothing of the failure.
        if (!WriteNetmail(console, netmails, mail)) return;
        ++counters.notificationsWritten;
        console.WriteLineAndLog("Writing duplicate report to Node: " + AddressText(dest));
      });
}

}  // namespace morvane::driver
