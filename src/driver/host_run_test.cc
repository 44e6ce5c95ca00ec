// The binary as a Linux user meets it around the run: which terminal gets the
// live page, and the version line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"

namespace morvane::driver::testing {
namespace {

class HostRunTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    WriteSetup();
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    WriteBad("2.MSG", "FROM: 1:105/42\rTYPE: Unknown\rAREA:LINUX\r");
  }
  std::vector<std::string> Environment(const std::string& term, const std::string& dump) const {
    return {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"), "MORVANE_SCREEN_DUMP=" + dump,
            "LANG=C.UTF-8", "TERM=" + term};
  }
  Outcome RunOnTerminal(unsigned short rows, unsigned short columns, const std::string& term) {
    Launch launch;
    launch.terminal = true;
    launch.terminalSize = winsize{rows, columns, 0, 0};
    launch.environment = Environment(term, dir_ / "screen.txt");
    return Run({}, launch);
  }
};

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// A terminal too small for the page, or a dumb one, gets the transcript a pipe
// gets, and the run leaves the same screen.
TEST_F(HostRunTest, ASmallOrDumbTerminalGetsThePipesTranscript) {
  const Outcome piped = Run({});
  ASSERT_EQ(piped.exitCode, 0) << piped.output;
  ASSERT_NE(piped.output.find("Done."), std::string::npos) << piped.output;
  const std::string pipedScreen = ScreenDump();
  struct Case {
    unsigned short rows;
    unsigned short columns;
    const char* term;
  };
  for (const Case c : {Case{15, 60, "xterm"}, Case{24, 80, "xterm"}, Case{30, 100, "dumb"}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " TERM=" + c.term);
    const Outcome run = RunOnTerminal(c.rows, c.columns, c.term);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(WithoutCarriageReturns(run.output), piped.output);
    EXPECT_EQ(ScreenDump(), pipedScreen);
  }
  const Outcome live = RunOnTerminal(25, 80, "xterm");
  EXPECT_EQ(live.exitCode, 0);
  EXPECT_EQ(live.output.rfind("\x1B[?25l", 0), 0u) << "drawn live from the start";
  EXPECT_EQ(ScreenDump(), pipedScreen);
}

TEST_F(HostRunTest, VersionPrintsOneLineAndTouchesNoFile) {
  const std::string log = Log();
  const Outcome run = Run({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, std::string("Morvane v1.02 (build ") + MORVANE_BUILD_VERSION + ")\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Log(), log);
  EXPECT_FALSE(dir_.Exists("screen.txt"));
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
}

// A dump that cannot be written is a line on stderr; the run and its exit code stay.
TEST_F(HostRunTest, ADumpThatCannotBeWrittenIsOneLineOnStderr) {
  const std::string dump = dir_ / "missing/screen.txt";
  Launch launch;
  launch.environment = Environment("xterm", dump);
  const Outcome run = Run({}, launch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors,
            "morvane: cannot write the screen dump " + dump + ": No such file or directory\n");
  EXPECT_TRUE(dir_.Exists("work/MORVANE.RPT"));
}

// Only the word alone asks for the version; among options, or in another case,
// it is a word that is not an option.
TEST_F(HostRunTest, VersionAmongOtherWordsShowsTheHelp) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--version", "DUPLICATE"}, {"--VERSION"}}) {
    const Outcome run = Run(words);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> screen = Screen();
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[5], "Usage: Morvane < options >");
    EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
  }
}

}  // namespace
}  // namespace morvane::driver::testing
