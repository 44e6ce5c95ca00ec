#include "msgarea/kludge_text.h"

#include <gtest/gtest.h>

#include "support/dos_date_time.h"

namespace morvane::msgarea {
namespace {

TEST(KludgeTextTest, AddressTexts) {
  struct Case {
    NodeAddress address;
    std::string domain;
    std::string kludge;
    std::string msgId;
  };
  const Case cases[] = {
      {{2, 280, 1, 0}, "", "2:280/1", "2:280/1"},
      {{2, 280, 1, 5}, "", "2:280/1.5", "2:280/1.5"},
      {{2, 280, 1, 0}, "fidonet", "2:280/1", "2:280/1@fidonet"},
      {{0xFFFF, 0, 0, 0}, "", "65535:0/0", "65535:0/0"},
      // 23 characters of address leave room for the "@" alone.
      {{65535, 65535, 65535, 65535},
       "fidonet",
       "65535:65535/65535.65535",
       "65535:65535/65535.65535@"},
      {{2, 280, 1, 0}, "averyveryverylongdomain", "2:280/1", "2:280/1@averyveryverylon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KludgeAddressText(c.address), c.kludge);
    EXPECT_EQ(MsgIdAddressText(c.address, c.domain), c.msgId);
  }
}

TEST(KludgeTextTest, SecondsSince1970CountEveryFourthYearAsALeapYear) {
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

TEST(KludgeTextTest, MsgIdTakesTheClockInHex) {
  EXPECT_EQ(MsgIdKludge({2, 280, 1, 0}, "", MsgIdSerials().Next({1970, 1, 1, 0, 0, 10, 0})),
            "\x01MSGID: 2:280/1 0000000a");
  EXPECT_EQ(MsgIdKludge({2, 280, 1, 3}, "", MsgIdSerials().Next({2000, 3, 1, 0, 0, 0, 0})),
            "\x01MSGID: 2:280/1.3 38bc5d80");
  EXPECT_EQ(HexText8(0), "00000000");
  EXPECT_EQ(HexText8(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(support::DosDateTime::Pack({1993, 12, 21, 14, 5, 33, 0}).packed, 0x1B9570B0u);
}

TEST(KludgeTextTest, EachSerialOfARunIsAboveTheOneBefore) {
  MsgIdSerials serials;
  struct Step {
    platform::DosDate now;
    std::uint32_t serial;
  };
  const Step steps[] = {
      {{1970, 1, 1, 0, 0, 10, 0}, 10},  // the first is the clock's
      {{1970, 1, 1, 0, 0, 10, 0}, 11},  // within the same second
      {{1970, 1, 1, 0, 0, 11, 0}, 12},  // the clock has not passed the last one
      {{1970, 1, 1, 0, 0, 20, 0}, 20},  // it has
      {{1970, 1, 1, 0, 0, 5, 0}, 21},   // set back
  };
  for (const Step& step : steps) EXPECT_EQ(serials.Next(step.now), step.serial) << step.serial;
}

}  // namespace
}  // namespace morvane::msgarea
