// The *.MSG area against a real tosser, crashmail, in both directions: the sysop
// netmail that a NOTIFY run writes must be exported by crashmail into a type-2
// packet that holds it whole; and messages that crashmail tosses from a packet
// into *.MSG areas must read back through MsgDirArea as the packet held them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/crashmail.h"
#include "driver/testing/peer_command.h"
#include "driver/testing/program_run.h"
#include "msgarea/msg_dir_area.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/record_fields.h"
#include "testing/bad_message.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

using testing::CrashmailPrefs;
using testing::OnPath;
using testing::PackedMessage;
using testing::ReadPacket;
using testing::RunCommand;
using testing::WritePacket;

// The lines of a message text: each ends at CR, and a LF right after a CR is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Both forms of line end give the same result: "a\r\nb\r" yields "a" with `start` at 2, then the
  // LF at 2 is skipped and "b" is taken from 3. The skip cannot pass `end`, since the character
  // skipped is not the CR.
  for (std::size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1) {
    if (text[start] == '\n' && start > 0) ++start;
    lines.push_back(text.substr(start, end - start));
  }
  // Keeps a last line that has no CR. A text ending at CR gets no extra empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The value of the kludge `keyword` ("\x01TOPT 3" gives "3"), empty when the text has none.
std::string KludgeValue(const std::string& text, const std::string& keyword) {
  for (const std::string& line : Lines(text)) {
    // The 2 counts the \x01 and the blank: for TOPT the value starts at 4 + 2 = 6. A kludge
    // written with a colon needs it in `keyword`, as in "PID:". The first match wins.
    if (line.starts_with("\x01" + keyword + " ")) return line.substr(keyword.size() + 2);
  }
  return {};
}

// Written without a point. The Via line is compared by its beginning, so it matches whether or not
// a point follows.
constexpr const char* kTosserAka = "2:280/99";

class CrashmailNetmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("crashmail")) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"work", "c/gecho/bad", "c/gecho/netmail", "cm/in", "cm/out", "cm/tmp",
                          "cm/pkt", "cm/echo"}) {
      fs::create_directories(dir_.path() / d);
    }
  }

  // Crashmail with our netmail directory as its NETMAIL area and `extra` lines.
  void WritePrefs(const std::string& extra) {
    // `extra` must end with a newline, because the NETMAIL line is joined straight to it.
    dir_.Write("cm.prefs", CrashmailPrefs(dir_ / "cm", "Tosser", kTosserAka) + "IMPORTSEENBY\n" +
                               extra + "NETMAIL \"NETMAIL\" " + kTosserAka + " MSG \"" +
                               (dir_ / "c/gecho/netmail") + "\"\n");
  }
  // Returns crashmail's exit code; its output goes to crashmail.out, which the failing assertions
  // print.
  int Crashmail(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"crashmail", "SETTINGS", dir_ / "cm.prefs"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, {}, dir_ / "work", dir_ / "crashmail.out");
  }
  // Every packet crashmail left in its outbound, read.
  std::vector<PackedMessage> Outbound() {
    std::vector<PackedMessage> messages;
    // Directory order is unspecified, so messages from several packets may come in any order. The
    // one test that uses this expects a single message.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "cm/out")) {
      if (!entry.is_regular_file()) continue;
      // Read takes a path below the temporary directory, hence the conversion from the full path
      // of the entry.
      for (PackedMessage& m :
           ReadPacket(dir_.Read(fs::relative(entry.path(), dir_.path()).string()))) {
        messages.push_back(std::move(m));
      }
    }
    return messages;
  }

  // For the MsgDirArea checks, which open host paths built from dir_. The program under test has
  // its own drive mapping, set in the launch environment.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  TempDir dir_;
};

TEST_F(CrashmailNetmailTest, SysopNetmailIsExportedWhole) {
  fixtures::SetupFields fields;
  // A point address, so that the point has to survive in the kludges of the exported message.
  fields.address = {2, 280, 5, 3};
  fields.sysop = "Jan de Vries";
  fields.badMsgPath = "C:\\GECHO\\BAD\\";
  fields.netmailPath = "C:\\GECHO\\NETMAIL";  // no trailing backslash
  dir_.Write("c/gecho/setup.ge", fixtures::SetupBytes(fields));
  dir_.Write("c/gecho/bad/1.MSG",
             fixtures::BadMessageBytes("FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r"));
  dir_.Write("c/gecho/bad/2.MSG",
             fixtures::BadMessageBytes("FROM: 1:105/42.7\rTYPE: Unknown area\rAREA:OS2PROG\r"));
  testing::Launch launch;
  // NOTIFY asks for the netmail report. DUPLICATE also deletes the bad message of that type, which
  // adds the deletion line to the report, while the unknown area message is only listed.
  launch.arguments = {"NOTIFY", "DUPLICATE"};
  launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c")};
  launch.directory = dir_ / "work";
  launch.errorsPath = dir_ / "morvane.err";
  const testing::Outcome ours = testing::RunProgram(launch);
  ASSERT_EQ(ours.exitCode, 0) << ours.output << ours.errors;
  ASSERT_TRUE(dir_.Exists("c/gecho/netmail/2.msg")) << ours.output;

  // The report is addressed to the system's own address. This node and route make crashmail pack
  // it for that address instead of keeping it.
  WritePrefs("NODE 2:280/5.3 \"\" \"\"\nROUTE \"2:280/5.3\" \"2:280/5.3\" " +
             std::string(kTosserAka) + "\n");
  ASSERT_EQ(Crashmail({"SCAN"}), 0) << dir_.Read("crashmail.out");
  const std::vector<PackedMessage> exported = Outbound();
  ASSERT_EQ(exported.size(), 1u) << dir_.Read("crashmail.out");
  const PackedMessage& m = exported[0];
  EXPECT_EQ(m.from, "Morvane v1.02");
  EXPECT_EQ(m.to, "Jan de Vries");
  EXPECT_EQ(m.subject, "Bad messages Report");
  // Tests the private bit alone; other attribute bits may be set.
  EXPECT_EQ(m.attributes & 0x0001, 0x0001) << "private";
  // Net and node come from the packed message header. Zone and point are checked through the INTL,
  // FMPT and TOPT kludges below.
  EXPECT_EQ(m.origNet, 280);
  EXPECT_EQ(m.origNode, 5);
  EXPECT_EQ(m.destNet, 280);
  EXPECT_EQ(m.destNode, 5);
  EXPECT_EQ(KludgeValue(m.text, "INTL"), "2:280/5.3 2:280/5.3");
  EXPECT_EQ(KludgeValue(m.text, "FMPT"), "3");
  EXPECT_EQ(KludgeValue(m.text, "TOPT"), "3");
  EXPECT_EQ(KludgeValue(m.text, "PID:"), "Morvane v1.02");
  // Only the address is compared; the rest of the MSGID is left open.
  EXPECT_TRUE(KludgeValue(m.text, "MSGID:").starts_with("2:280/5.3 ")) << m.text;
  const std::vector<std::string> lines = Lines(m.text);
  // Crashmail adds its Via line at the end.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(lines.back().starts_with("\x01Via " + std::string(kTosserAka))) << lines.back();
  // Drops the five kludge lines in front and the Via line behind. With the minimum of 6 lines
  // asserted above, the range is empty at worst, never reversed.
  const std::vector<std::string> body(lines.begin() + 5, lines.end() - 1);
  // OS2PROG comes first although its message has the higher number, and the sender given as
  // 2:280/1 is printed with point 0.
  EXPECT_EQ(body, (std::vector<std::string>{
                      "Msgs  Area                                           Type      From",
                      std::string(78, '\xCD'),
                      "   1  OS2PROG                                        Unknown   1:105/42.7",
                      "   1  FIDO.TEST                                      Duplicate 2:280/1.0",
                      "   1  Duplicate message have been deleted.",
                      "",
                      "--- Morvane v1.02",
                  }));
  // Crashmail took the message as sent.
  msgarea::MsgDirArea area(host_);
  // FindFrom selects the message and ReadHeader loads it, so both must come before the test of the
  // sent flag.
  area.SetLocation(dir_ / "c/gecho/netmail");
  area.FindFrom(1);
  area.ReadHeader();
  EXPECT_TRUE(area.TestSent());
}

TEST_F(CrashmailNetmailTest, TossedMessagesReadBackAsThePacketHeldThem) {
  WritePrefs("AREA \"TEST.AREA\" " + std::string(kTosserAka) + " MSG \"" + (dir_ / "cm/echo") +
             "\"\n");
  PackedMessage echo;
  echo.origNode = 7, echo.origNet = 280, echo.destNode = 99, echo.destNet = 280;
  // The two messages carry the two date styles met in packets, this one with a weekday and no
  // seconds, the netmail with seconds. Both must read back as 12-21-93 and 14:05.
  echo.dateTime = "Tue 21 Dec 93 14:05";
  echo.to = "All";
  echo.from = "Joe User";
  echo.subject = "Greetings to every reader of this echo, long subject";
  // Wider than a screen row, yet under the limit of 255 passed to ReadLine below, so it must come
  // back in one piece.
  const std::string longLine(120, 'x');
  echo.text = "AREA:TEST.AREA\r\x01MSGID: 2:280/7 12345678\rHello there\r\r" + longLine +
              "\r--- test\r * Origin: somewhere (2:280/7)\rSEEN-BY: 280/7 99\r\x01PATH: 280/7\r";
  PackedMessage net;
  // The sender's zone and point are not set here; the text supplies them, zone 3 in INTL and point
  // 4 in FMPT.
  net.origNode = 260, net.origNet = 633, net.destNode = 99, net.destNet = 280;
  net.attributes = 0x0001;
  net.dateTime = "21 Dec 93  14:05:33";
  net.to = "Tosser";
  net.from = "Far Away";
  net.subject = "Hi";
  // The literal is split after \x01 because F is a hexadecimal digit and would otherwise be read
  // as part of the escape. INTL names the destination first, then the origin.
  net.text =
      "\x01INTL 2:280/99 3:633/260\r\x01"
      "FMPT 4\rNetmail body\r";
  dir_.Write("cm/in/0badcafe.pkt", WritePacket({3, 633, 260, 0}, {2, 280, 99, 0}, {echo, net}));
  ASSERT_EQ(Crashmail({"TOSS", "NOSECURITY"}), 0) << dir_.Read("crashmail.out");

  msgarea::MsgDirArea area(host_);
  area.SetLocation(dir_ / "cm/echo");
  area.FindFrom(1);
  ASSERT_TRUE(area.WasFound()) << dir_.Read("crashmail.out");
  area.ReadHeader();
  EXPECT_EQ(area.GetFromName(), echo.from);
  EXPECT_EQ(area.GetToName(), echo.to);
  EXPECT_EQ(area.GetSubject(), echo.subject);
  EXPECT_EQ(area.GetDateText(), "12-21-93");
  EXPECT_EQ(area.GetTimeText(), "14:05");
  std::vector<std::string> lines;
  while (!area.AtTextEnd()) lines.push_back(area.ReadLine(255));
  // Crashmail keeps every line but the AREA line; SEEN-BY and PATH lines are its own to
  // rewrite.
  ASSERT_EQ(lines.size(), 9u);
  // The nine lines are these six, then SEEN-BY, PATH and an empty one.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"\x01MSGID: 2:280/7 12345678", "Hello there", "", longLine,
                                      "--- test", " * Origin: somewhere (2:280/7)"}));
  EXPECT_TRUE(lines[6].starts_with("SEEN-BY: ")) << lines[6];
  EXPECT_TRUE(lines[7].starts_with("\x01PATH: 280/7")) << lines[7];
  // Reading ends with one empty line after the last line of text. The netmail below ends the same
  // way, so its expected list has one too.
  EXPECT_EQ(lines[8], "");
  area.FindNext();
  EXPECT_FALSE(area.WasFound());

  // The same object moves to the other directory, so the search and the header read must be done
  // again.
  area.SetLocation(dir_ / "c/gecho/netmail");
  area.FindFrom(1);
  ASSERT_TRUE(area.WasFound());
  area.ReadHeader();
  EXPECT_EQ(area.GetFromName(), net.from);
  EXPECT_EQ(area.GetToName(), net.to);
  EXPECT_EQ(area.GetSubject(), net.subject);
  EXPECT_EQ(area.GetDateText(), "12-21-93");
  EXPECT_EQ(area.GetTimeText(), "14:05");
  NodeAddress address;
  area.GetOrigAddress(address);
  // Put together from several places: 3:633/260 as INTL gives it and point 4 from FMPT.
  EXPECT_EQ(address, (NodeAddress{3, 633, 260, 4}));
  area.GetDestAddress(address);
  // The text has no TOPT kludge, so the destination's point is 0.
  EXPECT_EQ(address, (NodeAddress{2, 280, 99, 0}));
  lines.clear();
  while (!area.AtTextEnd()) lines.push_back(area.ReadLine(78));
  // The kludges that supplied the address still come back as ordinary lines of the text.
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01INTL 2:280/99 3:633/260",
                                             "\x01"
                                             "FMPT 4",
                                             "Netmail body", ""}));
}

}  // namespace
}  // namespace morvane::driver
