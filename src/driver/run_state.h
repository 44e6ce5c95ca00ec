// Run-wide values: the options the command line sets, the counters they feed
// and the directories taken from GEcho's setup.
#pragma once

#include <cstdint>
#include <string_view>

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

// The directories the steps work in, as the setup names them. The log file goes
// to the Console.
struct RunPaths {
  Text<53> badMsgPath;
  Text<53> netmailPath;
  Text<53> hudsonPath;
};

}  // namespace morvane::driver
