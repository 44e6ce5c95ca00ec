/*
 * Runs the board scan in this process on message bases written into a temporary directory, and
 * checks the tally rows, the counters, the screen rows and the bytes left in the base files. A
 * test fills a HudsonBase in memory, writes it under Base() and scans it through a drive H: that
 * stands for the temporary directory. Tally, counters and options belong to the fixture and carry
 * over from one scan to the next within a test, so a test that scans repeatedly either resets them
 * or relies on the sum. One test forks a writer, to scan a base that is growing.
 */
#include "driver/hudson_board_scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/run_values.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/screen_rows.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

using fixtures::HudsonBase;
using fixtures::HudsonMessage;
using platform::testing::TempDir;
using testing::RunValues;

class HudsonBoardScanTest : public ::testing::Test {
 protected:
  HudsonBoardScanTest() {
    // The log starts empty, so an error line found in it later was written by the scan.
    dir_.Write("GECHO.LOG", "");
    console_.SetLogFile("H:\\GECHO.LOG");
  }
  std::filesystem::path Base() const { return dir_.path() / "HMB"; }
  std::string RowText(int row) const { return platform::testing::RowText(screen_, row); }
  void ScanArea(std::string_view areaId) {
    ScanHudsonBoard(console_, state_.options, state_.counters, areaId, "Duplicate", tally_);
  }
  void ScanBoards(std::uint8_t first, std::uint8_t second) {
    ScanHudsonBoards(console_, state_.options, state_.counters, "H:\\HMB\\", first, second, tally_);
  }
  // Scans board 1 of a base holding `messages`.
  void ScanBoard(const std::vector<HudsonMessage>& messages) {
    HudsonBase base;
    for (const HudsonMessage& m : messages) base.Add(m);
    base.Write(Base());
    // The area id is "H", the board in three digits and the directory. Messages built without a
    // board number land on this board 1.
    ScanArea("H001H:\\HMB\\");
  }

  // Members are constructed in this order and need it: the host maps H: to the path of dir_, and
  // the console is built on the host and the screen.
  TempDir dir_;
  platform::HostDos host_{platform::testing::HostRootAsDriveC({{'H', dir_.path().string()}})};
  platform::TextScreen screen_;
  Console console_{host_, screen_};
  RunValues state_;
  TallyTable tally_;
};

TEST_F(HudsonBoardScanTest, TextLinesGiveAreaTypeAndOrigin) {
  const struct {
    const char* name;
    std::string text;
    std::string area, type;
    // Zone, net, node and point: "2:280/1.5" is {2, 280, 1, 5}. It stays all zero when the text
    // has no FROM line.
    NodeAddress origin;
  } cases[] = {
      {"GEcho's three lines",
       "TYPE: Security violation\rFROM: 2:280/1.5\rAREA:TEST\rbody\r",
       "TEST",
       "Security violation",
       {2, 280, 1, 5}},
      {"no TYPE line", "FROM: 1:105/42\rAREA:X\r", "X", "Duplicate", {1, 105, 42, 0}},
      {"no AREA line", "TYPE: Refused\r", "", "Refused", {}},
      // The area is the line from its sixth character on, wherever "AREA:" stands.
      {"AREA: later in a line", "xx AREA:FOO\r", "EA:FOO", "Duplicate", {}},
      {"FROM and TYPE on one line", "FROM: 2:280/5.1 TYPE: Secure\r", "", "Secure", {2, 280, 5, 0}},
      {"lines after AREA are not read", "AREA:A\rTYPE: late\r", "A", "Duplicate", {}},
      {"last line without a CR", "TYPE: Last", "", "Last", {}},
      {"wrapped at 78", std::string(80, 'x') + " TYPE: Wrapped\r", "", "Wrapped", {}},
  };
  // The cases differ in area or type, so each one gets a tally row of its own, in message order.
  std::vector<HudsonMessage> messages;
  for (const auto& c : cases) messages.push_back({.text = c.text});
  // A message on board 2 must add no row, which the count below would show.
  messages.push_back({.board = 2, .text = "AREA:OTHER BOARD\r"});
  ScanBoard(messages);
  ASSERT_EQ(tally_.Count(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Tally rows are numbered from 1, the cases from 0.
    const TallyRow& row = tally_.Row(static_cast<int>(i) + 1);
    EXPECT_EQ(row.areaTag.str(), cases[i].area) << cases[i].name;
    EXPECT_EQ(row.typeText.str(), cases[i].type) << cases[i].name;
    EXPECT_EQ(row.origin, cases[i].origin) << cases[i].name;
  }
  EXPECT_EQ(RowText(5), "Scanning HUDSON message base forDuplicateMessages.");
  // The last number shown is 8, the messages of board 1; the ninth message of the base is on board
  // 2.
  EXPECT_EQ(RowText(6), "Scanning message number: 8");
}

TEST_F(HudsonBoardScanTest, EachOptionDeletesTheTypesItNames) {
  const struct {
    const char* name;
    RunOptions options;
    // Empty means that the text gets no TYPE line, so the default type decides.
    std::string type;
    bool deleted;
    RunCounters counters;
  } cases[] = {
      {"duplicate", {.killDuplicates = true}, "Duplicate", true, {.duplicatesKilled = 1}},
      {"no TYPE line is a duplicate", {.killDuplicates = true}, "", true, {.duplicatesKilled = 1}},
      {"security", {.killSecurity = true}, "Security violation", true, {.securityKilled = 1}},
      {"unknown", {.killUnknown = true}, "Unknown area", true, {.unknownKilled = 1}},
      {"letter case counts", {.killDuplicates = true}, "duplicate", false, {}},
      {"option not given", {.killSecurity = true}, "Duplicate", false, {}},
      {"two words, two options",
       {.killDuplicates = true, .killSecurity = true},
       "Dupli-Secur",
       true,
       {.duplicatesKilled = 1, .securityKilled = 1}},
  };
  for (const auto& c : cases) {
    // Each case starts from a new base and zero counters, because a scan adds to the counters it
    // is given.
    std::filesystem::remove_all(Base());
    state_.options = c.options;
    state_.counters = {};
    const std::string text = c.type.empty() ? "AREA:X\r" : "TYPE: " + c.type + "\rAREA:X\r";
    // The message under test stands between one of a type no option names and a copy of itself on
    // board 2; both neighbours must survive.
    ScanBoard({{.text = "TYPE: Keep\rAREA:KEEP\r"}, {.text = text}, {.board = 2, .text = text}});
    const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
    // An index entry is three bytes: the message number, low byte first, then the board. FF FF as
    // the number marks a deleted message, and offset 3 is the second entry.
    EXPECT_EQ(index.substr(3, 2) == "\xFF\xFF", c.deleted) << c.name;
    // The length is given because the zero byte would otherwise end the literal.
    EXPECT_EQ(index.substr(0, 2), std::string("\x01\x00", 2)) << c.name;
    EXPECT_EQ(index.substr(6, 2), std::string("\x03\x00", 2)) << c.name;  // another board
    EXPECT_EQ(state_.counters.duplicatesKilled, c.counters.duplicatesKilled) << c.name;
    EXPECT_EQ(state_.counters.securityKilled, c.counters.securityKilled) << c.name;
    EXPECT_EQ(state_.counters.unknownKilled, c.counters.unknownKilled) << c.name;
    EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(HudsonBoardScanTest, EveryMessageOfTheBoardCounts) {
  state_.options.killDuplicates = true;
  ScanBoard({{.from = "GEcho", .to = "GEcho", .text = "AREA:A\r"},
             {.text = "AREA:A\r", .deleted = true},
             {.text = "AREA:A\r"}});
  ASSERT_EQ(tally_.Count(), 1);
  // The message already deleted is not counted, while one from and to GEcho is counted like the
  // others.
  EXPECT_EQ(tally_.Row(1).count, 2u);
  EXPECT_EQ(state_.counters.duplicatesKilled, 2);
  EXPECT_EQ(fixtures::InfoActive(fixtures::ReadBytes(Base() / "MSGINFO.BBS")), 0);
}

TEST_F(HudsonBoardScanTest, AMissingBaseIsCreatedAndABrokenOneEndsTheRun) {
  std::filesystem::create_directories(Base());
  ScanArea("H001H:\\HMB\\");
  EXPECT_EQ(tally_.Count(), 0);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGINFO.BBS").size(), 406u);
  EXPECT_EQ(RowText(6), "");

  // With one file gone the base is neither absent nor whole, so it is refused instead of being
  // created anew.
  std::filesystem::remove(Base() / "MSGTXT.BBS");
  // Stays 0 if the scan returns normally, so a missing stop also fails the check for 2.
  int code = 0;
  try {
    ScanArea("H001H:\\HMB\\");
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(RowText(6), "Error opening message base");
  EXPECT_EQ(screen_.CursorRow(), 7);
  EXPECT_NE(dir_.Read("GECHO.LOG").find("Error opening message base"), std::string::npos);
}

TEST_F(HudsonBoardScanTest, BothBoardsAreScannedUnlessZero) {
  HudsonBase base;
  base.Add({.board = 7, .text = "AREA:SEVEN\r"});
  base.Add({.board = 12, .text = "AREA:TWELVE\r"});
  base.Write(Base());
  ScanBoards(0, 12);
  ASSERT_EQ(tally_.Count(), 1);
  EXPECT_EQ(tally_.Row(1).areaTag.str(), "TWELVE");
  ScanBoards(7, 0);
  ASSERT_EQ(tally_.Count(), 2);
  // The second call appends to the same tally, so the row of the first stays in place.
  EXPECT_EQ(tally_.Row(1).areaTag.str(), "TWELVE");
  EXPECT_EQ(tally_.Row(2).areaTag.str(), "SEVEN");
}

// Another program saves "TYPE: Unknown" messages, its text last, while deleting scans run one
// after another: a message met before its text exists is not taken for the default type.
TEST_F(HudsonBoardScanTest, AMessageBeingWrittenIsNotDeletedAsADuplicate) {
  constexpr int kSaves = 40;
  ScanBoard({{.text = "TYPE: Duplicate\rAREA:OLD\r"}, {.board = 2, .text = "AREA:OTHER\r"}});
  // The child leaves through _exit, so it runs neither the destructors of the copied fixture nor
  // the rest of the test program.
  const pid_t writer = fork();
  if (writer == 0) {
    for (int k = 1; k <= kSaves; ++k) {
      const fixtures::HudsonMessage message{
          .board = 1, .text = "TYPE: Unknown\rAREA:NEW" + std::to_string(k) + "\r"};
      if (fixtures::SaveLikeATosser(Base(), message, std::chrono::milliseconds(3)) == 0) _exit(1);
    }
    _exit(0);
  }
  ASSERT_GT(writer, 0);
  state_.options.killDuplicates = true;
  int status = 0;
  for (bool writing = true; writing;) {
    // The writer is polled before the scan, so the last scan starts after the writer has ended and
    // meets all its messages complete.
    writing = waitpid(writer, &status, WNOHANG) == 0;
    ScanHudsonBoard(console_, state_.options, state_.counters, "H001H:\\HMB\\", "Duplicate",
                    tally_);
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The one duplicate is the OLD message, deleted once over all the scans; a higher count means a
  // new message was taken for the default type.
  EXPECT_EQ(state_.counters.duplicatesKilled, 1);
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
  const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
  ASSERT_EQ(index.size(), 3u * (2 + kSaves));
  for (int k = 1; k <= kSaves; ++k) {
    // Two messages precede the saved ones, so message k has entry 1 + k counted from 0: the first
    // is at byte 6.
    EXPECT_NE(index.substr(3u * (1 + k), 2), "\xFF\xFF") << "message " << k << " deleted";
  }
}

// Without a kill option the scan writes nothing into the base, whatever shape it is in: here
// a delete cut off after the header, record sets whose index entry is marked deleted while
// their header is not (at the end and before it), and counters that disagree with the index.
TEST_F(HudsonBoardScanTest, AScanWithoutKillOptionsWritesNothing) {
  HudsonBase base;
  base.Add({.text = "TYPE: Unknown\r"});
  base.Add({.text = "TYPE: Duplicate\r"});
  base.Add({.text = "TYPE: Duplicate\r"});
  base.Add({.text = "TYPE: Unknown\r"});
  // Byte 24 of a header holds the deleted mark in its lowest bit. Record 0 now has it in the
  // header alone, records 1 and 3 in the index alone.
  base.headers[24] = 1;
  base.index.replace(3, 2, "\xFF\xFF");
  base.index.replace(9, 2, "\xFF\xFF");
  base.info[4] = 9;
  base.Write(Base());
  // The second pass shows that the first left nothing behind that changes the result.
  for (int run = 0; run < 2; ++run) {
    TallyTable tally;
    ScanHudsonBoard(console_, state_.options, state_.counters, "H001H:\\HMB\\", "Duplicate", tally);
    EXPECT_EQ(tally.Count(), 2);  // the records whose index entry is live
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGINFO.BBS"), base.info);
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGIDX.BBS"), base.index);
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGTOIDX.BBS"), base.toIndex);
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGHDR.BBS"), base.headers);
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGTXT.BBS"), base.text);
  }

  // A run that may delete, even one that deletes nothing, leaves the message whose delete was
  // cut off live again and the counters those of the index.
  state_.options = {.killSecurity = true};
  ScanHudsonBoard(console_, state_.options, state_.counters, "H001H:\\HMB\\", "Duplicate", tally_);
  std::string info = fixtures::ReadBytes(Base() / "MSGINFO.BBS");
  EXPECT_EQ(fixtures::InfoActive(info), 2);
  EXPECT_EQ(fixtures::InfoBoard(info, 1), 2);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGHDR.BBS")[24], 0);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGIDX.BBS"), base.index);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGTOIDX.BBS"), base.toIndex);

  state_.options = {.killDuplicates = true};
  ScanHudsonBoard(console_, state_.options, state_.counters, "H001H:\\HMB\\", "Duplicate", tally_);
  // Only the third record is deleted and counted; the second is a duplicate too, but its index
  // entry was already marked.
  EXPECT_EQ(state_.counters.duplicatesKilled, 1);
  info = fixtures::ReadBytes(Base() / "MSGINFO.BBS");
  EXPECT_EQ(fixtures::InfoActive(info), 1);
  EXPECT_EQ(fixtures::InfoBoard(info, 1), 1);
  // Deleting overwrites the number and keeps the board byte, so each entry still ends in 01.
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGIDX.BBS"),
            std::string("\x01\x00\x01\xFF\xFF\x01\xFF\xFF\x01\xFF\xFF\x01", 12));
}

// The directory of the base is cut to 50 characters and then ends with a backslash.
TEST_F(HudsonBoardScanTest, ADirectoryOf50CharactersKeepsItsBackslash) {
  // "H:\" and "MSGBASE\" take 11 characters, which leaves 39 for the folder name.
  const std::string folder = "MSGBASE\\" + std::string(50 - 11, 'H');  // "H:\" and this: 50
  HudsonBase base;
  base.Add({.text = "AREA:BASE\r"});
  base.Add({.text = "AREA:BASE\r"});
  base.Write(dir_.path() / "MSGBASE" / std::string(50 - 11, 'H'));
  const std::string directory = "H:\\" + folder;
  ASSERT_EQ(directory.size(), 50u);
  // The directory is passed without a closing backslash, which the scan has to add after the 50
  // characters.
  ScanHudsonBoard(console_, state_.options, state_.counters, "H001" + directory, "Duplicate",
                  tally_);
  EXPECT_EQ(tally_.Row(1).count, 2);
  // A missing base is created, so a shortened name or a lost backslash would show as a further
  // entry beside the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path() / "MSGBASE"), {}), 1);
}

}  // namespace
}  // namespace morvane::driver
