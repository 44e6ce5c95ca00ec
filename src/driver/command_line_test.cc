/*
 * Checks option parsing, the help words and the help screen as it lands in screen memory. The
 * parsing test is table-driven: each case parses into fresh options, then compares both the
 * returned verdict and the resulting flags. The screen test draws through a real Console onto a
 * TextScreen and reads back characters and attributes.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/screen_rows.h"

namespace morvane::driver {
namespace {

// `expected` is checked for rejected parameters too, because flags set before the rejection
// remain.
struct Case {
  std::vector<std::string_view> parameters;
  bool accepted;
  RunOptions expected;
};

// Starts from default options, so a case names only the flags it expects to be set.
RunOptions With(void (*set)(RunOptions&)) {
  RunOptions o;
  set(o);
  return o;
}

// Compares flag by flag; a flag added to RunOptions goes unchecked here until it is added to this
// list.
bool Same(const RunOptions& a, const RunOptions& b) {
  return a.notify == b.notify && a.disconnect == b.disconnect &&
         a.killDuplicates == b.killDuplicates && a.killSecurity == b.killSecurity &&
         a.killUnknown == b.killUnknown && a.notifySenders == b.notifySenders &&
         a.biosOutput == b.biosOutput;
}

TEST(CommandLineTest, WordsLettersAndEverythingElse) {
  const RunOptions none;
  const RunOptions dup = With([](RunOptions& o) { o.killDuplicates = true; });
  const RunOptions nSysop = With([](RunOptions& o) { o.killDuplicates = o.notifySenders = true; });
  // Besides the accepted spellings, the rejected ones mark the limits: "DUP" and "DUPLICATES" show
  // that a word must match in full, "-D" that a letter takes no prefix, and "\xE4" sends a lone
  // non-ASCII byte through the letter comparison.
  const Case cases[] = {
      {{}, true, none},
      {{"DUPLICATE"}, true, dup},
      {{"duplicate"}, true, dup},
      {{"DuPlIcAtE"}, true, dup},
      {{"d"}, true, dup},
      {{"D", "D"}, true, dup},
      {{"z"}, true, nSysop},
      {{"N-SYSOP"}, true, nSysop},
      {{"n-sysop"}, true, nSysop},
      {{"b"}, true, With([](RunOptions& o) { o.biosOutput = true; })},
      {{"Bios"}, true, With([](RunOptions& o) { o.biosOutput = true; })},
      {{"c"}, true, With([](RunOptions& o) { o.disconnect = true; })},
      {{"NOTIFY"}, true, With([](RunOptions& o) { o.notify = true; })},
      {{"s", "UNKNOWN"}, true, With([](RunOptions& o) { o.killSecurity = o.killUnknown = true; })},
      {{"DUP"}, false, none},
      {{"HELP"}, false, none},
      {{"?"}, false, none},
      {{"/?"}, false, none},
      {{"-D"}, false, none},
      {{"X"}, false, none},
      {{"DUPLICATES"}, false, none},
      {{"DUPLICATE", "XYZ"}, false, dup},
      {{""}, false, none},
      {{"\xE4"}, false, none},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto p : c.parameters) shown += std::string(p) + " ";
    // Names the parameters in a failure message, since all cases share the same two expectations.
    SCOPED_TRACE(shown);
    // Declared inside the loop so that no flag carries over from the case before.
    RunOptions options;
    EXPECT_EQ(ParseCommandLine(c.parameters, options), c.accepted);
    EXPECT_TRUE(Same(options, c.expected));
  }
}

TEST(CommandLineTest, HelpWordsAreTheUsualOnesInAnyCase) {
  for (const char* word : {"HELP", "Help", "?", "/?", "-?", "-h", "-H", "--help", "--Help"}) {
    EXPECT_TRUE(IsHelpWord(word)) << word;
  }
  // Near misses: each differs from a help word by a missing, extra or different character, such as
  // "/H" beside "-H".
  for (const char* word : {"H", "/H", "-HELP", "--h", "HELPME", "??", "", "/HELP"}) {
    EXPECT_FALSE(IsHelpWord(word)) << word;
  }
}

TEST(CommandLineTest, HelpRowsAndPadding) {
  platform::HostDos dos{platform::DriveMap{}};
  platform::TextScreen screen;
  Console console(dos, screen);
  auto RowText = [&screen](int row) { return platform::testing::RowChars(screen, row); };
  ShowHelp(console);
  // The text is 26 characters long; the 27th, a blank, shows that nothing follows it.
  EXPECT_EQ(RowText(6).substr(0, 27), "Usage: Morvane < options > ");
  EXPECT_EQ(RowText(7), std::string(80, ' '));
  EXPECT_EQ(RowText(9).substr(0, 37), "------------------------------------ ");
  EXPECT_EQ(RowText(10).substr(0, 71),
            "Bios       Use BIOS video writes, use when you get snow on your screen ");
  EXPECT_EQ(RowText(18).substr(0, 41), "           kills automatically duplicates");
  // Rows 12 to 18 are padded to 77 characters in the help colour.
  for (int row = 12; row <= 18; ++row) {
    // Blanks look alike whether written or not, so the attribute tells where the padding ends:
    // column 77 has the help colour, column 78 does not.
    EXPECT_EQ(screen.CellAt(77, row).attribute, 3) << row;
    EXPECT_NE(screen.CellAt(78, row).attribute, 3) << row;
  }
  EXPECT_EQ(screen.CellAt(1, 6).attribute, 3);
}

}  // namespace
}  // namespace morvane::driver
