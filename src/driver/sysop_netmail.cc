/*
 * Builds the summary table as a netmail from the program to the sysop, both at the node's first
 * address, and hands it to RecordNetmail, whose result the caller gets back.
 */
#include "driver/sysop_netmail.h"

#include "driver/netmail.h"
#include "driver/report.h"
#include "support/strings.h"

namespace morvane::driver {
std::size_t WriteSysopNetmail(Console& console, const RunOptions& options,
                              const RunCounters& counters, const TallyTable& tally,
                              const config::GEchoSetup& setup, NetmailDirectory& netmails) {
  console.WriteLine("Writing sysop netmail notification.");
  Netmail netmail;
  netmail.kind = OutputKind::kSysopReport;
  netmail.orig = netmail.dest = setup.Address(1);
  netmail.destinationFirst = true;
  // The title's trailing blanks would otherwise end up in the sender's name.
  netmail.fromName = support::TrimTrailing(kProgramTitle, ' ');
  netmail.toName = setup.SysopName();
  netmail.subject = "Bad messages Report";
  // Only the tags and types, remote text, can hold bytes that PrintableText changes.
  netmail.body = SummaryTableLines(options, counters, tally);
  // Line by line, after the table is laid out.
  for (std::string& line : netmail.body) line = PrintableText(line);
  return RecordNetmail(console, netmails, netmail);
}

}  // namespace morvane::driver
