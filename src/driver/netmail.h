// One netmail of the run, written as a new message into GEcho's netmail
// directory in the frame every netmail of the run has: private and local, the
// date and time of writing, the address kludges, a PID and a MSGID kludge, the
// body, an empty line and the tear line.
#pragma once

#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/msg_id_serials.h"
#include "driver/run_state.h"
#include "msgarea/msg_dir_area_numbering.h"
#include "support/node_address.h"

namespace morvane::driver {

struct Netmail {
  NodeAddress orig;
  NodeAddress dest;
  // Which address the message area is given first; it decides the order of the TOPT, FMPT and
  // INTL kludges (the sysop report gives the destination first, the other netmails the origin).
  bool destinationFirst = false;
  std::string fromName;
  std::string toName;
  std::string subject;
  std::vector<std::string> body;  // the lines between the MSGID kludge and the tear line
};

// GEcho's netmail directory, which every netmail of the run goes to, and what its
// netmails share: the numbers of the directory, read once, and MSGID serials that
// never repeat within the run.
struct NetmailDirectory {
  std::string path;  // "C:\GECHO\NETMAIL\", as the setup names it
  msgarea::MsgDirNumbering numbering;
  MsgIdSerials msgIdSerials;
};

// Writes `netmail` into `directory`, numbered from its numbering, with the next of its
// MSGID serials and dated by the console's clock. True when it was saved under its number.
// A netmail that could not be begun or saved leaves one line on the console and in the log,
// "Unable to write netmail in <directory> (error <DOS error>)", and no file under a message
// number; the run goes on.
bool WriteNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail);

}  // namespace morvane::driver
