// Run-wide values: the options the command line sets, the counters they feed,
// the paths taken from GEcho's setup, the screen row for status lines, and what
// the netmails of the run share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgarea/kludge_text.h"
#include "msgarea/msg_dir_area_numbering.h"
#include "support/text.h"

namespace morvane::driver {

inline constexpr std::string_view kProgramTitle = "Morvane v1.02";

struct RunOptions {
  bool notify = false;          // NOTIFY, N: the report goes to the sysop as a netmail
  bool disconnect = false;      // DISCONNECT, C: AreaFix disconnect requests
  bool killDuplicates = false;  // DUPLICATE, D (and N-SYSOP, Z)
  bool killSecurity = false;    // SECURITY, S
  bool killUnknown = false;     // UNKNOWN, U
  bool notifySenders = false;   // N-SYSOP, Z
  bool biosOutput = false;      // BIOS, B
};

// Wider than 16 bits, so that a run that deletes more than 32,767 messages
// reports the true number instead of a negative one.
struct RunCounters {
  std::int32_t duplicatesKilled = 0;
  std::int32_t securityKilled = 0;
  std::int32_t unknownKilled = 0;
  std::int32_t notificationsWritten = 0;
  std::int32_t disconnectsWritten = 0;
};

struct RunPaths {
  Text<53> badMsgPath;
  Text<53> netmailPath;
  Text<53> hudsonPath;
  Text<65> logFileName;
};

// Lines for stderr, each beginning "morvane: ", that say what the screen, the log
// and the exit code cannot: which host file failed and why. They wait for the end
// of the run, so that they never break into the live screen; a line is kept once.
class Warnings {
 public:
  void Add(std::string line) {
    if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) {
      lines_.push_back(std::move(line));
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

struct RunState {
  RunOptions options;
  RunCounters counters;
  RunPaths paths;
  Text<255> areaIdText;
  int messageRow = 1;
  Warnings warnings;
  // What the run's netmails share: the numbers of the netmail directory, read once, and
  // MSGID serials that never repeat within the run.
  msgarea::MsgDirNumbering netmailNumbering;
  msgarea::MsgIdSerials msgIdSerials;
};

}  // namespace morvane::driver
