#include "support/dos_date_time.h"

namespace morvane::support {

namespace {

// `value` cut to `width` bits and moved to bit `shift`.
std::uint32_t Field(int value, int width, int shift) {
  return (static_cast<std::uint32_t>(value) & ((1u << width) - 1)) << shift;
}

int Bits(std::uint32_t packed, int width, int shift) {
  return static_cast<int>((packed >> shift) & ((1u << width) - 1));
}

}  // namespace

DosDateTime DosDateTime::Pack(const platform::DosDate& fields) {
  return DosDateTime{Field(fields.second / 2, 5, 0) | Field(fields.minute, 6, 5) |
                     Field(fields.hour, 5, 11) | Field(fields.day, 5, 16) |
                     Field(fields.month, 4, 21) | Field(fields.year - 1980, 7, 25)};
}

platform::DosDate DosDateTime::Unpack() const {
  return platform::DosDate{.year = 1980 + Bits(packed, 7, 25),
                           .month = Bits(packed, 4, 21),
                           .day = Bits(packed, 5, 16),
                           .hour = Bits(packed, 5, 11),
                           .minute = Bits(packed, 6, 5),
                           .second = 2 * Bits(packed, 5, 0)};
}

}  // namespace morvane::support
