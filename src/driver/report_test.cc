/*
 * Checks the report file and the on-screen summary against exact text, then the ways in which
 * saving can fail. Small builders fill a tally and a set of options whose values reach the edges
 * of the columns. The fixture runs the writers on real files in a temporary directory and an
 * in-memory screen, or through a DOS wrapper that fails a chosen operation. The failure tests
 * separate a refused probe, which is logged and skipped, from a later failure, which must stop the
 * run and leave no partial report.
 */
#include "driver/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driver/testing/run_values.h"
#include "platform/dos/dos.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/screen_rows.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"

namespace morvane::driver {
namespace {

using platform::testing::FaultDos;
using platform::testing::Operation;
using testing::RunValues;

// Parentheses are needed here: in braces, 78 and the byte would be taken as a list of two
// characters.
const std::string kRule(78, '\xCD');
// Uses kRule while it is being initialized, so it must stay below it in this file.
const std::string kHeadingAndRule =
    "Msgs  Area                                           Type      From\r\n" + kRule + "\r\n";

// Adds the same message `count` times; the tally gathers equal ones into a single row, so this
// sets that row's count.
void AddMessages(TallyTable& tally, std::string_view area, std::string_view type,
                 NodeAddress origin, int count) {
  CurrentMessage message;
  message.curArea = area;
  message.curType = type;
  message.curOrigin = origin;
  for (int i = 0; i < count; ++i) tally.Add(message);
}

// One row for every column case: a five-digit count, a 50-character tag, a
// 12-character type and a point address; a 3-character type and a node address;
// a Hudson message without a sender.
TallyTable ColumnCaseTally() {
  TallyTable tally;
  // The tag loses its last 5 characters and the type its last 3, and the count is one digit wider
  // than its field.
  AddMessages(tally, "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ", "SECURITYVIOL",
              {2, 280, 1, 5}, 12345);
  AddMessages(tally, "FIDO.TEST", "Dup", {2, 280, 1, 0}, 7);
  AddMessages(tally, "HUDSON", "Duplicate", {0, 0, 0, 0}, 1);
  return tally;
}

RunValues EveryOption() {
  RunValues state;
  // notify has no summary line of its own, so the other five options give all the lines there are.
  state.options = {.notify = false,
                   .disconnect = true,
                   .killDuplicates = true,
                   .killSecurity = true,
                   .killUnknown = true,
                   .notifySenders = true};
  // The counters cover the cases of CountField: 0 must still give a line, 1234 fills the field, 7
  // is padded, and 12345 and 40000 lose their first digit.
  state.counters = {.duplicatesKilled = 0,
                    .securityKilled = 1234,
                    .unknownKilled = 12345,
                    .notificationsWritten = 7,
                    .disconnectsWritten = 40000};
  return state;
}

// Each test runs in a directory of its own, with a log file to append to and an
// in-memory screen whose cells it reads back.
class ReportTest : public ::testing::Test {
 protected:
  // The report and the log are opened by bare names, so the current directory has to be the
  // temporary one before a test writes anything.
  ReportTest() : cd_(dir_.path()) { dir_.Write("GECHO.LOG", ""); }

  // WriteReportFile on `dos`, with the log GECHO.LOG in the current directory.
  void WriteReport(const TallyTable& tally, const RunValues& state, platform::Dos& dos) {
    // The console lasts for one call, while screen_ belongs to the fixture, so its rows can be
    // read afterwards.
    Console console(dos, screen_);
    console.SetLogFile("GECHO.LOG");
    WriteReportFile(console, state.options, state.counters, tally);
  }
  void WriteReport(const TallyTable& tally, const RunValues& state) {
    WriteReport(tally, state, host_);
  }
  void Summary(const TallyTable& tally) {
    // No log file is set, as the summary goes to the screen alone.
    Console console(host_, screen_);
    ShowSummary(console, state_.options, state_.counters, tally);
  }

  std::string ScreenRow(int row) const { return platform::testing::RowText(screen_, row); }

  // The console and the log say so; the report file is not touched.
  void ExpectUnableToWrite() {
    EXPECT_EQ(ScreenRow(1), "Writing MORVANE.RPT.");
    EXPECT_EQ(ScreenRow(2), "Unable to write Morvane.Rpt");
    // The log must be empty before the run. Its line opens with "# " and the time, ten characters
    // in all; the time varies and is not compared. Comparing everything after it also shows that
    // no second line was logged.
    const std::string log = dir_.Read("GECHO.LOG");
    EXPECT_EQ(log.substr(0, 2), "# ");
    EXPECT_EQ(log.substr(10), "  Unable to write Morvane.Rpt\r\n");
  }

  // The order of the members counts: cd_ is built from the path of dir_, so dir_ must come first,
  // and it is then destroyed after cd_.
  platform::testing::TempDir dir_;
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::ScopedCurrentDir cd_;
  platform::TextScreen screen_;
  RunValues state_;
};

TEST_F(ReportTest, ReportFileHoldsEveryColumnCase) {
  state_ = EveryOption();
  WriteReport(ColumnCaseTally(), state_);

  // The first row is one column further right than the others, because its five-digit count is
  // kept whole. In the option line for unknown areas the same 12345 shows as "2345".
  const std::string expected =
      "Msgs  Area                                           Type      From\r\n" + kRule +
      "\r\n"
      "12345  ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE  SECURITYV 2:280/1.5\r\n"
      "   7  FIDO.TEST                                      Dup       2:280/1.0\r\n"
      "   1  HUDSON                                         Duplicate HMB BOARD?\r\n"
      "   0  Duplicate message have been deleted.\r\n"
      "1234  Messages with security violations have been deleted.\r\n"
      "2345  Messages from unknown areas have been deleted.\r\n"
      "   7  Duplicate Notifications have been written.\r\n"
      "0000  Disconnect messages have been written.\r\n";
  EXPECT_EQ(dir_.Read("MORVANE.RPT"), expected);
  EXPECT_EQ(ScreenRow(1), "Writing MORVANE.RPT.");
  // A report that succeeds is announced on the screen but leaves nothing in the log.
  EXPECT_EQ(dir_.Read("GECHO.LOG"), "");
}

TEST_F(ReportTest, EmptyTallyWithoutOptionsGivesHeadingAndRuleOnly) {
  WriteReport(TallyTable(), state_);
  EXPECT_EQ(dir_.Read("MORVANE.RPT"), kHeadingAndRule);
}

TEST_F(ReportTest, ExistingReportIsReplacedWhole) {
  // The old file is much longer than the new report, so any part of it left behind would show at
  // the end.
  dir_.Write("MORVANE.RPT", std::string(5000, 'x'));
  WriteReport(TallyTable(), state_);
  EXPECT_EQ(dir_.Read("MORVANE.RPT"), kHeadingAndRule);
}

TEST_F(ReportTest, SummaryShowsFourDigitCountsAndEveryAddress) {
  state_ = EveryOption();
  Summary(ColumnCaseTally());

  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenRow(2), "Msgs  Area                                           Type      From");
  EXPECT_EQ(ScreenRow(3), kRule);
  // The same tally as in the file test, but here the count is cut to "2345", so this row lines up
  // with the others.
  EXPECT_EQ(ScreenRow(4),
            "2345  ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE  SECURITYV 2:280/1.5");
  EXPECT_EQ(ScreenRow(5),
            "   7  FIDO.TEST                                      Dup       2:280/1.0");
  // The summary prints the zero address as it is, where the file has "HMB BOARD?".
  EXPECT_EQ(ScreenRow(6), "   1  HUDSON                                         Duplicate 0:0/0.0");
  EXPECT_EQ(ScreenRow(7), "   0  Duplicate message have been deleted.");
  EXPECT_EQ(ScreenRow(8), "1234  Messages with security violations have been deleted.");
  EXPECT_EQ(ScreenRow(9), "2345  Messages from unknown areas have been deleted.");
  EXPECT_EQ(ScreenRow(10), "   7  Duplicate Notifications have been written.");
  EXPECT_EQ(ScreenRow(11), "0000  Disconnect messages have been written.");
  EXPECT_EQ(ScreenRow(12), "");
  EXPECT_EQ(screen_.CursorColumn(), 1);
  // One empty line, the heading, the rule, three rows and five option lines make 11, so the cursor
  // rests at the start of row 12.
  EXPECT_EQ(screen_.CursorRow(), 12);
}

// A tag is what a remote node wrote: its control bytes must not reach the
// terminal of whoever reads the file. The screen and the tally keep the bytes.
TEST_F(ReportTest, ControlBytesOfTagsAndTypesShowAsQuestionMarks) {
  TallyTable tally;
  // The tag tries to clear the screen and to forge a second row with a line feed. It also holds
  // 0xE9, which is no control byte and must come through unchanged.
  AddMessages(tally, "EVIL\x1B[2J\a\n   9  FAKE\x7F\xE9", "Dup\rx", {2, 280, 1, 0}, 1);
  WriteReport(tally, state_);
  const std::string report = dir_.Read("MORVANE.RPT");
  // The tag has 22 characters, which leaves 23 blanks of its 45; each replaced byte still takes
  // one column.
  EXPECT_EQ(report.substr(kHeadingAndRule.size()),
            "   1  EVIL?[2J??   9  FAKE?\xE9" + std::string(23, ' ') + "  Dup?x     2:280/1.0\r\n");
  EXPECT_EQ(tally.Row(1).areaTag.str(), "EVIL\x1B[2J\a\n   9  FAKE\x7F\xE9");
  // Four characters of count and two blanks come before the tag, so position 6 is its first byte
  // and the fifth one is the raw escape.
  EXPECT_EQ(SummaryRowLine(tally.Row(1)).substr(6, 5), "EVIL\x1B");
}

TEST_F(ReportTest, SummaryStartsAtTheConsoleCursor) {
  screen_.GotoXY(1, 20);
  Summary(TallyTable());
  EXPECT_EQ(ScreenRow(21), "Msgs  Area                                           Type      From");
  EXPECT_EQ(ScreenRow(22), kRule);
}

TEST_F(ReportTest, ReportThatIsADirectoryIsLoggedAndSkipped) {
  std::filesystem::create_directory(dir_.path() / "MORVANE.RPT");
  WriteReport(ColumnCaseTally(), state_);
  ExpectUnableToWrite();
  // Shows both that the directory is still there, since is_empty throws for a missing path, and
  // that nothing was put into it.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "MORVANE.RPT"));
}

// A FIFO (or a device) of that name is no file: the probe is refused at once,
// where opening it would wait for a writer for ever.
TEST_F(ReportTest, ReportThatIsAFifoIsLoggedAndKept) {
  ASSERT_EQ(mkfifo((dir_.path() / "MORVANE.RPT").c_str(), 0644), 0);
  WriteReport(ColumnCaseTally(), state_);
  ExpectUnableToWrite();
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.path() / "MORVANE.RPT"));
}

TEST_F(ReportTest, ProbeErrorsAbove2SkipTheReport) {
  for (platform::DosError error :
       {platform::dos_error::kPathNotFound, platform::dos_error::kTooManyOpenFiles,
        platform::dos_error::kAccessDenied}) {
    SCOPED_TRACE(error);
    // An empty log and a cleared screen for every error: ExpectUnableToWrite reads from the first
    // row and the first log line, where the previous round left its own.
    dir_.Write("GECHO.LOG", "");
    screen_.ClearScreen();
    FaultDos dos(host_);
    dos.Fail(Operation::kOpen, error, 1);
    WriteReport(ColumnCaseTally(), state_, dos);
    // The run must turn back before the create, which would empty an existing report.
    EXPECT_EQ(dos.Calls(Operation::kCreate), 0);
    ExpectUnableToWrite();
    EXPECT_FALSE(dir_.Exists("MORVANE.RPT"));
  }
}

TEST_F(ReportTest, ProbeAnswering1StillWritesTheReport) {
  FaultDos dos(host_);
  // Error 1 lies below the limit of the probe, which refuses only what is above 2, so the create
  // goes ahead.
  dos.Fail(Operation::kOpen, platform::dos_error::kInvalidFunction, 1);
  WriteReport(TallyTable(), state_, dos);
  EXPECT_TRUE(dir_.Exists("MORVANE.RPT"));
}

// Read-only to DOS for every user, root included.
TEST_F(ReportTest, ReadOnlyReportPassesTheProbeAndEndsTheRun) {
  dir_.Write("MORVANE.RPT", "old report\r\n");
  // The probe opens for reading and is let through; the create is what the read-only file refuses,
  // with error 5.
  ASSERT_EQ(chmod((dir_.path() / "MORVANE.RPT").c_str(), 0444), 0);
  try {
    WriteReport(TallyTable(), state_);
    FAIL() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exitCode, platform::dos_error::kAccessDenied);
  }
  // After a failed create nothing is deleted, so the old text must still be there.
  EXPECT_EQ(dir_.Read("MORVANE.RPT"), "old report\r\n");
}

TEST_F(ReportTest, FailureAfterTheProbeEndsTheRunWithTheDosError) {
  struct Case {
    Operation op;
    platform::DosError error;
  };
  const Case cases[] = {
      {Operation::kCreate, platform::dos_error::kAccessDenied},
      {Operation::kWrite, platform::dos_error::kDiskWriteError},
      {Operation::kClose, platform::dos_error::kGeneralFailure},
  };
  // Each round needs a directory without a report, and gets it because the round before must have
  // left none.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    FaultDos dos(host_);
    dos.Fail(c.op, c.error, 1);
    try {
      WriteReport(ColumnCaseTally(), state_, dos);
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test at the first
      // one.
      ADD_FAILURE() << "the run went on";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.exitCode, c.error);
    }
    // For the failed create there was no file yet; after the failed write or close it existed and
    // had to be deleted.
    EXPECT_FALSE(dir_.Exists("MORVANE.RPT"));  // not even an empty or cut-off one
    // These failures end the run through RunStop; the line "Unable to write" belongs to the probe
    // and must not be logged here.
    EXPECT_EQ(dir_.Read("GECHO.LOG"), "");
  }
}

TEST_F(ReportTest, WritesTheReportInOneWrite) {
  FaultDos dos(host_);
  WriteReport(ColumnCaseTally(), EveryOption(), dos);
  // Holds for a report with rows and all option lines, so the lines cannot have been written one
  // at a time.
  EXPECT_EQ(dos.Calls(Operation::kWrite), 1);
}

}  // namespace
}  // namespace morvane::driver
