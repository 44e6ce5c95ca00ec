#include "driver/sysop_netmail.h"

#include "driver/netmail.h"
#include "driver/report.h"
#include "platform/screen/screen.h"
#include "support/strings.h"

namespace morvane::driver {
bool WriteSysopNetmail(const TallyTable& tally, RunState& state, const config::GEchoSetup& setup) {
  platform::TheScreen().WriteLine("Writing sysop netmail notification.");
  Netmail netmail;
  netmail.orig = netmail.dest = setup.Address(1);
  netmail.destinationFirst = true;
  netmail.fromName = support::TrimTrailing(kProgramTitle, ' ');
  netmail.toName = setup.SysopName();
  netmail.subject = "Bad messages Report";
  // Only the tags and types, remote text, can hold bytes that PrintableText changes.
  netmail.body = SummaryTableLines(tally, state);
  for (std::string& line : netmail.body) line = PrintableText(line);
  return WriteNetmail(netmail, state);
}

}  // namespace morvane::driver
