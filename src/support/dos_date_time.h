// The DOS packed date and time: one 32-bit value, the time in the low word and
// the date in the high word, as DOS stamps its directory entries and as *.MSG
// headers store their written and arrived moments.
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

}  // namespace morvane::support
