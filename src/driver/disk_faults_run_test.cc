// The binary on a disk that refuses writes: files that may not grow past a size limit, and
// directories on a read-only mount.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"
#include "testing/node_files.h"

namespace morvane::driver {
namespace {

using testing::CountBefore;
using testing::Launch;
using testing::Outcome;

constexpr rlim_t kSizeLimit = 4096;
const NodeAddress kUplink{2, 280, 1, 0};

// A tag as long as a tally row keeps (53 characters), different for every n.
std::string LongTag(int n) {
  std::string tag = "AREA." + std::to_string(n) + ".";
  return tag + std::string(53 - tag.size(), 'X');
}

class DiskFaultsRunTest : public testing::ProgramRunTest {
 protected:
  std::vector<std::string> NetmailFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "c/gecho/netmail")) {
      if (entry.path().filename() != ".keep") names.push_back(entry.path().filename());
    }
    return names;
  }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    const std::string log = Log();
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      // "# hh:mm:ss  text": the text from the 13th byte on.
      if (log.compare(start, 2, "# ") == 0)
        texts.push_back(log.substr(start + 12, end - start - 12));
    }
    return texts;
  }
};

// Netmails too long for the limit: each is reported, none is left in the netmail directory
// under a number or a temporary name, and the run ends normally.
TEST_F(DiskFaultsRunTest, NetmailsBeyondAFileSizeLimitAreReportedAndLeaveNoFile) {
  struct Case {
    std::vector<std::string> options;
    const char* type;
    int unwritten;
  };
  const Case cases[] = {
      {{"NOTIFY"}, "Security", 1},
      {{"N-SYSOP", "NOTIFY"}, "Duplicate", 2},
      {{"DISCONNECT", "NOTIFY"}, "Unknown area", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    std::filesystem::remove_all(dir_ / "c/gecho/bad");
    dir_.Write("c/gecho/gecho.log", "");
    WriteSetup();
    fixtures::WriteNodeFiles(dir_.path() / "c/gecho", {{kUplink, "SECRET"}});
    for (int n = 1; n <= 100; ++n) {
      WriteBad(std::to_string(n) + ".MSG",
               "FROM: 2:280/1\rTYPE: " + std::string(c.type) + "\rAREA:" + LongTag(n) + "\r");
    }
    Launch launch;
    launch.fileSizeLimit = kSizeLimit;
    const Outcome run = Run(c.options, launch);
    ASSERT_EQ(run.exitCode, 101) << run.errors;
    EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
    const std::string unable = "Unable to write netmail in C:\\GECHO\\NETMAIL\\ (error 101)";
    std::vector<std::string> expected(static_cast<std::size_t>(c.unwritten), unable);
    expected.push_back("Done.");
    EXPECT_EQ(LogTexts(), expected);
    const std::string dump = ScreenDump();
    EXPECT_NE(run.output.find(unable), std::string::npos);
    for (const char* line :
         {"Duplicate Notifications have been written.", "Disconnect messages have been written."}) {
      if (dump.find(line) != std::string::npos) {
        EXPECT_EQ(CountBefore(dump, line), 0) << line;
      }
    }
    // One line per netmail lost; the report file would not fit either.
    const std::string netmail = ": cannot write it in C:\\GECHO\\NETMAIL\\ (" +
                                (dir_ / "c/gecho/netmail") + "): disk write error (DOS error 101)";
    const std::string lost = "morvane: lost the ";
    const std::size_t lines = std::count(run.errors.begin(), run.errors.end(), '\n');
    EXPECT_EQ(lines, static_cast<std::size_t>(c.unwritten)) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(lost + "sysop report to 2:280/5.0 \"Bad messages Report\"" +
                                     netmail + "; nor MORVANE.RPT (" + (dir_ / "work/MORVANE.RPT") +
                                     "): disk write error (DOS error 101)\n"))
        << run.errors;
    if (c.unwritten == 2) {
      const char* node = std::string_view(c.type) == "Duplicate"
                             ? "duplicate notice to 2:280/1.0 \"Duplicate messages Report\""
                             : "AreaFix request to 2:280/1.0 (its subject is the password)";
      EXPECT_TRUE(run.errors.starts_with(lost + node + netmail + "\n")) << run.errors;
      EXPECT_EQ(run.errors.find("SECRET"), std::string::npos);
    }
    EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  }
}

// A disk that is full: the write that needs room fails as on a file size limit.
TEST_F(DiskFaultsRunTest, AFullDiskFailsTheReportAndTheNetmailsAsAFileSizeLimitDoes) {
  WriteSetup();
  for (int n = 1; n <= 100; ++n) {
    WriteBad(std::to_string(n) + ".MSG", "FROM: 2:280/1\rTYPE: Unknown\rAREA:" + LongTag(n) + "\r");
  }
  {
    const testing::ScopedSmallDisk disk(dir_ / "work", 4096);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs mounts here; the file size limit stands in";
    const Outcome run = Run({});
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(run.errors, "morvane: lost the report: cannot write MORVANE.RPT (" +
                              (dir_ / "work/MORVANE.RPT") +
                              "): disk write error (DOS error 101)\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "work"));
  }
  const testing::ScopedSmallDisk disk(dir_ / "c/gecho/netmail", 4096);
  ASSERT_TRUE(disk.Mounted());
  dir_.Write("c/gecho/gecho.log", "");
  const Outcome run = Run({"NOTIFY"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "c/gecho/netmail"));
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{"Unable to write netmail in C:\\GECHO\\NETMAIL\\ (error 101)",
                                      "Done."}));
  // The report is kept in the file instead.
  EXPECT_NE(dir_.Read("work/MORVANE.RPT").find("AREA.100."), std::string::npos);
  EXPECT_EQ(run.errors,
            "morvane: the sysop report to 2:280/5.0 \"Bad messages Report\" could not be written "
            "in C:\\GECHO\\NETMAIL\\ (" +
                (dir_ / "c/gecho/netmail") +
                "): disk write error (DOS error 101); the report is in MORVANE.RPT (" +
                (dir_ / "work/MORVANE.RPT") + ") instead\n");
}

// Deleting messages whose header records lie beyond the limit: those deletes are not written,
// the base stays whole with counters that match its records, stderr tells the first of them
// and counts the rest, and a run without the limit deletes the rest.
TEST_F(DiskFaultsRunTest, HudsonDeletesBeyondAFileSizeLimitLeaveAWholeBase) {
  constexpr int kMessages = 40;  // 40 headers of 187 bytes: the 22nd crosses 4096
  fields_.firstBoard = 3;
  WriteSetup();
  const std::filesystem::path base = dir_.path() / "c/gecho/msgbase";
  std::filesystem::create_directories(dir_.path() / "c/gecho/bad");
  fixtures::HudsonBase hudson;
  for (int n = 1; n <= kMessages; ++n) {
    hudson.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "A")});
  }
  hudson.Write(base);

  Launch launch;
  launch.fileSizeLimit = kSizeLimit;
  const Outcome first = Run({"DUPLICATE"}, launch);
  ASSERT_EQ(first.exitCode, 101) << first.errors;
  EXPECT_EQ(fixtures::BaseFaults(base), std::vector<std::string>{});
  const int deletedFirst = CountBefore(ScreenDump(), "Duplicate message have been deleted.");
  EXPECT_EQ(deletedFirst, 21);
  EXPECT_EQ(first.errors,
            "morvane: cannot delete message 22 on board 3 of the Hudson message base in "
            "C:\\GECHO\\MSGBASE\\ (" +
                (dir_ / "c/gecho/msgbase") +
                "): disk write error (DOS error 101); 18 more messages on the board not deleted "
                "either\n");
  EXPECT_EQ(fixtures::InfoActive(fixtures::ReadBytes(base / "MSGINFO.BBS")),
            kMessages - deletedFirst);

  const Outcome second = Run({"DUPLICATE"});
  ASSERT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_EQ(fixtures::BaseFaults(base), std::vector<std::string>{});
  EXPECT_EQ(CountBefore(ScreenDump(), "Duplicate message have been deleted."),
            kMessages - deletedFirst);
  EXPECT_EQ(second.errors, "");
  EXPECT_EQ(fixtures::InfoActive(fixtures::ReadBytes(base / "MSGINFO.BBS")), 0);
}

// Directories on a read-only bind mount of the program's own, which hold for root too.
class ReadOnlyRunTest : public DiskFaultsRunTest {
 protected:
  void SetUp() override {
    if (!testing::CanMountReadOnly()) {
      GTEST_SKIP() << "no bind mounts here; the fault seam covers these paths in process";
    }
    DiskFaultsRunTest::SetUp();
    WriteSetup();
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:A\r");
    WriteBad("2.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:B\r");
  }
  Outcome RunReadOnly(const char* directory, std::vector<std::string> options) {
    Launch launch;
    launch.readOnly = {dir_ / directory};
    return Run(std::move(options), launch);
  }
};

// Deleting from a read-only BadMessage directory stops the run with access denied before it
// changes anything.
TEST_F(ReadOnlyRunTest, ABadMessageDirectoryStopsADeletingRun) {
  const std::string before = dir_.Read("c/gecho/bad/1.MSG");
  const Outcome run = RunReadOnly("c/gecho/bad", {"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(run.errors.find("morvane: cannot delete C:\\GECHO\\BAD\\"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find(".MSG: access denied (DOS error 5)\n"), std::string::npos);
  EXPECT_EQ(dir_.Read("c/gecho/bad/1.MSG"), before);
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/2.MSG"));
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  EXPECT_EQ(Log(), "GEcho was here\r\n\r----------  Morvane v1.02 Firing up\r\n");
  EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
}

// A netmail directory that takes no file: the notification is reported, not counted, and the
// run goes on to its report.
TEST_F(ReadOnlyRunTest, ANetmailDirectoryIsReportedAndTheRunGoesOn) {
  const Outcome run = RunReadOnly("c/gecho/netmail", {"N-SYSOP"});
  ASSERT_EQ(run.exitCode, 5) << run.errors;
  EXPECT_EQ(run.errors,
            "morvane: lost the duplicate notice to 2:280/1.0 \"Duplicate messages Report\": cannot "
            "write it in C:\\GECHO\\NETMAIL\\ (" +
                (dir_ / "c/gecho/netmail") + "): no permission\n");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Unable to write netmail in C:\\GECHO\\NETMAIL\\ (error 5)", "Done."}));
  EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
  const std::string report = dir_.Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("   2  Duplicate message have been deleted.\r\n"), std::string::npos);
  EXPECT_NE(report.find("   0  Duplicate Notifications have been written.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace morvane::driver
