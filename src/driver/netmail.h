// The netmails of the run: *.MSG messages from the sysop, written into GEcho's
// netmail directory, all in one frame.
#pragma once

#include <string>
#include <vector>

#include "config/gecho_setup.h"
#include "driver/run_state.h"
#include "support/node_address.h"

namespace morvane::driver {

struct Netmail {
  std::string toName;
  std::string subject;
  NodeAddress orig;  // one of the node's own addresses
  NodeAddress dest;
  std::vector<std::string> body;  // the lines between the kludges and the tear line
};

// Writes `mail` from the setup's sysop into the *.MSG area that state.areaIdText names:
// private and local, stamped with the clock now, the area's address kludges, a PID and a
// MSGID kludge, the body, an empty line and the tear line. True when it was saved; otherwise
// the console and the log get "Unable to write netmail in <directory> (error <N>)".
bool WriteNetmail(const Netmail& mail, const config::GEchoSetup& setup, const RunState& state);

}  // namespace morvane::driver
