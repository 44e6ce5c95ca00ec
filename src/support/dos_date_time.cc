/*
 * Packs a calendar moment into the 32-bit DOS stamp, takes a stamp apart again, and counts the
 * seconds from 1970 to a moment. Pack and Unpack repeat the same widths and shifts, so a change in
 * one must be mirrored in the other.
 */
#include "support/dos_date_time.h"

#include <array>

namespace morvane::support {

namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;

// `value` cut to `width` bits and moved to bit `shift`.
std::uint32_t Field(int value, int width, int shift) {
  // A negative value wraps in the unsigned cast: 1979 arrives as -1, is kept as 127 and unpacks as
  // 2107.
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

std::uint32_t SecondsSince1970(const platform::DosDate& at) {
  std::array<std::uint32_t, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint32_t total = 0;
  for (int year = 1970; year < at.year; ++year)
    total += (year % 4 == 0 ? 366 : 365) * kSecondsPerDay;
  monthDays[1] = at.year % 4 == 0 ? 29 : 28;
  // The stop at 12 keeps the index inside the table: month 15 adds twelve whole months.
  for (int month = 1; month < at.month && month <= 12; ++month) {
    total += monthDays[month - 1] * kSecondsPerDay;
  }
  // Day 0, as a zero stamp unpacks to, wraps modulo 2^32 and so takes one day off.
  return total + static_cast<std::uint32_t>(at.day - 1) * kSecondsPerDay +
         static_cast<std::uint32_t>(at.hour * 3600 + at.minute * 60 + at.second);
}

}  // namespace morvane::support
