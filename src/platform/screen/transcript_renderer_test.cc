/*
 * Runs a text screen with the transcript renderer as its observer and compares the text that
 * reaches a string sink. Writing to a row makes it pending; moving to another row, scrolling,
 * clearing or finishing turns it into a line in the renderer's buffer. That buffer reaches the
 * sink on a flush, at the finish or when it runs short of room. The tests therefore check both the
 * text and, in places, the number of writes.
 */
#include "platform/screen/transcript_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/string_sink.h"

namespace morvane::platform {
namespace {

void WriteAt(Screen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
  for (const char c : text) screen.PutCell(index++, Cell{static_cast<std::uint8_t>(c), attribute});
}

// The renderer keeps references to the other three members, so it is declared after them. The
// constructor body attaches it once it is fully built.
class TranscriptTest : public ::testing::Test {
 protected:
  TranscriptTest() { screen_.SetObserver(&renderer_); }

  const GlyphTable glyphs_ = Cp437ToUtf8();
  TextScreen screen_;
  testing::StringSink sink_;
  TranscriptRenderer renderer_{screen_, sink_, glyphs_};
};

TEST_F(TranscriptTest, ARowRewrittenForEveryFileAppearsOnceWithItsLastText) {
  screen_.ClearScreen();
  WriteAt(screen_, 1, 1, "Morvane v1.02 \xFA Badmessage path tracker \xFA", 0x0E);
  WriteAt(screen_, 1, 2, "Copyright line", 0x0B);
  WriteAt(screen_, 1, 3, "Running on Linux, No MultiTasker", 0x0B);
  screen_.GotoXY(1, 6);
  // After the first pass row 5 is already the pending row, so RowWriting returns at once and just
  // the last text is printed.
  for (int file = 1; file <= 1000; ++file) {
    WriteAt(screen_, 1, 5, "Scanning : " + std::to_string(file) + ".MSG       ", 0x03);
  }
  screen_.SetTextColor(3);
  screen_.WriteLine("Writing MORVANE.RPT.");
  // An empty line moves the cursor without writing a glyph. Row 7 never becomes pending, so the
  // transcript has no blank line there.
  screen_.WriteLine("");
  screen_.WriteLine("Done.");
  EXPECT_EQ(sink_.puts, 0);  // nothing written while the run goes on
  renderer_.Finish();
  EXPECT_EQ(sink_.text,
            "Morvane v1.02 · Badmessage path tracker ·\n"
            "Copyright line\n"
            "Running on Linux, No MultiTasker\n"
            "Scanning : 1000.MSG\n"
            "Writing MORVANE.RPT.\n"
            "Done.\n");
  EXPECT_EQ(sink_.text.find('\x1b'), std::string::npos);
  EXPECT_EQ(sink_.puts, 1);
}

TEST_F(TranscriptTest, AConsoleLineWrittenAgainInPlaceAppearsOnce) {
  WriteAt(screen_, 1, 5, "Scanning HUDSON message base forDuplicateMessages.      ", 0x03);
  for (int number = 1; number <= 50; ++number) {
    screen_.GotoXY(1, 6);
    // The line feed puts the cursor on row 7, but row 6 stays pending until a glyph goes
    // elsewhere. Coming back to it thus prints nothing.
    screen_.WriteLine("Scanning message number: " + std::to_string(number));
  }
  // Each number is at least as long as the one before, so no old digits remain behind it.
  for (int count = 0; count <= 100; count += 10) screen_.Write("\r" + std::to_string(count));
  screen_.Write("\r\n");
  screen_.WriteLine("next");
  renderer_.Finish();
  EXPECT_EQ(sink_.text,
            "Scanning HUDSON message base forDuplicateMessages.\n"
            "Scanning message number: 50\n"
            "100\n"
            "next\n");
}

TEST_F(TranscriptTest, ScrolledAndClearedRowsAreEachPrintedOnce) {
  for (int line = 1; line <= 30; ++line) screen_.WriteLine("line " + std::to_string(line));
  screen_.Write("tail");
  screen_.ClearScreen();
  WriteAt(screen_, 1, 1, "Insuffecient memory", 0x07);
  renderer_.Finish();
  std::string expected;
  for (int line = 1; line <= 30; ++line) expected += "line " + std::to_string(line) + "\n";
  EXPECT_EQ(sink_.text, expected + "tail\nInsuffecient memory\n");
}

TEST_F(TranscriptTest, BoxDrawingIsTranslated) {
  // Starting in column 3 shows that leading blanks are kept, while trailing ones are removed.
  WriteAt(screen_, 3, 2, "\xC9\xCD\xCD\xBB \xFA", 0x07);
  renderer_.Finish();
  EXPECT_EQ(sink_.text, "  ╔══╗ ·\n");
}

TEST_F(TranscriptTest, AFullBufferIsWrittenAndNothingIsLost) {
  std::string bar;
  for (int i = 0; i < 70; ++i) bar += "═";
  std::string expected;
  for (int line = 0; line < 2000; ++line) {
    // Each 0xCD byte becomes three bytes of UTF-8, so the run makes about 429,000 bytes. Through a
    // buffer of 65,536 that takes at least seven writes.
    screen_.WriteLine(std::to_string(line) + std::string(70, '\xCD'));
    expected += std::to_string(line) + bar + "\n";
  }
  EXPECT_GT(sink_.puts, 0);  // 2000 rows of 200 bytes do not fit the buffer
  renderer_.Finish();
  EXPECT_EQ(sink_.text, expected);
  EXPECT_LT(sink_.puts, 10);  // in pieces of the buffer's size, not a write per row
}

TEST_F(TranscriptTest, FlushWritesFinishedRowsAndTheSignalPathTheRest) {
  screen_.WriteLine("first");
  renderer_.Flush();
  EXPECT_EQ(sink_.text, "");  // the program may still come back to the row
  screen_.Write("partial");
  renderer_.Flush();
  EXPECT_EQ(sink_.text, "first\n");
  // The row is still pending although its first part was written before the last flush, so "!"
  // joins it and one line comes out.
  screen_.WriteLine("!");
  screen_.Write("x");
  renderer_.Flush();
  EXPECT_EQ(sink_.text, "first\npartial!\n");
  // Called here as a plain function, with no buffer update under way, so it prints the pending row
  // and writes it out.
  renderer_.FinishFromSignal();
  EXPECT_EQ(sink_.text, "first\npartial!\nx\n");
}

// PutText is PutCell per character in fewer calls: the same cells, the same
// transcript, also across rows and past the visible page.
TEST(PutTextTest, SameAsPutCellPerCharacter) {
  const GlyphTable glyphs = Cp437ToUtf8();
  std::string transcripts[2];
  Cell cells[2][3];
  for (int way = 0; way < 2; ++way) {
    TextScreen screen;
    testing::StringSink sink;
    TranscriptRenderer renderer(screen, sink, glyphs);
    screen.SetObserver(&renderer);
    const std::string text = std::string(100, 'a') + std::string(2000, 'b');
    // From index 1910 the text fills 10 cells of row 24 and 80 of row 25; the other 2010
    // characters land past the page.
    const std::size_t start = 23 * Screen::kColumns + 70;  // row 24, column 71
    if (way == 0) {
      WriteAt(screen, 71, 24, text, 0x1E);
      WriteAt(screen, 1, 2, "second", 0x07);
    } else {
      screen.PutText(start, text, 0x1E);
      screen.PutText(Screen::kColumns, "second", 0x07);
    }
    renderer.Finish();
    // The renderer is declared after the screen and so destroyed first; the screen must not keep
    // pointing at it.
    screen.SetObserver(nullptr);
    transcripts[way] = sink.text;
    cells[way][0] = screen.CellAt(80, 25);
    cells[way][1] = screen.VideoCell(start + 2099);
    cells[way][2] = screen.CellAt(6, 2);
  }
  EXPECT_EQ(transcripts[0], transcripts[1]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cells[0][i].character, cells[1][i].character);
    EXPECT_EQ(cells[0][i].attribute, cells[1][i].attribute);
  }
  // Two equal results could both be missing the text, so these checks pin down actual contents.
  EXPECT_EQ(cells[1][1].character, 'b');
  EXPECT_NE(transcripts[1].find("second"), std::string::npos);
}

}  // namespace
}  // namespace morvane::platform
