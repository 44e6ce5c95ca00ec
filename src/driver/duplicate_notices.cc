#include "driver/duplicate_notices.h"

#include "driver/log.h"
#include "driver/netmail.h"
#include "driver/node_netmail.h"
#include "driver/report.h"
#include "platform/screen/screen.h"
#include "support/node_address.h"

namespace morvane::driver {

std::vector<std::string> DuplicateNoticeBody(const TallyTable& tally, const RowGroup& group) {
  std::vector<std::string> lines = {
      "We received some duplicates from your system, below you find a summary",
      "of the areas and number of duplicates, please check your setup.\r\n",
      "Msgs  Area",
      std::string(64, '\xCD'),
  };
  for (int r = group.first; r <= group.last; ++r) {
    lines.push_back(CountField(tally.Row(r).count) + "  " + PrintableText(tally.Row(r).areaTag));
  }
  return lines;
}

void WriteDuplicateNotifications(const TallyTable& tally, const config::GEchoSetup& setup,
                                 RunState& state) {
  platform::Screen& screen = platform::TheScreen();
  screen.WriteLine("Writing duplicate netmail notifications.");
  ForEachGroup(
      tally, "Duplicate", [](const TallyRow& row) { return row.origin.zone != 0; },
      [&](const RowGroup& group) {
        const NodeAddress& dest = tally.Row(group.first).origin;
        const Netmail mail = NetmailToNode(setup, dest, "Sysop", "Duplicate messages Report",
                                           DuplicateNoticeBody(tally, group));
        if (!WriteNetmail(mail, state)) return;
        ++state.counters.notificationsWritten;
        const std::string line = "Writing duplicate report to Node: " + AddressText(dest);
        screen.WriteLine(line);
        LogLine(state.paths.logFileName, line);
      });
}

}  // namespace morvane::driver
