/*
 * Checks the text screen at two levels: cells put straight into video memory by index, and console
 * text that moves a cursor, wraps, scrolls and takes colours. A test builds its own screen, writes
 * to it and reads back characters, attributes or the cursor. Where notices matter, a recording
 * observer is attached before the writes and its event list is examined afterwards. Row
 * comparisons cover characters alone, so attributes are checked separately.
 */
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/screen_rows.h"

namespace morvane::platform {
namespace {

using testing::RowChars;

// Fills the text with blanks to a full row of 80, so a comparison with it also proves that the
// rest of the row is blank. Longer text would be cut to 80.
std::string Padded(std::string text) {
  text.resize(Screen::kColumns, ' ');
  return text;
}

// The cell writer of the run: row and column from 1, no clipping.
void WriteAt(Screen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
  for (const char c : text) screen.PutCell(index++, Cell{static_cast<std::uint8_t>(c), attribute});
}

TEST(VideoMemory, TextRunsOnIntoTheNextRow) {
  TextScreen screen;
  WriteAt(screen, 1, 1, std::string(100, 'x'), 0x0E);
  EXPECT_EQ(RowChars(screen, 1), std::string(80, 'x'));
  // Indexes 0 to 79 are row 1; the remaining 20 characters take indexes 80 to 99, which are
  // columns 1 to 20 of row 2.
  EXPECT_EQ(RowChars(screen, 2), Padded(std::string(20, 'x')));
  EXPECT_EQ(screen.CellAt(20, 2).attribute, 0x0E);
  EXPECT_EQ(screen.CursorColumn(), 1);  // cells do not move the console cursor
  EXPECT_EQ(screen.CursorRow(), 1);
}

// Keeps the change notices as text in the order they arrive. Flush and the two finishing calls
// leave no entry, so the list tells of page changes alone.
struct Recorder final : PageObserver {
  void RowWriting(int row) override { events.push_back("row " + std::to_string(row)); }
  void PageScrolling() override { events.push_back("scroll"); }
  void PageClearing() override { events.push_back("clear"); }
  void PageChanged() override { events.push_back("changed"); }
  void Flush() override {}
  void Finish() override {}
  void FinishFromSignal() noexcept override {}
  std::vector<std::string> events;
};

TEST(VideoMemory, CellsPastThePageAreKeptButNotShown) {
  TextScreen screen;
  Recorder recorder;
  screen.SetObserver(&recorder);
  // The page has 80 * 25 = 2000 cells, so index 2000 is the first one beyond it.
  screen.PutCell(2000, Cell{'a', 0x1F});
  screen.PutCell(Screen::kVideoCells - 1, Cell{'b', 0x07});
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(screen.VideoCell(2000).character, 'a');
  EXPECT_EQ(screen.VideoCell(Screen::kVideoCells - 1).character, 'b');
  EXPECT_EQ(RowChars(screen, 25), Padded(""));
}

TEST(VideoMemory, CellsPastTheBufferAreDropped) {
  TextScreen screen;
  Recorder recorder;
  screen.SetObserver(&recorder);
  // The indexes run from the first one past the end up to the largest size_t. PutCell compares the
  // index before using it, so none can wrap round into the buffer.
  for (std::size_t index : {Screen::kVideoCells, Screen::kVideoCells + 1, std::size_t{1} << 40,
                            std::numeric_limits<std::size_t>::max()}) {
    screen.PutCell(index, Cell{'z', 0x4F});
  }
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(screen.CellAt(0, 1).character, ' ');  // outside the page reads as a blank
  // Without the column check this would read index 24 * 80 + 80 = 2000, a real cell just off the
  // page.
  EXPECT_EQ(screen.CellAt(81, 25).character, ' ');
}

TEST(Console, WrapsAtColumn80) {
  TextScreen screen;
  // Columns 75 to 80 have room for six glyphs, so four are left for row 4 and the cursor ends at
  // column 5.
  screen.GotoXY(75, 3);
  screen.Write("0123456789");
  EXPECT_EQ(RowChars(screen, 3), Padded(std::string(74, ' ') + "012345"));
  EXPECT_EQ(RowChars(screen, 4), Padded("6789"));
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 4);

  screen.GotoXY(1, 10);
  screen.Write(std::string(80, 'w'));  // a full row leaves the cursor on the next
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 11);
}

TEST(Console, ScrollsAtRow25WithBlanksInTheCurrentColour) {
  TextScreen screen;
  for (int row = 1; row <= Screen::kRows; ++row) {
    screen.GotoXY(1, row);
    screen.Write("row " + std::to_string(row));
  }
  screen.SetTextColor(2);
  screen.SetTextBackground(1);
  screen.GotoXY(1, 25);
  screen.WriteLine("last row");
  EXPECT_EQ(RowChars(screen, 1), Padded("row 2"));
  EXPECT_EQ(RowChars(screen, 24), Padded("last row"));
  EXPECT_EQ(RowChars(screen, 25), Padded(""));
  // The row that scrolls in takes the attribute current at that moment: background 1 shifted left
  // by four, with foreground 2, gives 0x12.
  EXPECT_EQ(screen.CellAt(80, 25).attribute, 0x12);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 25);

  screen.GotoXY(79, 25);  // wrapping on the last row scrolls too
  // "ab" fills columns 79 and 80. The wrap scrolls it up to row 24 at once, before "c" is written
  // in row 25.
  screen.Write("abc");
  EXPECT_EQ(RowChars(screen, 24), Padded(std::string(78, ' ') + "ab"));
  EXPECT_EQ(RowChars(screen, 25), Padded("c"));
}

TEST(Console, CarriageReturnAndLineFeed) {
  TextScreen screen;
  screen.Write("abc\rX");
  EXPECT_EQ(RowChars(screen, 1), Padded("Xbc"));
  screen.Write("\ncd");  // LF keeps the column
  EXPECT_EQ(RowChars(screen, 2), Padded(" cd"));
  screen.WriteLine("!");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 3);
  // The explicit length keeps the zero byte, which would otherwise end the view.
  screen.Write(std::string_view("\x1b\x07\x00", 3));  // other bytes are glyphs
  EXPECT_EQ(screen.CellAt(1, 3).character, 0x1B);
  EXPECT_EQ(screen.CellAt(3, 3).character, 0x00);
  EXPECT_EQ(screen.CursorColumn(), 4);
}

TEST(Console, ColourRules) {
  struct Case {
    const char* what;
    int background;  // -1: not set
    int colour;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"foreground only", -1, 14, 0x0E},
      {"background kept", 1, 11, 0x1B},
      {"above 15 blinks with the low four bits", 1, 0x1C, 0x9C},
      {"128 is black blinking", 0, 128, 0x80},
      {"up to 15 ends blinking", 4, 7, 0x47},
      {"background takes three bits", 9, 3, 0x13},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    // 31 gives 0x8F here: the low four bits are 0x0F, and a value above 15 sets bit 7.
    screen.SetTextColor(0x1F);  // start blinking white, to see what each call keeps
    if (c.background >= 0) screen.SetTextBackground(c.background);
    screen.SetTextColor(c.colour);
    EXPECT_EQ(screen.TextAttribute(), c.attribute) << c.what;
  }
  TextScreen screen;
  // 20 is colour 4 with blink, 0x84; background 2 then adds 0x20, giving 0xA4.
  screen.SetTextColor(20);
  screen.SetTextBackground(2);  // the background leaves blink and foreground alone
  EXPECT_EQ(screen.TextAttribute(), 0xA4);
  screen.Write("q");
  EXPECT_EQ(screen.CellAt(1, 1).attribute, 0xA4);
}

TEST(Console, ClearScreenAndGotoXY) {
  TextScreen screen;
  screen.Write("some text");
  screen.SetTextColor(3);
  screen.SetTextBackground(1);
  screen.GotoXY(10, 12);
  screen.ClearScreen();
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(RowChars(screen, row), Padded(""));
  // Clearing fills the page with the current attribute, not the default 0x07.
  EXPECT_EQ(screen.CellAt(80, 25).attribute, 0x13);

  screen.GotoXY(5, 7);
  // Each pair breaks one limit, and GotoXY then changes neither coordinate, not even the valid
  // one.
  for (auto [column, row] : {std::pair{0, 7}, {81, 7}, {5, 0}, {5, 26}}) {
    screen.GotoXY(column, row);  // outside the screen: the cursor stays
  }
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 7);
}

TEST(Console, TellsTheObserverBeforeAndAfterChanges) {
  TextScreen screen;
  Recorder recorder;
  screen.SetObserver(&recorder);
  screen.GotoXY(79, 24);
  screen.Write("abc");  // two cells of row 24, then wrapped: one of row 25
  screen.GotoXY(79, 25);
  // "b" in column 80 wraps at once, so "scroll" comes between "row 25" and the one "changed" that
  // ends the Write.
  screen.Write("ab");  // the page moves up once the last cell is written
  screen.ClearScreen();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"row 24", "row 25", "changed", "row 25",
                                                       "scroll", "changed", "clear", "changed"}));
}

TEST(Console, CursorAndBiosSwitchesAreKept) {
  TextScreen screen;
  screen.HideCursor();
  EXPECT_FALSE(screen.CursorVisible());
  screen.ShowCursor();
  EXPECT_TRUE(screen.CursorVisible());
  screen.SetBiosOutput(true);
  EXPECT_TRUE(screen.BiosOutput());
}

}  // namespace
}  // namespace morvane::platform
