// Whole NOTIFY runs in this process with the fixed clock: the sysop netmail on
// disk byte for byte, and what a run leaves when the netmail cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "platform/testing/screen_rows.h"
#include "testing/bad_message.h"
#include "testing/netmail_bytes.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

using platform::testing::RowText;

const std::string kRule(78, '\xCD');
const std::string kStartLine = "GEcho was here\r\n\r----------  Morvane v1.02 Firing up\r\n";

// The netmail as it must stand on disk after a run at the fixed clock (2 Jan 2026, 12:00:05),
// from and to `main`.
std::string ExpectedNetmail(const NodeAddress& main, std::string_view to, std::string_view text) {
  fixtures::NetmailFields fields;
  fields.from = "Morvane v1.02";
  fields.to = to;
  fields.subject = "Bad messages Report";
  // The time of writing as the DOS stamp of the clock keeps it: even seconds.
  fields.dateTime = "02 Jan 26  12:00:04";
  fields.orig = fields.dest = main;
  fields.writtenStamp = 0x5C226000;  // 2 Jan 2026 12:00:00
  fields.arrivedStamp = 0x5C226002;  // saved at 12:00:04
  fields.text = text;
  return fixtures::NetmailBytes(fields);
}

// 2 Jan 2026 12:00:05 as the MSGID counts it.
constexpr std::string_view kMsgIdNumber = "6957b345";

class NotifyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fields_.badMsgPath = "C:\\GECHO\\BAD\\";
    fields_.netmailPath = "C:\\GECHO\\NETMAIL";  // no trailing backslash
    fields_.logFileName = "C:\\GECHO\\GECHO.LOG";
    run_.dir().Write("c/gecho/gecho.log", "GEcho was here\r\n");
    run_.dir().Write("c/gecho/netmail/.keep", "");
    Bad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    Bad("2.MSG", "FROM: 1:105/42.7\rTYPE: Unknown area\rAREA:OS2PROG\r");
    Bad("3.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
  }
  void Bad(const std::string& name, std::string_view text) {
    run_.dir().Write("c/gecho/bad/" + name, fixtures::BadMessageBytes(text));
  }
  RunResult Run(const std::vector<std::string_view>& parameters) {
    run_.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields_));
    return run_.Run(parameters);
  }
  // The console lines from row 6 on, down to the last that is not empty.
  std::vector<std::string> Console() {
    std::vector<std::string> rows;
    for (int row = 6; row <= 25; ++row) rows.push_back(RowText(run_.screen(), row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  // The log after the start line, each line without its "# HH:MM:SS  " stamp.
  std::vector<std::string> LogLines() const {
    std::string log = run_.dir().Read("c/gecho/gecho.log");
    EXPECT_TRUE(log.starts_with(kStartLine)) << log;
    log.erase(0, kStartLine.size());
    std::vector<std::string> lines;
    for (std::size_t end; (end = log.find("\r\n")) != std::string::npos; log.erase(0, end + 2)) {
      lines.push_back(log.substr(0, end).substr(std::min<std::size_t>(12, end)));
    }
    return lines;
  }

  testing::InProcessRun run_;
  fixtures::SetupFields fields_;
};

TEST_F(NotifyRunTest, SysopNetmailByteForByte) {
  fields_.address = {2, 280, 5, 3};
  fields_.sysop = "Jan de Vries";
  const RunResult result = Run({"NOTIFY", "DUPLICATE"});
  ASSERT_EQ(result.exitCode, 0) << StopLine(result);

  const std::string text =
      "\x01TOPT 3\r\x01"
      "FMPT 3\r\x01INTL 2:280/5.3 2:280/5.3\r"
      "\x01PID: Morvane v1.02\r"
      "\x01MSGID: 2:280/5.3 " +
      std::string(kMsgIdNumber) +
      "\r"
      "Msgs  Area                                           Type      From\r" +
      kRule +
      "\r"
      "   1  OS2PROG                                        Unknown   1:105/42.7\r"
      "   2  FIDO.TEST                                      Duplicate 2:280/1.0\r"
      "   2  Duplicate message have been deleted.\r"
      "\r\n--- Morvane v1.02\r";
  EXPECT_EQ(run_.dir().Read("c/gecho/netmail/2.msg"),
            ExpectedNetmail({2, 280, 5, 3}, "Jan de Vries", text));
  EXPECT_FALSE(run_.dir().Exists("work/MORVANE.RPT"));
  const std::vector<std::string> console = Console();
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(console[0], "Writing sysop netmail notification.");
  EXPECT_EQ(console.back(), "Done.");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Done."});
}

TEST_F(NotifyRunTest, EmptyTallyAndAFullSysopNameField) {
  std::filesystem::remove_all(run_.dir().path() / "c/gecho/bad");
  fields_.sysop = std::string(36, 'S');  // no NUL in the field
  ASSERT_EQ(Run({"N"}).exitCode, 0);
  const std::string text = "\x01INTL 2:280/5 2:280/5\r\x01PID: Morvane v1.02\r\x01MSGID: 2:280/5 " +
                           std::string(kMsgIdNumber) +
                           "\r"
                           "Msgs  Area                                           Type      From\r" +
                           kRule + "\r\r\n--- Morvane v1.02\r";
  EXPECT_EQ(run_.dir().Read("c/gecho/netmail/2.msg"),
            ExpectedNetmail({2, 280, 5, 0}, std::string(35, 'S'), text));
}

// The report is not lost: it goes to MORVANE.RPT as without NOTIFY, the screen and the
// log stay those of a NOTIFY run, and stderr tells where the report went.
TEST_F(NotifyRunTest, MissingNetmailDirectoryIsReportedAndTheReportGoesToTheFile) {
  const RunResult plain = Run({"DUPLICATE"});
  ASSERT_EQ(plain.exitCode, 0) << StopLine(plain);
  const std::string report = run_.dir().Read("work/MORVANE.RPT");
  std::filesystem::remove(run_.dir().path() / "work/MORVANE.RPT");
  run_.dir().Write("c/gecho/gecho.log", "GEcho was here\r\n");
  for (int n = 1; n <= 3; ++n) Bad(std::to_string(n) + ".MSG", "FROM: 2:280/1\rTYPE: Unknown\r");
  Bad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
  Bad("2.MSG", "FROM: 1:105/42.7\rTYPE: Unknown area\rAREA:OS2PROG\r");
  Bad("3.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");

  fields_.netmailPath = "C:\\GECHO\\NOWHERE\\";
  const RunResult result = Run({"NOTIFY", "DUPLICATE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(StopLine(result), "");
  const std::string unable = "Unable to write netmail in C:\\GECHO\\NOWHERE\\ (error 3)";
  const std::vector<std::string> console = Console();
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[0], "Writing sysop netmail notification.");
  EXPECT_EQ(console[1], unable);
  EXPECT_EQ(console[2], "");  // the summary follows at once
  EXPECT_EQ(LogLines(), (std::vector<std::string>{unable, "Done."}));
  EXPECT_EQ(run_.dir().Read("work/MORVANE.RPT"), report);
  // Delivered by MORVANE.RPT, the report is not lost: exit 0, and stderr says where it is.
  EXPECT_EQ(result.warnings, std::vector<std::string>{
                                 "morvane: the sysop report to 2:280/5.0 \"Bad messages Report\" "
                                 "could not be written in C:\\GECHO\\NOWHERE\\ (" +
                                 (run_.dir() / "c/gecho/NOWHERE") +
                                 "): no such directory; the report is in MORVANE.RPT (" +
                                 (run_.dir() / "work/MORVANE.RPT") + ") instead"});
  ASSERT_EQ(result.outputs.size(), 1u);
  EXPECT_EQ(result.outputs[0].kind, OutputKind::kSysopReport);
  EXPECT_FALSE(result.outputs[0].written);
  EXPECT_FALSE(result.outputs[0].Lost());
  EXPECT_FALSE(run_.dir().Exists("c/gecho/nowhere"));
}

// When MORVANE.RPT cannot be written either, the report is lost: stderr says so, and after
// every other step the run ends with the DOS error of the netmail, the first that failed.
TEST_F(NotifyRunTest, AReportFileThatCannotBeWrittenEitherIsReportedLost) {
  fields_.netmailPath = "C:\\GECHO\\NOWHERE\\";
  fields_.logFileName = "";  // so that the report's write is the run's first
  const std::string lost =
      "morvane: lost the sysop report to 2:280/5.0 \"Bad messages Report\": cannot write it in "
      "C:\\GECHO\\NOWHERE\\ (" +
      (run_.dir() / "c/gecho/NOWHERE") + "): no such directory; nor MORVANE.RPT (" +
      (run_.dir() / "work/MORVANE.RPT") + "): ";

  run_.dos().Fail(platform::testing::Operation::kWrite, 101);
  RunResult result = Run({"NOTIFY"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kPathNotFound);
  EXPECT_FALSE(run_.dir().Exists("work/MORVANE.RPT"));  // no cut-off report is left
  EXPECT_EQ(result.warnings, std::vector<std::string>{lost + "disk write error (DOS error 101)"});
  EXPECT_EQ(Console().back(), "Done.");

  std::filesystem::create_directory(run_.dir().path() / "work/MORVANE.RPT");
  result = Run({"NOTIFY"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kPathNotFound);
  EXPECT_EQ(result.warnings, std::vector<std::string>{lost + "not a plain file"});
}

}  // namespace
}  // namespace morvane::driver
