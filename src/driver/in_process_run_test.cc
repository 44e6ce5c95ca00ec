// Whole runs in this process: the start-up memory check and the line a stopped
// run leaves for stderr, through the fault seam.
#include "driver/testing/in_process_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/screen_rows.h"
#include "testing/bad_message.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

using platform::testing::Operation;
using platform::testing::RowText;
namespace dos_error = platform::dos_error;

class InProcessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::SetupFields fields;
    fields.badMsgPath = "C:\\GECHO\\BAD\\";
    fields.netmailPath = "C:\\GECHO\\NETMAIL\\";
    fields.logFileName = "C:\\GECHO\\GECHO.LOG";
    run_.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields));
    run_.dir().Write("c/gecho/gecho.log", "GEcho was here\r\n");
    run_.dir().Write("c/gecho/bad/1.MSG",
                     fixtures::BadMessageBytes("FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO\r"));
  }

  testing::InProcessRun run_;
};

TEST_F(InProcessRunTest, FiftyNineThousandBytesPass) {
  struct Case {
    std::uint64_t free;
    int code;
    const char* row1;
    const char* row6;
  };
  const Case cases[] = {
      {58999, 250, "Insuffecient memory", ""},
      {59000, 0, "Morvane v1.02 \xFA Badmessage path tracker \xFA", "Usage: Morvane < options >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    run_.host().SetFreeMemory(c.free);
    const RunResult result = run_.Run({"?"});
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(StopLine(result), "");
    EXPECT_EQ(RowText(run_.screen(), 1), c.row1);
    EXPECT_EQ(RowText(run_.screen(), 6), c.row6);
    EXPECT_EQ(run_.screen().CellAt(1, 1).attribute, c.code == 250 ? 0x07 : 0x0E);
    EXPECT_TRUE(run_.screen().CursorVisible());
    if (c.code == 250) {
      EXPECT_EQ(result.warnings, std::vector<std::string>{"morvane: not enough memory for the "
                                                          "tally: 58999 bytes free, 59000 needed"});
    }
  }
}

// Each failure stops the run with the DOS error as exit code and one line that
// names the operation and the file; the log keeps what was written before. The report
// is an output of the run: its line is the ledger's, with the host path.
TEST_F(InProcessRunTest, StopNamesTheOperationAndTheFile) {
  struct Case {
    Operation op;
    platform::DosError error;
    int skip;  // calls of `op` that pass first
    std::string line;
    bool lostOutput = false;  // the line is the lost report's, not the stop's
  };
  const Case cases[] = {
      // SETUP.GE and the log are opened before the bad message.
      {Operation::kOpen, dos_error::kAccessDenied, 2,
       "morvane: cannot open C:\\GECHO\\BAD\\1.MSG: access denied (DOS error 5)"},
      // SETUP.GE and the log's tail are read before the message's header.
      {Operation::kRead, dos_error::kDiskReadError, 2,
       "morvane: cannot read C:\\GECHO\\BAD\\1.MSG: disk read error (DOS error 100)"},
      {Operation::kDelete, dos_error::kAccessDenied, 0,
       "morvane: cannot delete C:\\GECHO\\BAD\\1.MSG: access denied (DOS error 5)"},
      // The log's start line is written before the report.
      {Operation::kWrite, dos_error::kDiskWriteError, 1,
       "morvane: lost the report: cannot write MORVANE.RPT (" + (run_.dir() / "work/MORVANE.RPT") +
           "): disk write error (DOS error 101)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    run_.dos().Fail(c.op, c.error, 1, c.skip);
    const RunResult result = run_.Run({"DUPLICATE"});
    EXPECT_EQ(result.exitCode, c.error);
    ASSERT_TRUE(result.stop.has_value());
    if (c.lostOutput) {
      EXPECT_EQ(StopLine(result), "");
      EXPECT_EQ(result.warnings, std::vector<std::string>{c.line});
    } else {
      EXPECT_EQ(StopLine(result), c.line);
    }
    EXPECT_FALSE(run_.dir().Exists("work/MORVANE.RPT"));
    EXPECT_EQ(run_.dir().Read("c/gecho/gecho.log"),
              "GEcho was here\r\n\r----------  Morvane v1.02 Firing up\r\n");
  }
}

TEST_F(InProcessRunTest, StopsThatTheScreenExplainsLeaveNoLine) {
  run_.dir().Write("c/gecho/setup.ge", "too short");
  const RunResult result = run_.Run({});
  EXPECT_EQ(result.exitCode, 255);
  ASSERT_TRUE(result.stop.has_value());
  EXPECT_EQ(StopLine(result), "");
  EXPECT_EQ(RowText(run_.screen(), 5), "Error reading SETUP.GE");
}

}  // namespace
}  // namespace morvane::driver
