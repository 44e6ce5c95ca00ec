// The program end to end: the real binary on real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "driver/testing/program_run_test.h"
#include "platform/dos/uring.h"
#include "platform/testing/temp_dir.h"
#include "testing/bad_message.h"
#include "testing/hudson_base.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

using fixtures::BadMessageBytes;
using fixtures::SetupBytes;
using fixtures::SetupFields;
using platform::testing::TempDir;
using testing::Launch;
using testing::Outcome;
using testing::RunProgram;

class RunTest : public testing::ProgramRunTest {};

TEST_F(RunTest, HelpEndsTheRunBeforeAnythingIsDone) {
  WriteSetup();
  WriteBad("1.MSG", "TYPE: Duplicate\rAREA:A\r");
  for (const char* parameter : {"HELP", "?", "/?", "-D", "DUP", "XYZ"}) {
    SCOPED_TRACE(parameter);
    const Outcome run = Run({"DUPLICATE", parameter});
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> screen = Screen();
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[0], "Morvane v1.02 · Badmessage path tracker ·");
    EXPECT_EQ(screen[5], "Usage: Morvane < options >");
    EXPECT_EQ(screen[17], "           kills automatically duplicates");
    EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
    EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
    EXPECT_EQ(Log(), "GEcho was here\r\n");
  }
}

TEST_F(RunTest, SetupErrorsStopWithTheirCode) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint16_t revision;
    const char* message;
  };
  const Case cases[] = {
      {"missing", 0, 2, "Unable to open SETUP.GE"},
      {"short", 5066, 2, "Error reading SETUP.GE"},
      {"revision 3", 5067, 3, "System file revision level mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "c/gecho/setup.ge");
    if (c.size > 0) {
      fields_.size = c.size;
      fields_.revision = c.revision;
      WriteSetup();
    }
    const Outcome run = Run({});
    EXPECT_EQ(run.exitCode, 255);
    const std::vector<std::string> screen = Screen();
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[4], c.message);
    EXPECT_EQ(Log(), "GEcho was here\r\n");  // the log's name is not known yet
    EXPECT_NE(run.output.find(c.message), std::string::npos);
  }
}

TEST_F(RunTest, NormalRunReportsAndLogs) {
  WriteSetup();
  WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
  WriteBad("2.msg", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
  WriteBad("3.MSG", "FROM: 1:100/2.3\rTYPE: Unknown area\rAREA:NEW.AREA\r");
  const Outcome run = Run({"d"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(dir_.Exists("c/gecho/bad/1.MSG"));
  EXPECT_FALSE(dir_.Exists("c/gecho/bad/2.msg"));
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/3.MSG"));

  const std::string report = dir_.Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("   2  FIDO.TEST"), std::string::npos) << report;
  EXPECT_NE(report.find("2:280/1.0\r\n"), std::string::npos);
  EXPECT_NE(report.find("   2  Duplicate message have been deleted.\r\n"), std::string::npos);

  const std::string log = Log();
  EXPECT_EQ(log.substr(0, 16), "GEcho was here\r\n");
  EXPECT_EQ(log.substr(16, 38), "\r----------  Morvane v1.02 Firing up\r\n");
  EXPECT_EQ(log.substr(log.size() - 9), "  Done.\r\n");

  // The summary sorted by zone, under the console lines of the report.
  std::string rule;
  for (int n = 0; n < 78; ++n) rule += "═";
  const std::vector<std::string> expected = {
      "Running on MS-DOS Version 7.10, No MultiTasker",
      "",
      "Scanning : 3.MSG",
      "Writing MORVANE.RPT.",
      "",
      "Msgs  Area                                           Type      From",
      rule,
      "   1  NEW.AREA                                       Unknown   1:100/2.3",
      "   2  FIDO.TEST                                      Duplicate 2:280/1.0",
      "   2  Duplicate message have been deleted.",
      "",
      "Done.",
      "",
  };
  const std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 25u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i == 2) continue;  // the last file of the search, in the directory's order
    EXPECT_EQ(screen[2 + i], expected[i]) << "row " << 3 + i;
  }
  EXPECT_EQ(screen[4].substr(0, 11), "Scanning : ");

  // The transcript: every text once, the scan's row with its last file only.
  EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << "a transcript holds no escapes";
  const std::size_t scanning = run.output.find("Scanning : ");
  ASSERT_NE(scanning, std::string::npos);
  EXPECT_EQ(run.output.find("Scanning : ", scanning + 1), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("   2  FIDO.TEST "), std::string::npos);
  EXPECT_EQ(run.output.substr(run.output.size() - 6), "Done.\n");
  EXPECT_EQ(run.errors, "");
}

// The log with the digits of its time stamps ("# 12: 0: 5  ") left out.
std::string WithoutStamps(std::string log) {
  for (std::size_t at = 0; (at = log.find("\n# ", at)) != std::string::npos; ++at) {
    log.replace(at + 3, 8, "hh:mm:ss");
  }
  return log;
}

// The same system run by the binary and in this process with a fixed clock:
// the same report, screen and log (the binary's stamps come from the host clock).
TEST_F(RunTest, InProcessRunMatchesTheBinary) {
  testing::InProcessRun inProcess;
  for (const TempDir* dir : {static_cast<const TempDir*>(&dir_), &inProcess.dir()}) {
    WriteFolders(*dir);
    WriteSetup(*dir);
    WriteBad(*dir, "1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    WriteBad(*dir, "2.MSG", "FROM: 3:633/260\rTYPE: Security violation\rAREA:AUST_SYSOP\r");
    WriteBad(*dir, "3.MSG", "FROM: 1:100/2.3\rTYPE: Unknown area\rAREA:NEW.AREA\r");
  }
  const Outcome binary = Run({"d", "unknown"});
  ASSERT_EQ(binary.exitCode, 0) << binary.errors;
  const RunResult result = inProcess.Run({"d", "unknown"});
  ASSERT_EQ(result.exitCode, 0) << StopLine(result);

  EXPECT_EQ(inProcess.dir().Read("work/MORVANE.RPT"), dir_.Read("work/MORVANE.RPT"));
  EXPECT_EQ(inProcess.ScreenDump(), ScreenDump());
  const std::string log = inProcess.dir().Read("c/gecho/gecho.log");
  EXPECT_EQ(log.substr(log.size() - 19), "# 12: 0: 5  Done.\r\n");
  EXPECT_EQ(WithoutStamps(log), WithoutStamps(Log()));
  EXPECT_NE(ScreenDump().find("Done."), std::string::npos);
}

TEST_F(RunTest, SetupInTheCurrentDirectoryWhenGeIsUnset) {
  dir_.Write("work/SETUP.GE", SetupBytes(fields_));
  Launch launch;
  launch.environment = {"MORVANE_DRIVE_C=" + (dir_ / "c"),
                        "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt")};
  EXPECT_EQ(Run({}, launch).exitCode, 0);
  EXPECT_TRUE(dir_.Exists("work/MORVANE.RPT"));
}

TEST_F(RunTest, UnmappedDriveIsNamed) {
  WriteSetup();
  Launch launch;
  launch.environment = {"GE=D:\\GECHO", "MORVANE_DRIVE_D=" + (dir_ / "c"),
                        "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt")};
  const Outcome run = Run({}, launch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(dir_.Exists("work/MORVANE.RPT"));
}

// The read-only attribute is the layer's own, so it holds for root as well.
TEST_F(RunTest, ReadOnlyBadMessageStopsADeletingRunWithAccessDenied) {
  WriteSetup();
  WriteBad("1.MSG", "TYPE: Duplicate\rAREA:A\r");
  ASSERT_EQ(chmod((dir_ / "c/gecho/bad/1.MSG").c_str(), 0444), 0);
  const Outcome run = Run({"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.errors,
            "morvane: cannot delete C:\\GECHO\\BAD\\1.MSG: access denied (DOS error 5)\n");
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_EQ(Screen().size(), 25u);
}

// The deletions run behind the reading; a read-only message in the middle
// still ends the run where it stands: the messages before it in the directory
// are gone, it and the ones after it stay, and no report is written.
TEST_F(RunTest, ReadOnlyMessageInTheMiddleStopsTheDeletionsThere) {
  WriteSetup();
  for (int n = 1; n <= 300; ++n) WriteBad(std::to_string(n) + ".MSG", "TYPE: Duplicate\rAREA:A\r");
  std::vector<std::string> order;  // as the program takes them: by number
  for (int n = 1; n <= 300; ++n) order.push_back(std::to_string(n) + ".MSG");
  const std::string stopper = order[150];
  ASSERT_EQ(chmod((dir_ / ("c/gecho/bad/" + stopper)).c_str(), 0444), 0);
  const Outcome run = Run({"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.errors, "morvane: cannot delete C:\\GECHO\\BAD\\" + stopper +
                            ": access denied (DOS error 5)\n");
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(dir_.Exists("c/gecho/bad/" + order[i]), i >= 150) << order[i];
  }
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  const std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[4], "Scanning : " + stopper);
}

// Where the kernel refuses io_uring (a container, an old kernel) the deletions
// go name by name, and still end at the read-only message.
TEST_F(RunTest, WithoutTheKernelsRingTheDeletionsEndAtTheSameMessage) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  WriteSetup();
  for (int n = 1; n <= 200; ++n) WriteBad(std::to_string(n) + ".MSG", "TYPE: Duplicate\rAREA:A\r");
  ASSERT_EQ(chmod((dir_ / "c/gecho/bad/120.MSG").c_str(), 0444), 0);
  Launch launch;
  launch.wrapper = {kStrace,
                    "-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=io_uring_setup",
                    "-e",
                    "inject=io_uring_setup:error=ENOSYS"};
  // The sanitizer build's leak check cannot work under ptrace.
  launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"), "LANG=C.UTF-8",
                        "ASAN_OPTIONS=detect_leaks=0"};
  const Outcome run = Run({"DUPLICATE"}, launch);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.errors,
            "morvane: cannot delete C:\\GECHO\\BAD\\120.MSG: access denied (DOS error 5)\n");
  for (int n = 1; n <= 200; ++n) {
    EXPECT_EQ(dir_.Exists("c/gecho/bad/" + std::to_string(n) + ".MSG"), n >= 120) << n;
  }
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
}

// Where the kernel's ring fails once started (its submission refused or cut
// short by a signal), the files of a batch are read one by one and the run is
// that of one thread.
TEST_F(RunTest, AFailingRingLeavesTheReadsToTheFiles) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  if (platform::Uring::OfThisThread() == nullptr) GTEST_SKIP() << "the kernel gives no io_uring";
  if (!dir_.DropFromCache())
    GTEST_SKIP() << "the files stay in memory here (tmpfs): none is read from a disk";
  WriteSetup();
  // Read from the disk, not the page cache, the files of a batch are read
  // together; their texts are read on block after block.
  const std::string filler = std::string(40000, 'w') + "\r";
  for (int n = 1; n <= 300; ++n) {
    WriteBad(std::to_string(n) + ".MSG",
             std::string(n % 3 == 0 ? "TYPE: Duplicate\r" : "TYPE: U\r") + filler + "AREA:A" +
                 std::to_string(n % 7) + "\r");
  }
  const std::vector<std::string> environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"),
                                                "LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"};
  Launch alone;
  alone.environment = environment;
  alone.environment.push_back("MORVANE_THREADS=1");
  ASSERT_EQ(Run({}, alone).exitCode, 0);
  const std::string report = dir_.Read("work/MORVANE.RPT");
  for (const char* fault : {"error=EIO", "error=EINTR:when=1"}) {
    SCOPED_TRACE(fault);
    std::filesystem::remove(dir_ / "work/MORVANE.RPT");
    ASSERT_TRUE(dir_.DropFromCache());
    const std::string trace = dir_ / "trace.txt";
    Launch launch;
    launch.environment = environment;
    launch.wrapper = {kStrace,
                      "-f",
                      "-qq",
                      "-o",
                      trace,
                      "-e",
                      "trace=io_uring_enter",
                      "-e",
                      std::string("inject=io_uring_enter:") + fault};
    const Outcome run = Run({}, launch);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(dir_.Read("work/MORVANE.RPT"), report);
    EXPECT_NE(dir_.Read("trace.txt").find("io_uring_enter"), std::string::npos)
        << "the files were never read together";
  }
}

// Names with "\\" and ".." in them are files of the BadMessage directory, nothing else.
TEST_F(RunTest, FoundNamesNeverLeaveTheBadMessageDirectory) {
  WriteSetup();
  dir_.Write("c/gecho/net/5.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:NETMAIL\r"));
  WriteBad("x\\..\\..\\NET\\5.MSG", "TYPE: Duplicate\rAREA:PLANTED\r");
  WriteBad("we\\ird.MSG", "TYPE: Duplicate\rAREA:WEIRD\r");
  const Outcome run = Run({"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(dir_.Exists("c/gecho/net/5.MSG"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "c/gecho/bad"));
  const std::string report = dir_.Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("PLANTED"), std::string::npos);
  EXPECT_NE(report.find("WEIRD"), std::string::npos);
  EXPECT_EQ(report.find("NETMAIL"), std::string::npos);
  EXPECT_NE(report.find("   2  Duplicate message have been deleted."), std::string::npos);
}

// "\GECHO\BAD\" is on the current drive: the mapped drive that holds the
// current directory, else C:; never the host's root.
TEST_F(RunTest, PathsWithoutADriveAreOnTheCurrentDrive) {
  for (const bool insideDriveD : {false, true}) {
    SCOPED_TRACE(insideDriveD ? "inside D:" : "on no mapped drive");
    const std::string drive = insideDriveD ? "d" : "c";
    fields_.badMsgPath = "\\GECHO\\BAD\\";
    fields_.logFileName = "/GECHO/GECHO.LOG";
    WriteSetup();
    dir_.Write(drive + "/gecho/gecho.log", "");
    dir_.Write(drive + "/gecho/bad/1.MSG", BadMessageBytes("TYPE: Unknown\rAREA:" + drive + "\r"));
    dir_.Write("d/cwd/.keep", "");
    Launch launch;
    launch.directory = insideDriveD ? dir_ / "d/cwd" : dir_ / "work";
    launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"),
                          "MORVANE_DRIVE_D=" + (dir_ / "d")};
    launch.arguments = {"UNKNOWN"};
    EXPECT_EQ(RunProgram(launch).exitCode, 0);
    EXPECT_FALSE(dir_.Exists(drive + "/gecho/bad/1.MSG"));
    EXPECT_NE(dir_.Read(drive + "/gecho/gecho.log").find("Done."), std::string::npos);
  }
}

// Only regular files are files: a FIFO or directory where a file is expected
// takes the failure path of that file, and nothing waits on a FIFO.
TEST_F(RunTest, WhatIsNoFileTakesTheFailurePathOfThatFile) {
  struct Case {
    const char* path;
    bool directory;
    int exitCode;
    const char* row;  // on the screen
  };
  const Case cases[] = {
      {"c/gecho/setup.ge", false, 255, "Unable to open SETUP.GE"},
      {"c/gecho/setup.ge", true, 255, "Unable to open SETUP.GE"},
      {"work/MORVANE.RPT", false, 5, "Unable to write Morvane.Rpt"},
      {"c/gecho/gecho.log", false, 0, "Done."},
      {"c/gecho/gecho.log", true, 0, "Done."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.directory ? " directory" : " FIFO"));
    std::filesystem::remove_all(dir_ / "c/gecho");
    std::filesystem::remove_all(dir_ / "work");
    dir_.Write("work/.keep", "");
    dir_.Write("c/gecho/gecho.log", "");
    WriteSetup();
    std::filesystem::remove(dir_ / c.path);
    if (c.directory) {
      std::filesystem::create_directory(dir_ / c.path);
    } else {
      ASSERT_EQ(mkfifo((dir_ / c.path).c_str(), 0644), 0);
    }
    const Outcome run = Run({});
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::vector<std::string> screen = Screen();
    EXPECT_NE(std::find(screen.begin(), screen.end(), c.row), screen.end()) << run.output;
    EXPECT_EQ(std::filesystem::is_directory(dir_ / c.path), c.directory);
    EXPECT_EQ(std::filesystem::is_fifo(dir_ / c.path), !c.directory);
  }
}

// Another program deletes bad messages while the run deletes duplicates: the
// ones it took first are passed over, and the run ends normally.
TEST_F(RunTest, MessagesDeletedByAnotherProgramArePassedOver) {
  WriteSetup();
  constexpr int kMessages = 3000;
  for (int n = 1; n <= kMessages; ++n) {
    WriteBad(std::to_string(n) + ".MSG", "TYPE: Duplicate\rAREA:A\r");
  }
  const pid_t deleter = fork();
  if (deleter == 0) {
    for (int n = kMessages; n >= 1; --n) {
      unlink((dir_ / ("c/gecho/bad/" + std::to_string(n) + ".MSG")).c_str());
    }
    _exit(0);
  }
  const Outcome run = Run({"DUPLICATE"});
  waitpid(deleter, nullptr, 0);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "c/gecho/bad"));
  EXPECT_TRUE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_EQ(Log().substr(Log().size() - 9), "  Done.\r\n");
}

// A log that may not grow: appending the start line fails with a disk write error.
TEST_F(RunTest, WriteErrorStopsWithItsNumberAndRestoresTheTerminal) {
  WriteSetup();
  dir_.Write("c/gecho/gecho.log", std::string(5000, 'x'));
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Launch launch;
    launch.fileSizeLimit = 4096;
    launch.terminal = terminal;
    const Outcome run = Run({}, launch);
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(Screen().size(), 25u);
    EXPECT_EQ(Log(), std::string(5000, 'x'));
    if (terminal) {
      EXPECT_NE(run.output.rfind("\x1B[?25h"), std::string::npos) << "cursor shown again";
      EXPECT_GT(run.output.rfind("\x1B[?25h"), run.output.rfind("\x1B[?25l"));
    }
  }
}

// The report outgrows a file size limit: a disk write error, not a kill, and no
// cut-off report is left under its name.
TEST_F(RunTest, ReportBeyondAFileSizeLimitEndsWithADiskWriteError) {
  WriteSetup();
  for (int n = 1; n <= 100; ++n) {
    WriteBad(std::to_string(n) + ".MSG", "TYPE: Unknown\rAREA:AREA" + std::to_string(n) + "\r");
  }
  Launch launch;
  launch.fileSizeLimit = 4096;
  const Outcome run = Run({}, launch);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.errors, "morvane: lost the report: cannot write MORVANE.RPT (" +
                            (dir_ / "work/MORVANE.RPT") + "): disk write error (DOS error 101)\n");
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_EQ(Screen().size(), 25u);
  EXPECT_NE(Log().find("Firing up"), std::string::npos);
}

// GEcho's two Hudson boards for refused mail, 3 and 4, in C:\GECHO\MSGBASE\.
class HudsonRunTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    fields_.firstBoard = 3;
    fields_.secondBoard = 4;
    WriteSetup();
  }
  std::filesystem::path Base() const { return dir_.path() / "c/gecho/msgbase"; }
  std::string BaseFile(const char* name) const { return fixtures::ReadBytes(Base() / name); }
};

TEST_F(HudsonRunTest, BothBoardsAreScannedAfterTheDirectoryAndCountedInTheReport) {
  WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
  fixtures::HudsonBase base;
  base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "FIDO.TEST")});
  base.Add({.board = 3, .text = fixtures::RefusedText("Security violation", "1:1/1", "SEC")});
  base.Add({.board = 1, .text = fixtures::RefusedText("Duplicate", "2:280/1", "MAIL")});
  base.Add({.board = 4, .text = "AREA:NO.TYPE\r"});
  base.Write(Base());
  const Outcome run = Run({"DUPLICATE"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string report = dir_.Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("   2  FIDO.TEST"), std::string::npos) << report;
  EXPECT_NE(report.find("   1  SEC"), std::string::npos) << report;
  EXPECT_NE(report.find("   1  NO.TYPE"), std::string::npos) << report;
  EXPECT_EQ(report.find("MAIL"), std::string::npos) << report;  // board 1 is no bad board
  EXPECT_NE(report.find("   3  Duplicate message have been deleted.\r\n"), std::string::npos);
  // Messages 1 and 4 are deleted, 2 (security) and 3 (another board) stay.
  EXPECT_EQ(BaseFile("MSGIDX.BBS"),
            std::string("\xFF\xFF\x03\x02\x00\x03\x03\x00\x01\xFF\xFF\x04", 12));
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
  const std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[4].substr(0, 50), "Scanning HUDSON message base forDuplicateMessages.");
  EXPECT_NE(run.output.find("Scanning message number: 4"), std::string::npos) << run.output;
}

TEST_F(HudsonRunTest, ABaseThatCannotBeOpenedEndsTheRunWith2) {
  fixtures::HudsonBase base;
  base.Add({.board = 3});
  base.Write(Base());
  std::filesystem::remove(Base() / "MSGHDR.BBS");
  const Outcome run = Run({"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 2);
  const std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[5], "Error opening message base");
  EXPECT_NE(Log().find("  Error opening message base\r\n"), std::string::npos) << Log();
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_FALSE(std::filesystem::exists(Base() / "MSGHDR.BBS"));
  // The screen and the log have said it; stderr says which base and why, and that the
  // BadMessage directory of this system is missing.
  EXPECT_EQ(dir_.Read("stderr.txt"),
            "morvane: cannot scan the BadMessage directory C:\\GECHO\\BAD\\ (" +
                (dir_ / "c/gecho/BAD") +
                "): no such directory\n"
                "morvane: cannot open the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
                Base().string() + "): MSGINFO.BBS is there but MSGHDR.BBS is missing\n");
}

TEST_F(HudsonRunTest, NoBaseYetIsCreatedEmpty) {
  std::filesystem::create_directories(Base());
  const Outcome run = Run({});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(BaseFile("MSGINFO.BBS").size(), 406u);
  EXPECT_EQ(run.output.find("Scanning message number"), std::string::npos);
}

TEST_F(HudsonRunTest, ALockHeldByAnotherProgramIsWaitedForOrTheDeleteIsNotWritten) {
  for (const int seconds : {2, 20}) {
    SCOPED_TRACE(seconds);
    std::filesystem::remove_all(Base());
    fixtures::HudsonBase base;
    base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "A")});
    base.Add({.board = 3, .text = fixtures::RefusedText("Unknown area", "2:280/1", "B")});
    base.Write(Base());
    const pid_t holder = fixtures::HoldBaseLock(Base() / "MSGINFO.BBS", seconds);
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = Run({"DUPLICATE"});
    const auto waited = std::chrono::steady_clock::now() - start;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // A delete given up is a lost output: the lock violation is the exit code.
    ASSERT_EQ(run.exitCode, seconds == 2 ? 0 : 33) << run.output;
    const std::string report = dir_.Read("work/MORVANE.RPT");
    if (seconds == 2) {
      EXPECT_GE(waited, std::chrono::milliseconds(1900));
      EXPECT_EQ(BaseFile("MSGIDX.BBS").substr(0, 2), "\xFF\xFF");
      EXPECT_EQ(fixtures::InfoActive(BaseFile("MSGINFO.BBS")), 1);
      EXPECT_NE(report.find("   1  Duplicate message have been deleted."), std::string::npos);
    } else {
      // The lock is tried for 15 seconds; then the delete is given up and the base is unchanged.
      EXPECT_GE(waited, std::chrono::seconds(14));
      EXPECT_LT(waited, std::chrono::seconds(20));
      EXPECT_EQ(BaseFile("MSGINFO.BBS"), base.info);
      EXPECT_EQ(BaseFile("MSGIDX.BBS"), base.index);
      EXPECT_EQ(BaseFile("MSGTOIDX.BBS"), base.toIndex);
      EXPECT_EQ(BaseFile("MSGHDR.BBS"), base.headers);
      EXPECT_NE(report.find("   0  Duplicate message have been deleted."), std::string::npos)
          << report;
    }
    EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvane::driver
