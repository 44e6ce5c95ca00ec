/*
 * Tests the netmail that reports a run's tally to the sysop, from the setup record on disk to the
 * bytes of the finished message. Each test fills a tally and sets options, counters or setup
 * fields; the fixture then writes those fields to a setup file, reads them back and calls
 * WriteSysopNetmail. Results are checked in the netmail directory, on the in-memory screen and in
 * the log. Failures are injected in the fault layer that both the console and the setup reader go
 * through.
 */
#include "driver/sysop_netmail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/testing/run_values.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/screen_rows.h"
#include "platform/testing/temp_dir.h"
#include "testing/bad_message.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

namespace dos_error = platform::dos_error;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;
using testing::RunValues;

// 0xCD is the double horizontal line of code page 437, so the rule under the heading is 78 of
// them.
const std::string kRule(78, '\xCD');
const std::string kHeading =
    "Msgs  Area                                           Type      From\r";

class SysopNetmailTest : public ::testing::Test {
 protected:
  SysopNetmailTest() {
    fake_.SetNow({1993, 12, 21, 14, 5, 33, 0});
    fake_.SetEnv("GE", dir_ / "gecho");
    fields_.netmailPath = dir_ / "netmail";
    // Writing a file creates the netmail directory without putting a message in it. The first
    // netmail in such a directory gets number 2, hence Netmail(2) in the tests.
    dir_.Write("netmail/.keep", "");
    dir_.Write("gecho/gecho.log", "");
    console_.SetLogFile(dir_ / "gecho/gecho.log");
  }

  // Writes fields_ out at the moment of the call, so a test must change them before it. The ASSERT
  // needs a void function and leaves only this one when it fails, not the calling test.
  void ReadSetup() {
    dir_.Write("gecho/setup.ge", fixtures::SetupBytes(fields_));
    setup_.ReadSetup();
    ASSERT_EQ(setup_.ErrorCode(), 0);
    state_.netmails.path = setup_.NetmailPath();
  }
  // True when the netmail was saved.
  bool Write(const TallyTable& tally) {
    ReadSetup();
    return console_.outputs()
        .at(WriteSysopNetmail(console_, state_.options, state_.counters, tally, setup_,
                              state_.netmails))
        .written;
  }
  std::string ScreenRow(int row) const { return platform::testing::RowText(screen_, row); }
  std::string Log() const { return dir_.Read("gecho/gecho.log"); }
  std::string Netmail(int number) const {
    return dir_.Read("netmail/" + std::to_string(number) + ".msg");
  }

  // The order of declaration matters: fake_ wraps host_, dos_ wraps fake_, and console_ and setup_
  // are built on dos_.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  platform::TextScreen screen_;
  Console console_{dos_, screen_};
  TempDir dir_;
  fixtures::SetupFields fields_;
  config::GEchoSetup setup_{dos_};
  RunValues state_;
};

// The whole netmail, byte for byte, is checked by a whole run (notify_run_test.cc).
TEST_F(SysopNetmailTest, RowsCutTheirCountAndTagAndShowAMissingSender) {
  TallyTable tally;
  CurrentMessage message;
  message.curArea = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ";
  message.curType = "Security violation";
  message.curOrigin = {2, 280, 1, 5};
  // The count column is four wide and keeps the last digits, so 12345 shows as 2345. The tag of 50
  // characters is cut to 45 and the type to 9.
  for (int i = 0; i < 12345; ++i) tally.Add(message);
  tally.Add({.curArea = "HUDSON", .curType = "Duplicate", .curOrigin = {}});
  state_.options.killDuplicates = state_.options.notifySenders = true;
  state_.counters.duplicatesKilled = 3;
  state_.counters.notificationsWritten = 1;
  EXPECT_TRUE(Write(tally));
  const std::string rows =
      "2345  ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE  Security  2:280/1.5\r"
      "   1  HUDSON                                         Duplicate 0:0/0.0\r"
      "   3  Duplicate message have been deleted.\r"
      "   1  Duplicate Notifications have been written.\r"
      "\r\n--- Morvane v1.02\r";
  EXPECT_TRUE(Netmail(2).ends_with(kHeading + kRule + "\r" + rows));
  EXPECT_EQ(ScreenRow(1), "Writing sysop netmail notification.");
  EXPECT_EQ(ScreenRow(2), "");
  EXPECT_EQ(Log(), "");
}

// A tag is what a remote node wrote: a CR and 0x01 in it must not end the row and
// start a kludge line of the netmail.
TEST_F(SysopNetmailTest, ControlBytesOfTagsAndTypesShowAsQuestionMarks) {
  TallyTable tally;
  tally.Add(
      {.curArea = "EVIL\r\x01INTL 1:1/1 2:2/2", .curType = "Dup\x1B", .curOrigin = {2, 280, 1, 0}});
  EXPECT_TRUE(Write(tally));
  // The tag has 22 characters, so 23 blanks fill its column of 45.
  const std::string tag = "EVIL??INTL 1:1/1 2:2/2";
  EXPECT_NE(Netmail(2).find("   1  " + tag + std::string(45 - tag.size(), ' ') +
                            "  Dup?      2:280/1.0\r"),
            std::string::npos);
  EXPECT_EQ(Netmail(2).find("\x01INTL 1:1"), std::string::npos);
}

TEST_F(SysopNetmailTest, ZoneZeroGivesNoIntl) {
  fields_.address = {0, 280, 5, 1};
  EXPECT_TRUE(Write(TallyTable()));
  // The text starts after the 190-byte header, so TOPT coming first shows that no INTL line
  // precedes it. The literal is split after \x01 because the F of FMPT is a hex digit and would be
  // taken into the escape.
  EXPECT_TRUE(
      Netmail(2).substr(190).starts_with("\x01TOPT 1\r\x01"
                                         "FMPT 1\r\x01PID: Morvane v1.02\r\x01MSGID: 0:280/5.1 "));
}

TEST_F(SysopNetmailTest, NumberFollowsTheMessagesThere) {
  // Numbers count by value, leading zeros included, and ABC has none: the highest is 12, so the
  // new message is 13.
  for (const char* name : {"7.MSG", "0012.MSG", "ABC.MSG"})
    dir_.Write("netmail/" + std::string(name), "");
  // A path that already ends in a separator must work as well.
  fields_.netmailPath += "/";
  EXPECT_TRUE(Write(TallyTable()));
  EXPECT_TRUE(dir_.Exists("netmail/13.msg"));
}

TEST_F(SysopNetmailTest, FullTallyMakesALongNetmail) {
  TallyTable tally;
  for (int i = 0; i < 301; ++i) {
    // The fixed part has 43 characters, so the tag ending in 300 has 46. The tally keeps it whole,
    // apart from the row of 30, but the netmail cuts it to 45 and its last row ends in 30 too.
    tally.Add({.curArea = "A.RATHER.LONG.AREA.TAG.OF.FORTY.FIVE.CHARS." + std::to_string(i),
               .curType = "Unknown",
               .curOrigin = {1, 2, 3, 4}});
  }
  EXPECT_TRUE(Write(tally));
  const std::string netmail = Netmail(2);
  int rows = 0;
  for (std::size_t at = 0; (at = netmail.find("  Unknown   1:2/3.4\r", at)) != std::string::npos;
       ++at) {
    ++rows;
  }
  EXPECT_EQ(rows, 301);
  // Each row takes 71 bytes, so the 301 rows alone make 21371.
  EXPECT_GT(netmail.size(), 21000u);
  EXPECT_NE(
      netmail.find("\r   1  A.RATHER.LONG.AREA.TAG.OF.FORTY.FIVE.CHARS.30  Unknown   1:2/3.4\r"
                   "\r\n--- Morvane v1.02\r"),
      std::string::npos);
  EXPECT_TRUE(netmail.ends_with("\r\r\n--- Morvane v1.02\r"));
}

TEST_F(SysopNetmailTest, NetmailThatCannotBeWrittenIsReported) {
  struct Case {
    const char* name;
    Operation op;
    platform::DosError error;
    std::string expected;
  };
  const std::string directory = (dir_ / "netmail") + "\\";
  const Case cases[] = {
      {"directory not writable", Operation::kCreateUnnamed, dos_error::kAccessDenied, " (error 5)"},
      {"write-back failed", Operation::kWrite, dos_error::kDiskWriteError, " (error 101)"},
      {"naming failed", Operation::kPublish, dos_error::kDiskWriteError, " (error 101)"},
      {"naming refused", Operation::kPublish, dos_error::kAccessDenied, " (error 5)"},
  };
  // Done once before any fault is set, since setup_ reads through the same dos_. For that reason
  // the loop calls WriteSysopNetmail itself instead of Write.
  ReadSetup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_.Fail(c.op, c.error);
    // Two pairs of cases expect the same text, so a message left from an earlier case could hide a
    // missing one.
    screen_.ClearScreen();
    dir_.Write("gecho/gecho.log", "");
    EXPECT_FALSE(console_.outputs()
                     .at(WriteSysopNetmail(console_, state_.options, state_.counters, TallyTable(),
                                           setup_, state_.netmails))
                     .written);
    EXPECT_EQ(ScreenRow(2), "Unable to write netmail in " + directory + c.expected);
    // The first ten characters of the log line are not compared. The rest must match to the end of
    // the log, so a second line would fail too.
    EXPECT_EQ(Log().substr(10), "  Unable to write netmail in " + directory + c.expected + "\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "netmail")) {
      EXPECT_EQ(entry.path().filename(), ".keep") << "nothing left behind";
    }
  }
  // Write is needed here because the new path takes effect only when the setup is written and read
  // again. Error 3 is DOS's "path not found".
  fields_.netmailPath = dir_ / "missing";
  screen_.ClearScreen();
  EXPECT_FALSE(Write(TallyTable()));
  EXPECT_EQ(ScreenRow(2), "Unable to write netmail in " + (dir_ / "missing") + "\\ (error 3)");
}

}  // namespace
}  // namespace morvane::driver
