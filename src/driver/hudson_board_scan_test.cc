#include "driver/hudson_board_scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/screen/screen.h"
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

std::string RowText(int row) { return platform::testing::RowText(platform::TheScreen(), row); }

class HudsonBoardScanTest : public ::testing::Test {
 protected:
  HudsonBoardScanTest() {
    platform::TheScreen().ClearScreen();
    dir_.Write("GECHO.LOG", "");
    state_.paths.hudsonPath = "H:\\HMB\\";
    state_.paths.logFileName = "H:\\GECHO.LOG";
  }
  std::filesystem::path Base() const { return dir_.path() / "HMB"; }
  // Scans board 1 of a base holding `messages`.
  void ScanBoard(const std::vector<HudsonMessage>& messages) {
    HudsonBase base;
    for (const HudsonMessage& m : messages) base.Add(m);
    base.Write(Base());
    ScanHudsonBoard("H001H:\\HMB\\", "Duplicate", state_, tally_);
  }

  TempDir dir_;
  platform::HostDos host_{platform::testing::HostRootAsDriveC({{'H', dir_.path().string()}})};
  platform::ScopedDos scoped_{host_};
  RunState state_;
  TallyTable tally_;
};

TEST_F(HudsonBoardScanTest, TextLinesGiveAreaTypeAndOrigin) {
  const struct {
    const char* name;
    std::string text;
    std::string area, type;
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
  std::vector<HudsonMessage> messages;
  for (const auto& c : cases) messages.push_back({.text = c.text});
  messages.push_back({.board = 2, .text = "AREA:OTHER BOARD\r"});
  ScanBoard(messages);
  ASSERT_EQ(tally_.Count(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TallyRow& row = tally_.Row(static_cast<int>(i) + 1);
    EXPECT_EQ(row.areaTag.str(), cases[i].area) << cases[i].name;
    EXPECT_EQ(row.typeText.str(), cases[i].type) << cases[i].name;
    EXPECT_EQ(row.origin, cases[i].origin) << cases[i].name;
  }
  EXPECT_EQ(RowText(5), "Scanning HUDSON message base forDuplicateMessages.");
  EXPECT_EQ(RowText(6), "Scanning message number: 8");
}

TEST_F(HudsonBoardScanTest, EachOptionDeletesTheTypesItNames) {
  const struct {
    const char* name;
    RunOptions options;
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
    std::filesystem::remove_all(Base());
    state_.options = c.options;
    state_.counters = {};
    const std::string text = c.type.empty() ? "AREA:X\r" : "TYPE: " + c.type + "\rAREA:X\r";
    ScanBoard({{.text = "TYPE: Keep\rAREA:KEEP\r"}, {.text = text}, {.board = 2, .text = text}});
    const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
    EXPECT_EQ(index.substr(3, 2) == "\xFF\xFF", c.deleted) << c.name;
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
  EXPECT_EQ(tally_.Row(1).count, 2u);
  EXPECT_EQ(state_.counters.duplicatesKilled, 2);
  EXPECT_EQ(fixtures::InfoActive(fixtures::ReadBytes(Base() / "MSGINFO.BBS")), 0);
}

TEST_F(HudsonBoardScanTest, AMissingBaseIsCreatedAndABrokenOneEndsTheRun) {
  std::filesystem::create_directories(Base());
  ScanHudsonBoard("H001H:\\HMB\\", "Duplicate", state_, tally_);
  EXPECT_EQ(tally_.Count(), 0);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGINFO.BBS").size(), 406u);
  EXPECT_EQ(RowText(6), "");

  std::filesystem::remove(Base() / "MSGTXT.BBS");
  int code = 0;
  try {
    ScanHudsonBoard("H001H:\\HMB\\", "Duplicate", state_, tally_);
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(RowText(6), "Error opening message base");
  EXPECT_EQ(platform::TheScreen().CursorRow(), 7);
  EXPECT_NE(dir_.Read("GECHO.LOG").find("Error opening message base"), std::string::npos);
}

TEST_F(HudsonBoardScanTest, BothBoardsAreScannedUnlessZero) {
  HudsonBase base;
  base.Add({.board = 7, .text = "AREA:SEVEN\r"});
  base.Add({.board = 12, .text = "AREA:TWELVE\r"});
  base.Write(Base());
  ScanHudsonBoards(0, 12, state_, tally_);
  EXPECT_EQ(state_.areaIdText.str(), "H012H:\\HMB\\");
  ScanHudsonBoards(7, 0, state_, tally_);
  EXPECT_EQ(state_.areaIdText.str(), "H007H:\\HMB\\");
  ASSERT_EQ(tally_.Count(), 2);
  EXPECT_EQ(tally_.Row(1).areaTag.str(), "TWELVE");
  EXPECT_EQ(tally_.Row(2).areaTag.str(), "SEVEN");
}

}  // namespace
}  // namespace morvane::driver
