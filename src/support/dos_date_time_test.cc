#include "support/dos_date_time.h"

#include <gtest/gtest.h>

namespace morvane::support {
namespace {

TEST(DosDateTimeTest, BitLayout) {
  // 2001-03-05 09:07:04: the date word 0010101 0011 00101 (years since 1980, month,
  // day), the time word 01001 000111 00010 (hours, minutes, seconds halved).
  const DosDateTime stamp = DosDateTime::Pack({2001, 3, 5, 9, 7, 4});
  EXPECT_EQ(stamp.DateWord(), 0x2A65);
  EXPECT_EQ(stamp.TimeWord(), 0x48E2);
  EXPECT_EQ(stamp.packed, 0x2A6548E2u);
  EXPECT_EQ(DosDateTime::Pack({1993, 12, 21, 14, 5, 33, 0}).packed, 0x1B9570B0u);
}

TEST(DosDateTimeTest, UnpacksWhatWasPacked) {
  const platform::DosDate moments[] = {
      {1980, 1, 1, 0, 0, 0},
      {2001, 3, 5, 9, 7, 4},
      {2107, 12, 31, 23, 59, 58},
      {1999, 2, 28, 12, 30, 0},
  };
  for (const platform::DosDate& moment : moments) {
    EXPECT_EQ(DosDateTime::Pack(moment).Unpack(), moment) << moment.year;
  }
}

TEST(DosDateTimeTest, OddSecondsRoundDown) {
  EXPECT_EQ(DosDateTime::Pack({2001, 3, 5, 9, 7, 59}).Unpack().second, 58);
}

TEST(DosDateTimeTest, FieldOutOfRangeStaysInItsBits) {
  // Minute 64 would otherwise carry into the hour.
  const platform::DosDate unpacked = DosDateTime::Pack({2001, 3, 5, 9, 64, 0}).Unpack();
  EXPECT_EQ(unpacked.hour, 9);
  EXPECT_EQ(unpacked.minute, 0);
  EXPECT_EQ(unpacked.year, 2001);
}

TEST(DosDateTimeTest, SecondsSince1970CountEveryFourthYearAsALeapYear) {
  struct Case {
    platform::DosDate at;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 10, 0}, 10},
      {{1970, 1, 2, 1, 2, 3, 0}, 86400 + 3723},
      {{2000, 3, 1, 0, 0, 0, 0}, 951868800},
      {{1993, 12, 21, 14, 5, 33, 0}, 756482733},
      {{2024, 2, 29, 23, 59, 59, 0}, 1709251199},
      // 2100 is no leap year by the calendar; this count takes it for one.
      {{2101, 1, 1, 0, 0, 0, 0}, 4133980800u + 86400},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsSince1970(c.at), c.seconds) << c.at.year;
}

}  // namespace
}  // namespace morvane::support
