/*
 * Checks the date and time text conversions with tables of inputs and expected results: reading
 * header texts, writing their two parts and packing the stamp. Each table is walked by one loop
 * whose failure messages carry the input, so the failing row can be told.
 */
#include "msgarea/msg_date_text.h"

#include <gtest/gtest.h>

namespace morvane::msgarea {
namespace {

TEST(MsgDateTextTest, ReadsTheFourFormsAndNothingElse) {
  struct Case {
    // A std::string with an explicit length can hold a NUL inside; the row with "trailing" needs
    // this to show that reading stops there.
    std::string text;
    std::string date;  // empty: not recognised
    std::string time;
  };
  const Case cases[] = {
      {"21 Dec 93  14:05:33", "12-21-93", "14:05"},
      {"21 Dec 93 14:05", "12-21-93", "14:05"},
      {"21 dec 93  14:05:33", "12-21-93", "14:05"},
      {"21 DEC 93 14:05:33", "12-21-93", "14:05"},
      {"Tue 21 Dec 93 14:05", "12-21-93", "14:05"},
      {"21-12-1993 14:05", "12-21-93", "14:05"},
      {"21-12/1993 14:05", "12/21-93", "14:05"},  // separators as they stand
      {"21/12-1993 14:05", "", ""},
      {" 1 Jan 80  09:05:00", "01-01-80", "09:05"},
      {"21 Xyz 93  14:05:33", "00-21-93", "14:05"},
      {"21 Dec 93  14:05", "12-21-93", "14:05"},  // seconds need not be there
      {std::string("21 Dec 93  14:05:33\0trailing", 28), "12-21-93", "14:05"},
      {"", "", ""},
      {"garbage", "", ""},
      {"21 Dec 93", "", ""},      // no time
      {"21 Dec 93  14", "", ""},  // cut inside the time
      {"1993-12-21 14:05", "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<MessageDateTime> read = ReadDateTimeText(c.text);
    if (c.date.empty()) {
      EXPECT_FALSE(read.has_value()) << c.text;
    } else {
      // ASSERT leaves the test at once, so the optional is not dereferenced when it is empty.
      ASSERT_TRUE(read.has_value()) << c.text;
      EXPECT_EQ(read->date, c.date) << c.text;
      EXPECT_EQ(read->time, c.time) << c.text;
    }
  }
}

// The two parts are joined as they lie in the header, which also checks that the date part ends
// with the blanks the time needs before it. Month 00 covers the number below the valid range, 13
// the one above.
TEST(MsgDateTextTest, WrittenParts) {
  EXPECT_EQ(WrittenDatePart("12-21-93") + WrittenTimePart("14:05:33"), "21 Dec 93  14:05:33");
  EXPECT_EQ(WrittenDatePart("00-01-93") + WrittenTimePart("14:05"), "01 ??? 93  14:05:00");
  EXPECT_EQ(MonthName(1), "Jan");
  EXPECT_EQ(MonthName(12), "Dec");
  EXPECT_EQ(MonthName(13), "???");
}

// The rows for 79 and 80 stand on either side of the century rule: 2079 and 1980.
TEST(MsgDateTextTest, WrittenStampCenturyTurnsAtEighty) {
  struct Case {
    const char* date;
    const char* time;
    platform::DosDate stamp;
  };
  const Case cases[] = {
      {"12-21-93", "14:05", {1993, 12, 21, 14, 5, 0, 0}},
      {"01-02-79", "00:00", {2079, 1, 2, 0, 0, 0, 0}},
      {"01-02-80", "23:59", {1980, 1, 2, 23, 59, 0, 0}},
      {"xx-02-80", "aa:59", {1980, 0, 2, 0, 59, 0, 0}},  // a part that is no number counts as 0
  };
  for (const Case& c : cases) {
    // The stamp is compared after unpacking, so the expectations are plain fields and not packed
    // bits. The seventh value of each expected stamp is not compared.
    const platform::DosDate got = WrittenStamp(c.date, c.time).Unpack();
    EXPECT_EQ(got.year, c.stamp.year) << c.date;
    EXPECT_EQ(got.month, c.stamp.month) << c.date;
    EXPECT_EQ(got.day, c.stamp.day) << c.date;
    EXPECT_EQ(got.hour, c.stamp.hour) << c.time;
    EXPECT_EQ(got.minute, c.stamp.minute) << c.time;
    EXPECT_EQ(got.second, 0);
  }
}

}  // namespace
}  // namespace morvane::msgarea
