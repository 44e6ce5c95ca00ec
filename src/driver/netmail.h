// One netmail of the run, written as a new message into GEcho's netmail
// directory in the frame every netmail of the run has: private and local, the
// date and time of writing, the address kludges, a PID and a MSGID kludge, the
// body, an empty line and the tear line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/msg_id_serials.h"
#include "driver/run_outputs.h"
#include "driver/run_state.h"
#include "msgarea/msg_dir_area_numbering.h"
#include "support/node_address.h"

namespace morvane::driver {

struct Netmail {
  OutputKind kind = OutputKind::kDuplicateNotice;  // what the run's ledger calls it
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

// When a netmail was written and the MSGID kludge line it got (without its line end).
struct NetmailStamp {
  platform::DosDate written;
  std::string msgId;
};

// A netmail the run saved, as it was written, so that it can be written again the same.
struct SavedNetmail {
  Netmail netmail;
  NetmailStamp stamp;
  std::size_t output = 0;  // its entry in the run's ledger of outputs
};

// GEcho's netmail directory, which every netmail of the run goes to, and what its
// netmails share: the numbers of the directory, read once, MSGID serials that
// never repeat within the run, and the netmails saved so far.
struct NetmailDirectory {
  std::string path;  // "C:\GECHO\NETMAIL\", as the setup names it
  msgarea::MsgDirNumbering numbering;
  MsgIdSerials msgIdSerials;
  std::vector<SavedNetmail> saved;
};

// Writes `netmail` into `directory`, numbered from its numbering, with the next of its
// MSGID serials and dated by the console's clock, and adds it to the console's ledger of
// outputs (without its stderr line, which Console::TellOutput gives); answers its index there.
// A netmail that could not be begun or saved leaves one line on the console and in the log,
// "Unable to write netmail in <directory> (error <DOS error>)", and no file under a message
// number; the run goes on.
std::size_t RecordNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail);

// Saves `netmail` into `directory` as RecordNetmail describes, with `stamp` when it has one,
// else with the clock and the next MSGID serial once the message could be begun (then put into
// `stamp`); answers its output, not yet in the ledger.
RunOutput SaveNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail,
                      std::optional<NetmailStamp>& stamp);

// Reads back every netmail saved into `directory` this run. Another program that writes netmails
// without asking for a file of its own may have taken the number of one in the moment after it
// was named and written its own message over it: such a netmail, whose file no longer holds its
// MSGID line, is saved again, the same, under the next free number (the other program's message
// stays as it is), and stderr says so. A file that is gone, or whose attributes alone changed, was
// taken by the mailer and is left as it is. A run that met such a program (a number it tried was
// taken, or a netmail had to be saved again) then pauses through the Dos services and reads back
// again, until a pass after a pause finds nothing overwritten and no message under the next
// number, for about two seconds at most; one that met nobody does not pause.
void RewriteOverwrittenNetmails(Console& console, NetmailDirectory& directory);

// RecordNetmail with the output's stderr line when it is lost. True when it was saved.
bool WriteNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail);

}  // namespace morvane::driver
