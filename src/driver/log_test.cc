/*
 * Checks what log appends leave behind, using files in a temporary directory. A call goes from
 * FaultDos, which counts operations or makes them fail, through FakeHost, which supplies the
 * clock, to HostDos. A test puts a log in place, appends to it and compares the bytes read back,
 * or looks at the error or stop that comes out.
 */
#include "driver/log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"

namespace morvane::driver {
namespace {

using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

class LogTest : public ::testing::Test {
 protected:
  void At(int hour, int minute, int second) {
    platform::DosDate now;
    now.year = 2026;
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    fake_.SetNow(now);
  }
  std::string LogName() const { return dir_ / "GECHO.LOG"; }

  // Each layer holds on to the one declared before it, so host_, fake_ and dos_ must stay in this
  // order.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  TempDir dir_;
};

TEST_F(LogTest, StampIsBlankPadded) {
  struct Case {
    int hour, minute, second;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 7, "#  0: 0: 7  Done.\r\n"},
      {9, 5, 3, "#  9: 5: 3  Done.\r\n"},
      {23, 59, 58, "# 23:59:58  Done.\r\n"},
  };
  for (const Case& c : cases) {
    dir_.Write("GECHO.LOG", "old\r\n");
    At(c.hour, c.minute, c.second);
    LogLine(dos_, LogName(), "Done.");
    EXPECT_EQ(dir_.Read("GECHO.LOG"), std::string("old\r\n") + c.line);
  }
}

TEST_F(LogTest, EndOfFileMarkNearTheEndIsCut) {
  At(12, 0, 0);
  const std::string text(300, 'x');
  // The file has 306 bytes, so the search starts at 178 and meets the first mark at 300; the cut
  // there drops "junk" and the second mark too.
  dir_.Write("GECHO.LOG", text + "\x1A" + "junk\x1A");
  LogLine(dos_, LogName(), "Done.");
  EXPECT_EQ(dir_.Read("GECHO.LOG"), text + "# 12: 0: 0  Done.\r\n");
}

TEST_F(LogTest, EndOfFileMarkFurtherBackIsKept) {
  At(12, 0, 0);
  // Of these 202 bytes only those from 74 on are searched, so the mark at offset 1 stays.
  const std::string text = std::string("a\x1A") + std::string(200, 'y');
  dir_.Write("GECHO.LOG", text);
  LogLine(dos_, LogName(), "Done.");
  EXPECT_EQ(dir_.Read("GECHO.LOG"), text + "# 12: 0: 0  Done.\r\n");
}

TEST_F(LogTest, MissingLogIsNeverCreated) {
  LogLine(dos_, LogName(), "Done.");
  EXPECT_EQ(LogStartLine(dos_, LogName()), platform::dos_error::kFileNotFound);
  EXPECT_FALSE(dir_.Exists("GECHO.LOG"));
  LogLine(dos_, "", "Done.");
  // One open each for the first two calls; the empty name returns before it reaches DOS.
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 2);
}

TEST_F(LogTest, StartLineHasNoStamp) {
  dir_.Write("gecho.log", "");
  EXPECT_EQ(LogStartLine(dos_, dir_ / "GeCho.Log"), 0);
  EXPECT_EQ(dir_.Read("gecho.log"), "\r----------  Morvane v1.02 Firing up\r\n");
}

TEST_F(LogTest, WriteFailureEndsTheRun) {
  dir_.Write("GECHO.LOG", "");
  dos_.Fail(Operation::kWrite, 101);
  try {
    LogLine(dos_, LogName(), "Done.");
    FAIL() << "expected the run to stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exitCode, 101);
  }
}

// The disk fills part way through a line (a real file size limit, in a child
// process): the line is cut off again, and the log ends as it did before.
TEST_F(LogTest, LineThatDoesNotFitLeavesNoTornLine) {
  // The mark is at 4092, which is where the line starts. The limit of 4096 leaves 4 bytes for a
  // line of 19, so the write fails part way.
  const std::string before = std::string(4090, 'x') + "\r\n\x1A";
  dir_.Write("GECHO.LOG", before);
  const pid_t pid = fork();
  if (pid == 0) {
    // By default this signal would kill the child; ignored, it lets the write return an error.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    try {
      LogLine(dos_, LogName(), "Done.");
    } catch (const RunStop& stop) {
      // _exit skips destructors, so the child leaves the temporary directory for the parent to
      // read.
      _exit(stop.exitCode);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(dir_.Read("GECHO.LOG"), before.substr(0, 4092));  // the end-of-file mark was cut
}

}  // namespace
}  // namespace morvane::driver
