/*
 * Checks how Console::PutAt maps column and row to video cells, at the end of a row, at the end of
 * the page, outside the buffer and for empty text.
 */
#include "driver/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"

namespace morvane::driver {
namespace {

class PutAtTest : public ::testing::Test {
 protected:
  platform::HostDos dos_{platform::DriveMap{}};
  platform::TextScreen screen_;
  // Declared last because it holds references to the two members above.
  Console console_{dos_, screen_};
};

TEST_F(PutAtTest, TextRunsOnIntoTheNextRow) {
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  // The 80 a's fill row 1 and the 20 b's take columns 1 to 20 of row 2.
  console_.PutAt(1, 1, text, 14, 1);
  EXPECT_EQ(screen_.CellAt(80, 1).character, 'a');
  EXPECT_EQ(screen_.CellAt(1, 2).character, 'b');
  EXPECT_EQ(screen_.CellAt(20, 2).character, 'b');
  EXPECT_EQ(screen_.CellAt(21, 2).character, ' ');
  EXPECT_EQ(screen_.CellAt(20, 2).attribute, 0x1E);
  EXPECT_EQ(screen_.CursorColumn(), 1);  // the console cursor stays
  EXPECT_EQ(screen_.CursorRow(), 1);
}

TEST_F(PutAtTest, PastThePageIsNeverShown) {
  console_.PutAt(75, 25, "0123456789", 7, 0);  // the last four cells land past the page
  // The text starts at cell 24 * 80 + 74 = 1994, so '5' lands in 1999, the last cell of the page,
  // and '6' in 2000.
  EXPECT_EQ(screen_.CellAt(80, 25).character, '5');
  EXPECT_EQ(screen_.VideoCell(2000).character, '6');
  console_.PutAt(1, 300, "far beyond video memory", 7, 0);
  console_.PutAt(0, 0, "before the buffer", 7, 0);
  // Neither call may wrap round to the start of the screen.
  EXPECT_EQ(screen_.CellAt(1, 1).character, ' ');
}

TEST_F(PutAtTest, EmptyTextWritesNothing) {
  console_.PutAt(1, 1, "", 12, 0);
  EXPECT_EQ(screen_.CellAt(1, 1).attribute, 0x07);
}

}  // namespace
}  // namespace morvane::driver
