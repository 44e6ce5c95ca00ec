// The MSGID kludge: its address text, and its serial made from the moments the
// caller reads off its clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "support/node_address.h"

namespace morvane::msgarea {

// The address as KludgeAddressText gives it and "@domain" when the domain is not empty; cut to
// 24 characters after the address, after the point and after the domain.
std::string MsgIdAddressText(const NodeAddress& address, std::string_view domain);

// 0x01 "MSGID: ", MsgIdAddressText, a blank and `serial` as HexText8.
std::string MsgIdKludge(const NodeAddress& address, std::string_view domain, std::uint32_t serial);

// The MSGID serials of the messages of one run: the clock's seconds since 1970, or one more
// than the serial before when the clock has not passed it, so that messages made within one
// second still differ (a receiving node's duplicate check would drop all but one).
class MsgIdSerials {
 public:
  // The serial of a message made at `now`.
  std::uint32_t Next(const platform::DosDate& now);

 private:
  std::uint32_t last_ = 0;
  bool any_ = false;
};

// The value as eight lower-case hexadecimal digits.
std::string HexText8(std::uint32_t value);

// Seconds from 1 January 1970 00:00:00 to the moment `at` in the clock's own local time, with no
// time zone applied. Every year divisible by 4 counts as a leap year, as DOS software of the day
// counted (right from 1901 to 2099).
std::uint32_t SecondsSince1970(const platform::DosDate& at);

}  // namespace morvane::msgarea
