#include "platform/screen/terminal_renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "platform/testing/string_sink.h"

namespace morvane::platform {
namespace {

// Column and row count from 1, the cell index from 0: column 78 of row 3 is index 2 * 80 + 77 =
// 237. Text past column 80 runs on into the next row.
void WriteAt(Screen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
  for (const char c : text) screen.PutCell(index++, Cell{static_cast<std::uint8_t>(c), attribute});
}

// Cursor placements end in H and the cursor and autowrap switches contain a question mark, so only
// colour and attribute sequences match.
bool HasSgr(const std::string& text) {
  return std::regex_search(text, std::regex("\x1b\\[[0-9;]*m"));
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class TerminalTest : public ::testing::Test {
 protected:
  // Renders with or without colour; frames come from Flush only, never from the clock.
  TerminalRenderer& Start(bool colour,
                          std::chrono::nanoseconds frameInterval = std::chrono::hours(24 * 365),
                          TerminalSize terminal = {}) {
    // This destroys any earlier renderer, so a test that starts a second one must first detach the
    // observer, or the screen would keep a pointer to the old one.
    renderer_.emplace(screen_, sink_, glyphs_, colour, frameInterval, terminal);
    renderer_->Start();
    screen_.SetObserver(&*renderer_);
    return *renderer_;
  }
  // What the terminal received since the last call.
  std::string Take() {
    std::string text;
    text.swap(sink_.text);
    // The write count restarts with the text, so both cover the same span.
    sink_.puts = 0;
    return text;
  }

  const GlyphTable glyphs_ = Cp437ToUtf8();
  TextScreen screen_;
  testing::StringSink sink_;
  // Declared last and so destroyed first, because it holds references to the glyphs, screen and
  // sink above.
  std::optional<TerminalRenderer> renderer_;
};

// A stop leaves the terminal to the shell as Finish would; a continue draws the whole page
// again on a cleared terminal, and the frames after it send only what changed.
TEST_F(TerminalTest, AStopGivesTheTerminalBackAndAContinueRedrawsThePage) {
  TerminalRenderer& renderer = Start(true);
  WriteAt(screen_, 1, 1, "Morvane", 0x0E);
  screen_.GotoXY(1, 3);
  screen_.Flush();
  Take();
  renderer.StopFromSignal();
  EXPECT_EQ(Take(), "\x1b[3;1H\x1b[0m\x1b[?7h\x1b[?25h");
  renderer.ContinueFromSignal();
  const std::string again = Take();
  EXPECT_EQ(again.rfind("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J", 0), 0u) << again;
  EXPECT_NE(again.find("Morvane"), std::string::npos) << again;
  EXPECT_NE(again.find("\x1b[25;1H"), std::string::npos) << "the whole page: " << again;
  WriteAt(screen_, 1, 2, "x", 0x07);
  screen_.Flush();
  EXPECT_EQ(Take(), "\x1b[2;1Hx");
  renderer.Finish();
  Take();
  renderer.StopFromSignal();
  renderer.ContinueFromSignal();
  EXPECT_EQ(Take(), "") << "a finished screen is the shell's";
}

TEST_F(TerminalTest, StartHidesTheCursorClearsAndDrawsThePage) {
  Start(true);
  const std::string start = Take();
  EXPECT_EQ(start.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(start.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(start.find("\x1b[0;37;40m"), std::string::npos);  // the blank page in light grey
  // Each row gets its own placement: with autowrap off the cursor does not move on from column 80.
  EXPECT_NE(start.find("\x1b[25;1H"), std::string::npos);
}

TEST_F(TerminalTest, PcColoursBecomeTheirAnsiColours) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // Bits 0 to 3 are the foreground, 4 to 6 the background, 7 blinking. For 0x8B the foreground 11
  // is bright, so 90 plus the ANSI number 6 of cyan gives 96, the background 0 gives 40, and bit 7
  // adds the 5.
  const Case cases[] = {
      {0x01, "\x1b[0;34;40m"},    // blue
      {0x04, "\x1b[0;31;40m"},    // red
      {0x03, "\x1b[0;36;40m"},    // cyan
      {0x06, "\x1b[0;33;40m"},    // brown
      {0x0E, "\x1b[0;93;40m"},    // yellow
      {0x0C, "\x1b[0;91;40m"},    // light red
      {0x09, "\x1b[0;94;40m"},    // light blue
      {0x1F, "\x1b[0;97;44m"},    // white on blue
      {0x40, "\x1b[0;30;41m"},    // black on red
      {0x8B, "\x1b[0;5;96;40m"},  // blinking light cyan
  };
  Start(true);
  for (const Case& c : cases) {
    Take();
    // The character stays the same from the second case on; the new attribute alone must redraw
    // the cell.
    WriteAt(screen_, 1, 1, "x", c.attribute);
    renderer_->Flush();
    EXPECT_EQ(Take(), std::string("\x1b[1;1H") + c.sgr + "x") << int{c.attribute};
  }
}

TEST_F(TerminalTest, ASecondFrameSendsOnlyTheChangedCells) {
  Start(true);
  WriteAt(screen_, 1, 1, "Morvane \xFA", 0x0E);
  WriteAt(screen_, 1, 5, "Scanning : 1.MSG", 0x03);
  renderer_->Flush();
  Take();
  WriteAt(screen_, 1, 5, "Scanning : 2.MSG", 0x03);
  WriteAt(screen_, 70, 25, "z", 0x07);
  renderer_->Flush();
  // The digit is the 12th character of its line, and the only one that changed there.
  EXPECT_EQ(Take(), "\x1b[5;12H2\x1b[25;70H\x1b[0;37;40mz");  // cyan is still set
  renderer_->Flush();
  EXPECT_EQ(sink_.puts, 0);  // nothing changed, nothing sent
}

TEST_F(TerminalTest, RunsOfCellsNeedOnePlacementAndFramesAreOneWrite) {
  Start(false);
  Take();
  WriteAt(screen_, 78, 3, "abcde", 0x07);  // runs on into row 4
  renderer_->Flush();
  EXPECT_EQ(sink_.puts, 1);
  // Column 80 ends the run: c is drawn there, so d needs a new placement although its cell is the
  // next one.
  EXPECT_EQ(Take(), "\x1b[3;78Habc\x1b[4;1Hde");
}

TEST_F(TerminalTest, ChangesDrawAFrameOnlyOnceTheIntervalHasPassed) {
  Start(false);
  Take();
  WriteAt(screen_, 1, 5, "Scanning : 1.MSG", 0x03);
  screen_.WriteLine("console");
  EXPECT_EQ(sink_.puts, 0);
  // Detached before Start replaces the renderer it points to.
  screen_.SetObserver(nullptr);
  Start(false, std::chrono::nanoseconds(0));
  // The new renderer has just drawn the whole page, so from here only differences are sent.
  Take();
  WriteAt(screen_, 1, 5, "Scanning : 2.MSG", 0x03);  // one changed cell: one write
  screen_.WriteLine("CONSOLE");                      // a frame per console write, not per character
  // With an interval of 0 frames are drawn for unchanged cells too, but an empty frame is never
  // put into the sink.
  EXPECT_EQ(sink_.puts, 2);
  EXPECT_EQ(Take(), "\x1b[5;12H2\x1b[2;1HCONSOLE");
}

TEST_F(TerminalTest, NoColourSendsNoSgrButKeepsPlacesAndGlyphs) {
  Start(false);
  WriteAt(screen_, 1, 1, "\xCD\xCD Title", 0x1E);
  screen_.GotoXY(1, 6);
  screen_.SetTextColor(28);
  screen_.WriteLine("blinking");
  renderer_->Finish();
  const std::string text = Take();
  EXPECT_FALSE(HasSgr(text)) << text;
  EXPECT_NE(text.find("\x1b[1;1H══\x1b[1;4HTitle"), std::string::npos);  // the blank was there
  EXPECT_NE(text.find("\x1b[6;1Hblinking"), std::string::npos);
  EXPECT_TRUE(EndsWith(text, "\x1b[?25h"));
}

TEST_F(TerminalTest, FinishLeavesTheTerminalBelowTheOutputWithTheCursorShown) {
  struct Case {
    const char* what;
    int textRow;  // 0: none
    int cursorColumn, cursorRow;
    const char* place;
  };
  // The prompt goes on the cursor's row, one lower if the cursor is past column 1, and always
  // below the last text. Text on row 25 would need row 26, so the cursor is placed on row 25 and a
  // line end scrolls the terminal.
  const Case cases[] = {
      {"normal end, cursor below the last line", 24, 1, 25, "\x1b[25;1H"},
      {"cursor after text on its row", 6, 4, 6, "\x1b[7;1H"},
      {"text below the cursor", 1, 1, 1, "\x1b[2;1H"},
      {"text on the last row", 25, 1, 3, "\x1b[25;1H\r\n"},
      {"empty page", 0, 1, 1, "\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    screen_.SetObserver(nullptr);
    screen_.ClearScreen();
    if (c.textRow > 0) WriteAt(screen_, 1, c.textRow, "text", 0x07);
    screen_.GotoXY(c.cursorColumn, c.cursorRow);
    Start(true);
    screen_.HideCursor();  // the program's cursor does not matter to the terminal's
    Take();
    // Start has already drawn the page, so the last frame holds nothing but the leaving sequence.
    renderer_->Finish();
    EXPECT_EQ(Take(), std::string(c.place) + "\x1b[0m\x1b[?7h\x1b[?25h") << c.what;
    screen_.Write("after");
    renderer_->Flush();
    EXPECT_EQ(sink_.puts, 0) << c.what;  // finished means finished
  }
}

TEST_F(TerminalTest, TheSignalPathRestoresTheTerminal) {
  Start(true);
  screen_.GotoXY(1, 9);
  Take();
  // Unlike Finish, this sends only the leaving sequence and draws no pending changes.
  renderer_->FinishFromSignal();
  EXPECT_EQ(Take(), "\x1b[9;1H\x1b[0m\x1b[?7h\x1b[?25h");
}

// A terminal of 24 rows and 60 columns: the page rows down to the lowest in use, the
// columns that fit, and the prompt below the output.
TEST_F(TerminalTest, SmallerTerminalShowsTheLowestRowsInUse) {
  Start(false, std::chrono::hours(24 * 365), {24, 60});
  screen_.GotoXY(1, 1);
  screen_.Write("banner");
  renderer_->Flush();
  EXPECT_NE(Take().find("\x1b[1;1Hbanner"), std::string::npos);

  screen_.GotoXY(1, 25);
  // Row 25 is now the lowest in use, so the view starts 25 - 24 = 1 row down and page row 25 lands
  // on terminal row 24.
  screen_.Write(std::string(70, 'x'));  // the console now stands on row 25
  renderer_->Flush();
  const std::string moved = Take();
  EXPECT_NE(moved.find("\x1b[H\x1b[2J"), std::string::npos) << "the view moved: redrawn";
  EXPECT_EQ(moved.find("banner"), std::string::npos) << "row 1 is above the terminal";
  EXPECT_NE(moved.find("\x1b[24;1H" + std::string(60, 'x')), std::string::npos);
  // The last 10 of the 70 characters lie beyond column 60 and are dropped, not wrapped.
  EXPECT_EQ(moved.find(std::string(61, 'x')), std::string::npos);
  EXPECT_EQ(moved.find("[25;"), std::string::npos);

  renderer_->Finish();
  const std::string leave = Take();
  // The cursor stands after text on row 25, so the prompt belongs on page row 26, terminal row 25,
  // one more than there are: hence the line end.
  EXPECT_NE(leave.find("\x1b[24;1H\r\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(leave, "\x1b[?25h"));
}

}  // namespace
}  // namespace morvane::platform
