// The netmails to other nodes: the duplicate notifications and the AreaFix
// requests, each file compared byte for byte with one laid out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/disconnect_requests.h"
#include "driver/duplicate_notices.h"
#include "driver/testing/in_process_run.h"
#include "driver/testing/node_netmail_bytes.h"
#include "driver/testing/run_values.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/screen_rows.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using platform::testing::FaultDos;
using platform::testing::Operation;

using testing::FixedMsgIdNumber;
using testing::kNoticeHead;
using testing::kTearLines;
using testing::NodeNetmailBytes;
using testing::RunValues;

// Calls WriteDuplicateNotifications and WriteAreaFixRequests directly on tally tables filled by
// hand, without a whole run. The writers turn neighbouring rows for one node into a netmail in the
// scratch directory, count it in state_.counters and report on the console, and the tests read all
// of that back. The fixture stacks a fault-injecting DOS layer on a fake host with a fixed clock,
// so serials, time stamps and write errors come out the same each time. One test needs no fixture:
// it checks the functions that build the netmail bodies.
const NodeAddress kOwn1{2, 280, 5, 0};
const NodeAddress kOwn2{1, 100, 5, 2};
const NodeAddress kUplink{2, 280, 1, 0};
const NodeAddress kOtherNode{2, 280, 2, 0};
const NodeAddress kPoint{1, 100, 3, 7};
const NodeAddress kNoSender{0, 0, 0, 0};

// Adds one message at a time, since the count in a row is the number of Add calls that fell into
// it. The order of the calls matters: the tests here do not sort the table, and the netmails
// follow its row order.
void AddMessages(TallyTable& tally, std::string_view area, std::string_view type,
                 NodeAddress origin, int count = 1) {
  for (int i = 0; i < count; ++i) tally.Add({area, type, origin});
}

// A GEcho system in a scratch directory with two own addresses (2:280/5 and 1:100/5.2),
// a netmail directory and a log, with the clock fixed and the console in memory.
class NodeNetmailsTest : public ::testing::Test {
 protected:
  NodeNetmailsTest() {
    // The clock has to be fixed before anything is logged, because LogLines compares each time
    // stamp with one fixed text.
    fake_.SetNow(testing::kFixedNow);
    fake_.SetEnv("GE", dir_.path().string());
    fixtures::SetupFields fields;
    fields.sysop = "Sysop Name";
    fields.netmailPath = netmail_;
    dir_.Write("SETUP.GE", testing::SetupBytesWithSecondAddress(fields, kOwn2));
    dir_.Write("GECHO.LOG", "");
    fs::create_directory(dir_.path() / "netmail");
    // ReadSetup comes after GE points to the scratch directory and SETUP.GE lies in it; run
    // earlier, it would have no setup to read.
    setup_.ReadSetup();
    // A constructor cannot use the ASSERT macros, as they return from the function. A failure here
    // is recorded and the test body still runs.
    EXPECT_EQ(setup_.ErrorCode(), 0);
    console_.SetLogFile(dir_ / "GECHO.LOG");
    state_.netmails.path = netmail_;
  }

  // Screen rows count from 1 and the cursor waits on the row after the last line, so the rows
  // above it are the output. With the cursor still on row 1 the result is empty.
  std::vector<std::string> ScreenRows() const {
    std::vector<std::string> rows;
    for (int row = 1; row < screen_.CursorRow(); ++row) {
      rows.push_back(platform::testing::RowText(screen_, row));
    }
    return rows;
  }
  // The log's lines without their time stamps, which the fixed clock makes "# 12: 0: 5  ".
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string log = dir_.Read("GECHO.LOG");
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      // The stamp is exactly 12 characters, counting the two blanks at its end. Unlike the log of
      // a whole run, this one holds no unstamped line, so each line is checked.
      EXPECT_EQ(log.substr(start, 12), "# 12: 0: 5  ");
      lines.push_back(log.substr(start + 12, end - start - 12));
    }
    return lines;
  }
  std::vector<std::string> NetmailFiles() const {
    std::vector<std::string> names;
    // A directory_iterator on a missing directory throws, and one case deletes the directory; that
    // counts as no files.
    if (!fs::exists(dir_.path() / "netmail")) return names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "netmail")) {
      names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified, hence the sort. It compares text, so "10.msg" would come
    // before "2.msg"; the expected lists stay in number order only while the numbers have one
    // digit.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Netmail(const std::string& name) const { return dir_.Read("netmail/" + name); }

  // Members are built in this order and destroyed in reverse, and the later ones refer to earlier
  // ones: netmail_ needs dir_, fake_ wraps host_, dos_ wraps fake_, and console_ and setup_ use
  // dos_. Moving one above what it refers to would hand out an object that is not built yet.
  platform::testing::TempDir dir_;
  // The closing backslash is part of the path and shows up again in the "Unable to write netmail
  // in" lines.
  std::string netmail_ = dir_ / "netmail\\";
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  // The console and the setup both go through this outermost layer, so a fault set with Fail is
  // met before the call reaches the fake host.
  FaultDos dos_{fake_};
  platform::TextScreen screen_;
  Console console_{dos_, screen_};
  config::GEchoSetup setup_{dos_};
  RunValues state_;
};

TEST_F(NodeNetmailsTest, DuplicateNotificationsByteForByte) {
  TallyTable tally;
  AddMessages(tally, "FIDO.DUPES", "Duplicate", kUplink, 4);
  // The count column is four characters wide and keeps the last four digits: 12345 is printed as
  // "2345", while 5 is padded to "   5".
  AddMessages(tally, "LOCAL.DUPES", "Duplicate", kUplink, 12345);
  AddMessages(tally, "FIDO.DUPES", "Security", kOtherNode);  // counted in the row above
  AddMessages(tally, "SECURE", "Security violation", kUplink);
  AddMessages(tally, "POINT.AREA", "Duplicate", kPoint, 7);
  // A duplicate without a sender gets no notification, though an Unknown row with the same address
  // can get a request.
  AddMessages(tally, "NOSENDER", "Duplicate", kNoSender);
  AddMessages(tally, "RING", "Duplicate ring", kUplink);
  AddMessages(tally, "AFTER.RING", "Duplicate", kUplink);
  WriteDuplicateNotifications(console_, state_.counters, tally, setup_, state_.netmails);

  // Seven rows give three netmails. FIDO.DUPES and LOCAL.DUPES share the first, SECURE and
  // NOSENDER give none, POINT.AREA has the second, and RING and AFTER.RING share the third. The
  // uplink is written to twice, since its rows are not gathered from the whole table.
  EXPECT_EQ(NetmailFiles(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  EXPECT_EQ(Netmail("2.msg"), NodeNetmailBytes("Sysop", "Duplicate messages Report", kOwn1, kUplink,
                                               "\x01INTL 2:280/1 2:280/5\r"
                                               "\x01PID: Morvane v1.02\r"
                                               "\x01MSGID: 2:280/5 " +
                                                   FixedMsgIdNumber(0) + "\r" + kNoticeHead +
                                                   "   5  FIDO.DUPES\r"
                                                   "2345  LOCAL.DUPES\r" +
                                                   kTearLines));
  // Zone 1 has no match-table entry: its first address, number 2, with a point.
  EXPECT_EQ(Netmail("3.msg"), NodeNetmailBytes("Sysop", "Duplicate messages Report", kOwn2, kPoint,
                                               "\x01"
                                               "FMPT 2\r"
                                               "\x01TOPT 7\r"
                                               "\x01INTL 1:100/3.7 1:100/5.2\r"
                                               "\x01PID: Morvane v1.02\r"
                                               "\x01MSGID: 1:100/5.2 " +
                                                   FixedMsgIdNumber(1) + "\r" + kNoticeHead +
                                                   "   7  POINT.AREA\r" + kTearLines));
  // A type that only contains the word starts a notification of its own.
  EXPECT_NE(Netmail("4.msg").find("   1  RING\r   1  AFTER.RING\r\r\n---"), std::string::npos);

  EXPECT_EQ(state_.counters.notificationsWritten, 3);
  const std::vector<std::string> announced = {
      "Writing duplicate report to Node: 2:280/1.0",
      "Writing duplicate report to Node: 1:100/3.7",
      "Writing duplicate report to Node: 2:280/1.0",
  };
  // The heading goes to the screen alone; the lines per node go to both the screen and the log.
  std::vector<std::string> screen = {"Writing duplicate netmail notifications."};
  screen.insert(screen.end(), announced.begin(), announced.end());
  EXPECT_EQ(ScreenRows(), screen);
  EXPECT_EQ(LogLines(), announced);
}

// A CR in a tag would start a line of the netmail's own: in an AreaFix request, a
// command ("+AREA", "%PASSIVE") the remote node chose.
TEST(NodeNetmailBodyTest, ControlBytesOfTagsShowAsQuestionMarks) {
  TallyTable tally;
  AddMessages(tally, "ECHO\r+SECRET.AREA", "Duplicate", kUplink);
  AddMessages(tally, "ECHO\x01X\x7F", "Unknown", kUplink);
  // Rows are numbered from 1, so {1, 1} is the first row alone and {2, 2} the second. The notice
  // opens with its fixed text, which is why only the last line is compared.
  const std::vector<std::string> notice = DuplicateNoticeBody(tally, {1, 1});
  EXPECT_EQ(notice.back(), "   1  ECHO?+SECRET.AREA");
  // Each control byte becomes one question mark, 0x01 and 0x7F alike, so the tag keeps its length
  // and stays on a single line.
  EXPECT_EQ(DisconnectRequestBody(tally, {2, 2}), (std::vector<std::string>{"-ECHO?X?"}));
}

// Neither row qualifies: A is not a duplicate and B has no sender. The heading is still shown, and
// the log stays empty.
TEST_F(NodeNetmailsTest, NoDuplicatesNoNotification) {
  TallyTable tally;
  AddMessages(tally, "A", "Unknown", kUplink);
  AddMessages(tally, "B", "Duplicate", kNoSender);
  WriteDuplicateNotifications(console_, state_.counters, tally, setup_, state_.netmails);
  EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
  EXPECT_EQ(state_.counters.notificationsWritten, 0);
  EXPECT_EQ(ScreenRows(), std::vector<std::string>{"Writing duplicate netmail notifications."});
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(NodeNetmailsTest, UnwrittenNetmailIsReportedNotCounted) {
  // An error of 0 means that no fault is injected and op is not used; the failure then comes from
  // the removed directory itself.
  struct Case {
    const char* name;
    Operation op;
    platform::DosError error;
    bool removeDirectory;
    std::string line;
  };
  const Case cases[] = {
      {"missing directory", Operation::kCreate, 0, true,
       "Unable to write netmail in " + netmail_ + " (error 3)"},
      {"naming refused", Operation::kPublish, platform::dos_error::kAccessDenied, false,
       "Unable to write netmail in " + netmail_ + " (error 5)"},
      {"full disk", Operation::kWrite, platform::dos_error::kDiskWriteError, false,
       "Unable to write netmail in " + netmail_ + " (error 101)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removeDirectory) fs::remove_all(dir_.path() / "netmail");
    TallyTable tally;
    AddMessages(tally, "FIDO.DUPES", "Duplicate", kUplink);
    AddMessages(tally, "A", "Unknown", kUplink);
    // The uplink must be listed, or the second writer would find no password and never try the
    // netmail that is meant to fail.
    fixtures::WriteNodeFiles(dir_.path(), {{kUplink, "SECRET"}});
    // The fixture lives through all three cases, so counters, screen and log are emptied here;
    // otherwise the lines of one case would be found again in the next.
    state_.counters = {};
    screen_.ClearScreen();
    dir_.Write("GECHO.LOG", "");

    // The first such call of each netmail fails; the log is written afterwards.
    if (c.error != 0) dos_.Fail(c.op, c.error);
    WriteDuplicateNotifications(console_, state_.counters, tally, setup_, state_.netmails);
    // A fault is used up by the first call it hits, so it is set anew for the second writer.
    if (c.error != 0) dos_.Fail(c.op, c.error);
    WriteAreaFixRequests(console_, state_.counters, tally, setup_, state_.netmails);

    EXPECT_EQ(state_.counters.notificationsWritten, 0);
    EXPECT_EQ(state_.counters.disconnectsWritten, 0);
    // Each heading is followed by the error line alone. The "Writing ... Node" line is missing
    // because it is shown only for a netmail that was saved.
    EXPECT_EQ(ScreenRows(), (std::vector<std::string>{
                                "Writing duplicate netmail notifications.", c.line,
                                "Writing AreaFix Messages for unknown message areas.", c.line}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{c.line, c.line}));
    // Nothing at all: a netmail that was not saved leaves no file behind.
    EXPECT_TRUE(NetmailFiles().empty());
    // The first case has deleted the directory, so it is made anew, and empty, for the next one.
    fs::remove_all(dir_.path() / "netmail");
    fs::create_directories(dir_.path() / "netmail");
  }
}

TEST_F(NodeNetmailsTest, AreaFixRequestsByteForByte) {
  // One character longer than 16, to show that the password reaches the subject whole.
  const std::string password17 = "ABCDEFGHIJKLMNOPQ";
  fixtures::WriteNodeFiles(
      dir_.path(),
      {{kUplink, "Tr1cky"}, {kPoint, password17}, {kOtherNode, ""}, {kNoSender, "ZERO"}});
  TallyTable tally;
  AddMessages(tally, "NOSENDER", "Unknown area", kNoSender);
  // Three messages in AREA.A still give a single "-AREA.A" line: a request lists areas without
  // counts.
  AddMessages(tally, "AREA.A", "Unknown area", kUplink, 3);
  AddMessages(tally, "AREA.B", "Unknown", kUplink);
  AddMessages(tally, "AREA.C", "Unknown area", kUplink);
  // This node is not in the node file, so its row yields no request and no message on the screen.
  AddMessages(tally, "NOT.LISTED", "Unknown area", {2, 280, 77, 0});
  AddMessages(tally, "DUPES", "Duplicate", kUplink);
  // Same node and type as AREA.A to AREA.C, but the rows in between end that group, so AREA.D goes
  // into a second request to the uplink.
  AddMessages(tally, "AREA.D", "Unknown area", kUplink);
  AddMessages(tally, "POINT.AREA", "Unknown area", kPoint);
  AddMessages(tally, "EMPTY.PASSWORD", "Unknown area", kOtherNode);
  WriteAreaFixRequests(console_, state_.counters, tally, setup_, state_.netmails);

  EXPECT_EQ(NetmailFiles(),
            (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
  const std::string pid = "\x01PID: Morvane v1.02\r";
  const auto msgId1 = [](int n) { return "\x01MSGID: 2:280/5 " + FixedMsgIdNumber(n) + "\r"; };
  // Listed in the node file as 0:0/0.0: a row without a sender gets a request too.
  EXPECT_EQ(Netmail("2.msg"), NodeNetmailBytes("AreaFix", "ZERO", kOwn1, kNoSender,
                                               "\x01INTL 0:0/0 2:280/5\r" + pid + msgId1(0) +
                                                   "-NOSENDER\r" + kTearLines));
  EXPECT_EQ(Netmail("3.msg"), NodeNetmailBytes("AreaFix", "Tr1cky", kOwn1, kUplink,
                                               "\x01INTL 2:280/1 2:280/5\r" + pid + msgId1(1) +
                                                   "-AREA.A\r-AREA.B\r-AREA.C\r" + kTearLines));
  EXPECT_EQ(Netmail("4.msg"), NodeNetmailBytes("AreaFix", "Tr1cky", kOwn1, kUplink,
                                               "\x01INTL 2:280/1 2:280/5\r" + pid + msgId1(2) +
                                                   "-AREA.D\r" + kTearLines));
  // "\x01" and "FMPT" are separate literals because a hex escape takes in every hex digit that
  // follows: "\x01F" would be read as one character, 0x1F. TOPT and INTL begin with letters that
  // are no hex digits and need no split.
  EXPECT_EQ(Netmail("5.msg"),
            NodeNetmailBytes("AreaFix", password17, kOwn2, kPoint,
                             "\x01"
                             "FMPT 2\r"
                             "\x01TOPT 7\r"
                             "\x01INTL 1:100/3.7 1:100/5.2\r" +
                                 pid + "\x01MSGID: 1:100/5.2 " + FixedMsgIdNumber(3) + "\r" +
                                 "-POINT.AREA\r" + kTearLines));
  EXPECT_EQ(Netmail("6.msg"), NodeNetmailBytes("AreaFix", "", kOwn1, kOtherNode,
                                               "\x01INTL 2:280/2 2:280/5\r" + pid + msgId1(4) +
                                                   "-EMPTY.PASSWORD\r" + kTearLines));

  EXPECT_EQ(state_.counters.disconnectsWritten, 5);
  EXPECT_EQ(ScreenRows(), (std::vector<std::string>{
                              "Writing AreaFix Messages for unknown message areas.",
                              "Writing AreaFix message to node: 0:0/0.0",
                              "Writing AreaFix message to node: 2:280/1.0",
                              "Writing AreaFix message to node: 2:280/1.0",
                              "Writing AreaFix message to node: 1:100/3.7",
                              "Writing AreaFix message to node: 2:280/2.0",
                          }));
  // Requests are announced on the screen only, in contrast to the notifications, which are logged
  // as well.
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(NodeNetmailsTest, AreaFixRequestsNeedTheNodeIndex) {
  struct Case {
    const char* name;
    bool indexFile;
    std::uint64_t freeMemory;
    std::int16_t code;
    const char* message;
    std::string warning;  // how the stderr line begins
  };
  // The case without an index has to come first: the second one writes the node files into the
  // same directory, where they stay. Its 59999 free bytes are one short of the 60000 needed, which
  // pins the limit, while 1 << 20 bytes are ample.
  const Case cases[] = {
      {"no NODEFILE.GEX", false, 1 << 20, 255, "Unable to open NODEFILE.GEX",
       "morvane: cannot open NODEFILE.GEX as "},
      {"no memory for the index", true, 59999, 250, "Insuffecient memory.",
       "morvane: not enough memory for the index of NODEFILE.GEX: 59999 bytes free, 60000 "
       "needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.indexFile) fixtures::WriteNodeFiles(dir_.path(), {{kUplink, "SECRET"}});
    fake_.SetFreeMemory(c.freeMemory);
    // Also with no Unknown row at all, the index is needed.
    for (const bool unknownRow : {true, false}) {
      // Each pass reads a setup of its own, so that the error code and message checked below come
      // from this pass and not from an earlier one.
      config::GEchoSetup setup(dos_);
      setup.ReadSetup();
      TallyTable tally;
      if (unknownRow) AddMessages(tally, "A", "Unknown", kUplink);
      screen_.ClearScreen();
      Console console(dos_, screen_);  // the stop's message goes to the first row
      // Stays 0 if nothing is thrown, which matches neither expected code, so a missing stop fails
      // the test.
      int code = 0;
      try {
        WriteAreaFixRequests(console, state_.counters, tally, setup, state_.netmails);
      } catch (const RunStop& stop) {
        code = stop.exitCode;
      }
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(setup.ErrorCode(), c.code);
      EXPECT_EQ(setup.ErrorMessage().str(), c.message);
      const std::vector<std::string> warnings = console.warnings().Take();
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
    }
    EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
    // Only the stop's message: no request was begun.
    EXPECT_EQ(ScreenRows(), std::vector<std::string>{c.message});
  }
}

// With the index present but the record file gone, the writer does not stop the run: it shows its
// heading, finds no record for either node and returns without a netmail. Only a missing index, or
// too little memory for it, throws RunStop in these tests.
TEST_F(NodeNetmailsTest, MissingRecordFileWritesNoRequest) {
  fixtures::WriteNodeFiles(dir_.path(), {{kUplink, "SECRET"}});
  fs::remove(dir_.path() / "NODEFILE.GE");
  TallyTable tally;
  AddMessages(tally, "A", "Unknown", kUplink);
  AddMessages(tally, "B", "Unknown", kOtherNode);
  WriteAreaFixRequests(console_, state_.counters, tally, setup_, state_.netmails);
  EXPECT_EQ(NetmailFiles(), std::vector<std::string>{});
  EXPECT_EQ(state_.counters.disconnectsWritten, 0);
  EXPECT_EQ(ScreenRows(),
            std::vector<std::string>{"Writing AreaFix Messages for unknown message areas."});
}

}  // namespace
}  // namespace morvane::driver
