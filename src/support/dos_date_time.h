// The DOS packed date and time: one 32-bit value, the time in the low word and
// the date in the high word, as DOS stamps its directory entries and as *.MSG
// headers store their written and arrived moments; and the seconds since 1970
// that a moment of the clock counts as.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace morvane::support {

// Bits 0-4 seconds / 2, 5-10 minute, 11-15 hour, 16-20 day, 21-24 month, 25-31 year - 1980.
struct DosDateTime {
  std::uint32_t packed = 0;

  // Each field is cut to the bits it owns, so a field out of its range never spills into
  // its neighbours; odd seconds round down to the even second below.
  static DosDateTime Pack(const platform::DosDate& fields);
  platform::DosDate Unpack() const;

  std::uint16_t TimeWord() const { return static_cast<std::uint16_t>(packed); }
  std::uint16_t DateWord() const { return static_cast<std::uint16_t>(packed >> 16); }

  friend bool operator==(DosDateTime, DosDateTime) = default;
};

// Seconds from 1 January 1970 00:00:00 to the moment `at` in the clock's own local time, with no
// time zone applied. Every year divisible by 4 counts as a leap year, as DOS software of the day
// counted (right from 1901 to 2099).
std::uint32_t SecondsSince1970(const platform::DosDate& at);

}  // namespace morvane::support
