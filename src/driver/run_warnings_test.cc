// The reasons a real disk will not give on demand, through the fault seam: a file
// that is there and a plain one, refused all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "testing/hudson_base.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

using platform::testing::Operation;

TEST(RunWarningsTest, ASetupFileThatIsThereButRefusedSaysWhy) {
  struct Case {
    platform::DosError error;
    const char* reason;
  };
  const Case cases[] = {
      {platform::dos_error::kAccessDenied, "no permission"},
      {platform::dos_error::kLockViolation, "lock violation (DOS error 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    testing::InProcessRun run;
    run.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes({}));
    run.dos().Fail(Operation::kOpen, c.error);  // the run's first open is SETUP.GE's
    const RunResult result = run.Run({});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"morvane: cannot open SETUP.GE as C:\\GECHO\\SETUP.GE (" +
                                       (run.dir() / "c/gecho/setup.ge") + "): " + c.reason});
  }
}

// A log that was there at the start and cannot be opened for the last line (another program
// holds it, or it was rotated away) is told as well; the run ends as it would.
TEST(RunWarningsTest, ALogThatFailsAtTheEndIsTold) {
  fixtures::SetupFields fields;
  fields.logFileName = "C:\\GECHO\\GECHO.LOG";
  auto prepare = [&](testing::InProcessRun& run) {
    run.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields));
    run.dir().Write("c/gecho/gecho.log", "");
  };
  int opens = 0;
  {
    testing::InProcessRun plain;
    prepare(plain);
    ASSERT_EQ(plain.Run({}).exitCode, 0);
    opens = plain.dos().Calls(Operation::kOpen);  // the last of them is the "Done." line's
  }
  testing::InProcessRun run;
  prepare(run);
  run.dos().Fail(Operation::kOpen, platform::dos_error::kLockViolation, 1, opens - 1);
  const RunResult result = run.Run({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(run.dir().Read("c/gecho/gecho.log"), "\r----------  Morvane v1.02 Firing up\r\n");
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{"morvane: cannot append to the log C:\\GECHO\\GECHO.LOG (" +
                                     (run.dir() / "c/gecho/gecho.log") +
                                     "): lock violation (DOS error 33)"});
}

// Another program that keeps the base locked past every retry: no message is deleted, and each
// board tells its first message and counts the others, so that many make few lines.
TEST(RunWarningsTest, HudsonDeletesThatFindTheBaseLockedAreToldOncePerBoard) {
  fixtures::SetupFields fields;
  fields.firstBoard = 1;
  fields.secondBoard = 2;
  fields.hudsonPath = "C:\\GECHO\\MSGBASE\\";
  fixtures::HudsonBase base;
  for (const std::uint8_t board : {1, 1, 2, 1, 2}) {
    base.Add({.board = board, .text = fixtures::RefusedText("Duplicate", "2:280/1", "A")});
  }
  testing::InProcessRun run;
  run.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields));
  base.Write(run.dir().path() / "c/gecho/msgbase");
  run.host().SetSleepReal(false);
  run.dos().Fail(Operation::kLock, platform::dos_error::kLockViolation, 100000);
  const RunResult result = run.Run({"DUPLICATE"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kLockViolation);
  const std::string line = "morvane: cannot delete message ";
  const std::string in = " of the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
                         (run.dir() / "c/gecho/msgbase") +
                         "): another program holds the lock of MSGINFO.BBS (DOS error 33); ";
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                line + "1 on board 1" + in + "2 more messages on the board not deleted either",
                line + "3 on board 2" + in + "1 more message on the board not deleted either",
                // The waits for the lock, all given up, are one line for the file.
                "morvane: waited 5 times for the lock on C:\\GECHO\\MSGBASE\\MSGINFO.BBS (" +
                    (run.dir() / "c/gecho/msgbase/MSGINFO.BBS") +
                    "), which another program held: 75.0 s in all, the longest 15.0 s, giving "
                    "up 5 of them"}));
  EXPECT_EQ(run.dir().Read("c/gecho/msgbase/MSGIDX.BBS"), base.index);
}

}  // namespace
}  // namespace morvane::driver
