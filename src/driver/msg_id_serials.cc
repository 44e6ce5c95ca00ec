#include "driver/msg_id_serials.h"

#include "support/dos_date_time.h"

namespace morvane::driver {

std::uint32_t MsgIdSerials::Next(const platform::DosDate& at) {
  const std::uint32_t now = support::SecondsSince1970(at);
  // Unsigned: after the last serial of the 32 bits the clock's comes again.
  last_ = any_ && last_ + 1 > now ? last_ + 1 : now;
  any_ = true;
  return last_;
}

}  // namespace morvane::driver
