// The MSGID serials of the netmails of one run.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace morvane::driver {

// The clock's seconds since 1970 at the moment a message is made, or one more than the serial
// before when the clock has not passed it, so that messages made within one second still differ
// (a receiving node's duplicate check would drop all but one).
class MsgIdSerials {
 public:
  // The serial of a message made at `now`.
  std::uint32_t Next(const platform::DosDate& now);

 private:
  std::uint32_t last_ = 0;
  bool any_ = false;
};

}  // namespace morvane::driver
