// Whole runs with N-SYSOP and DISCONNECT: the netmails to other nodes, byte for
// byte, with what the screen, the log and the report say about them. One tally
// row per zone keeps the order after the zone sort independent of the order in
// which the directory yields the bad messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "driver/testing/node_netmail_bytes.h"
#include "platform/testing/screen_rows.h"
#include "testing/bad_message.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;

using testing::FixedMsgIdNumber;
using testing::kNoticeHead;
using testing::kTearLines;
using testing::NodeNetmailBytes;

// Runs the whole program on a scratch tree that stands for drive C: and compares the netmails,
// screen, log and report it leaves. The fixture lays down a setup with two own addresses, a node
// file with one listed node and five bad messages. Each test leaves that tree as it is or takes
// one piece away, calls Run once and reads the results back. The first test follows the normal
// path, notifications first and AreaFix requests after them; the other two remove the node index
// or the netmail directory, to pin where a run stops and what it still does after a failed write.
const NodeAddress kOwn1{2, 280, 5, 0};
const NodeAddress kOwn2{1, 100, 5, 0};
const NodeAddress kZone1Node{1, 100, 3, 0};
const NodeAddress kUplink{2, 280, 1, 0};
const NodeAddress kZone3Node{3, 633, 260, 0};

class NodeNetmailsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::SetupFields fields;
    fields.address = kOwn1;
    fields.sysop = "Sysop Name";
    fields.badMsgPath = "C:\\GECHO\\BAD\\";
    fields.netmailPath = "C:\\GECHO\\NETMAIL\\";
    fields.logFileName = "C:\\GECHO\\GECHO.LOG";
    dir().Write("c/gecho/setup.ge", testing::SetupBytesWithSecondAddress(fields, kOwn2));
    dir().Write("c/gecho/gecho.log", "");
    fs::create_directories(dir().path() / "c/gecho/netmail");
    // Only 2:280/1 is listed, so it is the one node whose password a request can carry.
    fixtures::WriteNodeFiles(dir().path() / "c/gecho", {{kUplink, "Tr1cky"}});
    // Messages 2 and 3 name the same area and sender, so they end up as one line with a count of 2
    // in a single notification, not as two netmails.
    Bad(2, "FROM: 1:100/3\rTYPE: Duplicate\rAREA:ONE.DUPES\r");
    Bad(3, "FROM: 1:100/3\rTYPE: Duplicate\rAREA:ONE.DUPES\r");
    Bad(4, "FROM: 2:280/1\rTYPE: Unknown area\rAREA:UNKNOWN.A\r");
    Bad(5, "FROM: 3:633/260\rTYPE: Duplicate\rAREA:THREE.DUPES\r");
    // Without a FROM line there is no node to write to: this duplicate must add neither a netmail
    // nor an announcement to the results.
    Bad(6, "TYPE: Duplicate\rAREA:NO.SENDER\r");
  }

  const platform::testing::TempDir& dir() { return run_.dir(); }
  void Bad(int number, std::string_view text) {
    dir().Write("c/gecho/bad/" + std::to_string(number) + ".MSG", fixtures::BadMessageBytes(text));
  }
  std::string Netmail(int number) {
    return dir().Read("c/gecho/netmail/" + std::to_string(number) + ".msg");
  }
  std::vector<std::string> NetmailNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir().path() / "c/gecho/netmail")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The log's lines after their time stamps.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    const std::string log = dir().Read("c/gecho/gecho.log");
    // Lines end at CR LF. The lone CR before the dashes of the "Firing up" line has no LF after
    // it, so it stays part of that line's text.
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = log.substr(start, end - start);
      // A stamped line begins with "# " and loses its first 12 characters; the "Firing up" line
      // has no stamp and is kept whole.
      texts.push_back(line.rfind("# ", 0) == 0 ? line.substr(12) : line);
    }
    return texts;
  }
  testing::InProcessRun run_;
};

TEST_F(NodeNetmailsRunTest, NotificationsAndRequestsOfOneRun) {
  const RunResult result = run_.Run({"N-SYSOP", "DISCONNECT"});
  ASSERT_EQ(result.exitCode, 0) << StopLine(result);

  // Numbering starts at 2 in an empty netmail directory. Two notifications and then one request
  // take 2, 3 and 4.
  EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  const std::string pid = "\x01PID: Morvane v1.02\r";
  // One serial after the other, although the clock stands still.
  const auto msgIdOwn1 = [](int n) { return "\x01MSGID: 2:280/5 " + FixedMsgIdNumber(n) + "\r"; };
  // Zone 1: from address number 2, the first in the zone.
  EXPECT_EQ(Netmail(2), NodeNetmailBytes("Sysop", "Duplicate messages Report", kOwn2, kZone1Node,
                                         "\x01INTL 1:100/3 1:100/5\r" + pid +
                                             "\x01MSGID: 1:100/5 " + FixedMsgIdNumber(0) + "\r" +
                                             kNoticeHead + "   2  ONE.DUPES\r" + kTearLines));
  // Zone 3: no address of ours is in it, so address number 1.
  EXPECT_EQ(Netmail(3), NodeNetmailBytes("Sysop", "Duplicate messages Report", kOwn1, kZone3Node,
                                         "\x01INTL 3:633/260 2:280/5\r" + pid + msgIdOwn1(1) +
                                             kNoticeHead + "   1  THREE.DUPES\r" + kTearLines));
  // The request comes last because notifications are written first, yet it takes serial 2 from the
  // same sequence that gave them 0 and 1.
  EXPECT_EQ(Netmail(4), NodeNetmailBytes("AreaFix", "Tr1cky", kOwn1, kUplink,
                                         "\x01INTL 2:280/1 2:280/5\r" + pid + msgIdOwn1(2) +
                                             "-UNKNOWN.A\r" + kTearLines));

  const std::string dump = run_.ScreenDump();
  for (const char* line :
       {"Writing duplicate netmail notifications.", "Writing duplicate report to Node: 1:100/3.0",
        "Writing duplicate report to Node: 3:633/260.0",
        "Writing AreaFix Messages for unknown message areas.",
        "Writing AreaFix message to node: 2:280/1.0"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  }
  // The log names the notifications only; the AreaFix heading and request lines checked above
  // appear on the screen and must not turn up here.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "\r----------  Morvane v1.02 Firing up",
                            "Writing duplicate report to Node: 1:100/3.0",
                            "Writing duplicate report to Node: 3:633/260.0",
                            "Done.",
                        }));
  const std::string report = dir().Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("   2  Duplicate Notifications have been written.\r\n"), std::string::npos);
  EXPECT_NE(report.find("   1  Disconnect messages have been written.\r\n"), std::string::npos);
  // The AreaFix password is in the request's subject and nowhere else.
  for (const std::string& text : {dump, dir().Read("c/gecho/gecho.log"), report}) {
    EXPECT_EQ(text.find("Tr1cky"), std::string::npos);
  }
}

TEST_F(NodeNetmailsRunTest, WithoutTheNodeIndexTheRunStopsAfterTheNotifications) {
  // The notifications do not use the index, so both are already saved when the AreaFix step fails
  // to open it.
  fs::remove(dir().path() / "c/gecho/NODEFILE.GEX");
  const RunResult result = run_.Run({"N-SYSOP", "DISCONNECT"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(StopLine(result), "");
  EXPECT_EQ(NetmailNames(), (std::vector<std::string>{"2.msg", "3.msg"}));
  // The cursor stands on the row below the last line written, so the stop's message is one row up.
  const int row = run_.screen().CursorRow() - 1;
  EXPECT_EQ(platform::testing::RowText(run_.screen(), row), "Unable to open NODEFILE.GEX");
  // The low four bits of a text attribute are the foreground colour; 12 is light red.
  EXPECT_EQ(run_.screen().CellAt(1, row).attribute & 0x0F, 12);
  EXPECT_EQ(LogTexts().back(), "ERROR: Unable to open NODEFILE.GEX");
  // The stop comes before the report is written, so the notifications that were saved are not
  // reported there.
  EXPECT_FALSE(dir().Exists("work/MORVANE.RPT"));
}

TEST_F(NodeNetmailsRunTest, NetmailsThatCannotBeWrittenAreNotCounted) {
  fs::remove_all(dir().path() / "c/gecho/netmail");
  const RunResult result = run_.Run({"N-SYSOP", "DISCONNECT"});
  ASSERT_EQ(result.exitCode, 3) << StopLine(result);  // the first netmail lost
  // One warning for each netmail lost: two notifications and one request. A failed write does not
  // end the run, which still tries the rest and logs "Done."
  EXPECT_EQ(result.warnings.size(), 3u);
  const std::string unable = "Unable to write netmail in C:\\GECHO\\NETMAIL\\ (error 3)";
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"\r----------  Morvane v1.02 Firing up", unable,
                                                  unable, unable, "Done."}));
  const std::string dump = run_.ScreenDump();
  // A node is announced only once its netmail is saved, so neither kind of announcement may show.
  EXPECT_EQ(dump.find("Writing duplicate report to Node:"), std::string::npos);
  EXPECT_EQ(dump.find("Writing AreaFix message to node:"), std::string::npos);
  const std::string report = dir().Read("work/MORVANE.RPT");
  EXPECT_NE(report.find("   0  Duplicate Notifications have been written.\r\n"), std::string::npos);
  EXPECT_NE(report.find("   0  Disconnect messages have been written.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace morvane::driver
