// The BadMessage scan on one thread: the parse of each file, the options,
// the order of the files, the failures that end the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/bad_message_scan_harness.h"

namespace morvane::driver {
namespace {

using fixtures::BadMessageBytes;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;
using testing::BadMessageScanTest;
using testing::RunValues;

// Body lines of `size` bytes in all, the last one ended by CR.
std::string Filler(std::size_t size) {
  std::string text;
  while (text.size() + 40 < size) text += std::string(39, 'w') + '\r';
  text += std::string(size - text.size() - 1, 'v') + '\r';
  return text;
}

TEST_F(BadMessageScanTest, TextLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string area, type;
    NodeAddress origin;
  };
  const std::string longTag(300, 't');
  const Case cases[] = {
      {"three lines",
       "FROM: 2:280/1\rTYPE: Duplicate\rAREA:TEST\rbody\r",
       "TEST",
       "Duplicate",
       {2, 280, 1, 0}},
      {"CR LF ends",
       "FROM: 2:280/1.5\r\nTYPE: Security violation\r\nAREA:X\r\n",
       "X",
       "Security violation",
       {2, 280, 1, 5}},
      {"area not at the start", "  AREA:X\rTYPE: T\r", "", "T", {}},
      {"type anywhere in the line", "xx TYPE: Unknown area\r", "", "Unknown area", {}},
      {"later lines replace",
       "FROM: 1:1/1\rFROM: 3:3/3\rTYPE: a\rTYPE: b\r",
       "",
       "b",
       {3, 3, 3, 0}},
      {"nothing after the area line", "AREA:A\rFROM: 1:1/1\rTYPE: t\r", "A", "", {}},
      {"FROM before TYPE in one line", "FROM: 1:1/1 TYPE: t\r", "", "", {1, 1, 0, 0}},
      {"no blank after the keyword", "FROM:2:280/1\rTYPE:Dupe\r", "", "upe", {0, 280, 1, 0}},
      {"keyword alone", "FROM:\rTYPE:\rAREA:\r", "", "", {}},
      {"end-of-file mark", "FROM: 2:280/1\r\x1ATYPE: t\rAREA:A\r", "", "", {2, 280, 1, 0}},
      {"mark inside the area line",
       "AREA:AB\x1A"
       "CD\r",
       "AB",
       "",
       {}},
      {"no CR at all", "TYPE: t", "", "t", {}},
      {"area line without CR", "TYPE: t\rAREA:LAST", "LAST", "t", {}},
      {"lone LF does not end a line", "TYPE: t\nAREA:X\r", "", "t\nAREA:X", {}},
      {"NUL bytes stay", std::string("TYPE: a\0b\rAREA:Z\r", 17), "Z", std::string("a\0b", 3), {}},
      {"line cut at 255", "AREA:" + longTag + "\r", longTag.substr(0, 250), "", {}},
      {"rest of a long line skipped",
       "TYPE: " + std::string(100000, 'x') + "AREA:NO\rAREA:YES\r",
       "YES",
       std::string(249, 'x'),
       {}},
      {"absurd address", "FROM: 99999:-1/$FFFF.70000\r", "", "", {34463, 65535, 65535, 4464}},
      {"no text", "", "", "", {}},
      // The first read takes 4096 bytes, the header's 190 and 3906 of text.
      {"area line beyond the first block", Filler(4500) + "TYPE: t\rAREA:FAR\r", "FAR", "t", {}},
      {"area line across the end of the block", Filler(3900) + "AREA:SPLIT\r", "SPLIT", "", {}},
      {"CR at the end of the block, LF after it", Filler(3906) + "\nAREA:NEXT\r", "NEXT", "", {}},
      {"mark in the second block", Filler(3900) + "TYPE: a\x1A" + "b\rAREA:NO\r", "", "a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurrentMessage m = Parse(BadMessageBytes(c.text));
    EXPECT_EQ(m.curArea.str(), c.area);
    EXPECT_EQ(m.curType.str(), c.type);
    EXPECT_EQ(m.curOrigin, c.origin);
  }
}

TEST_F(BadMessageScanTest, ShortFilesLeaveNoOldHeaderBytes) {
  Parse(BadMessageBytes("", "GEcho", "GEcho"));
  ASSERT_TRUE(msgarea::IsGEchoToGEcho(header_));
  // Three bytes that, over the old header, would read "GEcho" to "GEcho" again.
  const CurrentMessage m = Parse("GEc");
  EXPECT_FALSE(msgarea::IsGEchoToGEcho(header_));
  EXPECT_EQ(header_[3], 0);
  EXPECT_TRUE(m.curArea.empty());
  Parse("");
  EXPECT_EQ(header_[0], 0);
  // Lines within the 190 bytes are header bytes, never text.
  EXPECT_TRUE(Parse("TYPE: Duplicate\rAREA:SHORT\r").curArea.empty());
}

// A header whose bytes spell GEcho's lines does not count: the text begins at byte 190.
TEST_F(BadMessageScanTest, LinesInTheHeaderAreNoText) {
  const CurrentMessage m =
      Parse(BadMessageBytes("TYPE: t\r", "\rAREA:FROMNAME\r", "\rFROM: 1:2/3\r"));
  EXPECT_TRUE(m.curArea.empty());
  EXPECT_EQ(m.curType.str(), "t");
  EXPECT_EQ(m.curOrigin, NodeAddress{});
}

TEST_F(BadMessageScanTest, GEchoToGEchoIsLeftAlone) {
  state_.options.killDuplicates = true;
  dir_.Write("1.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:A\r", "GEcho", "GEcho"));
  dir_.Write("2.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:B\r", "GEcho", "Sysop"));
  dir_.Write("3.MSG",
             BadMessageBytes("TYPE: Duplicate\rAREA:C\r", "GEcho Mail Processor", "GEchoX"));
  Scan();
  EXPECT_TRUE(dir_.Exists("1.MSG"));
  EXPECT_FALSE(dir_.Exists("2.MSG"));
  EXPECT_TRUE(dir_.Exists("3.MSG"));
  ASSERT_EQ(tally_.Count(), 1);
  EXPECT_EQ(tally_.Row(1).areaTag.str(), "B");
  EXPECT_EQ(state_.counters.duplicatesKilled, 1);
}

TEST_F(BadMessageScanTest, AtMostOneOptionDeletes) {
  struct Case {
    const char* type;
    bool dup, sec, unk;
    bool deleted;
    int duplicates, security, unknown;
  };
  const Case cases[] = {
      {"Duplicate", false, true, false, false, 0, 0, 0},
      {"Duplicate", true, false, false, true, 1, 0, 0},
      {"Duplicate Security", true, true, false, true, 1, 0, 0},
      {"Duplicate Security", false, true, false, true, 0, 1, 0},
      {"Security violation", true, true, true, true, 0, 1, 0},
      {"Unknown area", true, true, true, true, 0, 0, 1},
      {"unknown area", false, false, true, false, 0, 0, 0},
      {"", true, true, true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    dir_.Write("9.MSG", "x");
    CurrentMessage m;
    m.curType = c.type;
    RunValues state;
    state.options.killDuplicates = c.dup;
    state.options.killSecurity = c.sec;
    state.options.killUnknown = c.unk;
    Kill("9.MSG", m, state);
    EXPECT_EQ(!dir_.Exists("9.MSG"), c.deleted);
    EXPECT_EQ(state.counters.duplicatesKilled, c.duplicates);
    EXPECT_EQ(state.counters.securityKilled, c.security);
    EXPECT_EQ(state.counters.unknownKilled, c.unknown);
  }
}

TEST_F(BadMessageScanTest, WhatTheSearchFinds) {
  dir_.Write("1.MSG", BadMessageBytes("AREA:UPPER\r"));
  dir_.Write("2.msg", BadMessageBytes("AREA:LOWER\r"));
  dir_.Write("ABC.MSG", BadMessageBytes("AREA:NAMED\r"));
  dir_.Write(".5.MSG", BadMessageBytes("AREA:HIDDEN\r"));
  dir_.Write("6.MSG/inside", "");
  dir_.Write("7.TXT", BadMessageBytes("AREA:OTHER\r"));
  Scan();
  std::set<std::string> areas;
  for (const TallyRow& row : tally_.Rows()) areas.insert(row.areaTag.str());
  EXPECT_EQ(areas, (std::set<std::string>{"UPPER", "LOWER", "NAMED"}));
  EXPECT_EQ(screen_.CursorRow(), 6);
  EXPECT_EQ(screen_.CursorColumn(), 1);
  EXPECT_EQ(console_.MessageRow(), 5);
}

// BadMsgPath is followed by "*.MSG" as it stands: empty is the current
// directory, and without a final separator its last part starts the wildcard.
TEST_F(BadMessageScanTest, BadMsgPathIsUsedAsItStands) {
  dir_.Write("BAD/1.MSG", BadMessageBytes("AREA:INSIDE\r"));
  dir_.Write("BAD1.MSG", BadMessageBytes("AREA:BESIDE\r"));
  dir_.Write("2.MSG", BadMessageBytes("AREA:CURRENT\r"));
  struct Case {
    std::string path;
    std::set<std::string> areas;
  };
  const Case cases[] = {
      {dir_.path().string() + "/BAD/", {"INSIDE"}},
      {dir_.path().string() + "/BAD", {"BESIDE"}},
      {"", {"BESIDE", "CURRENT"}},
  };
  platform::testing::ScopedCurrentDir current(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TallyTable tally;
    state_.paths.badMsgPath = c.path;
    Scan(state_, tally);
    std::set<std::string> areas;
    for (const TallyRow& row : tally.Rows()) areas.insert(row.areaTag.str());
    EXPECT_EQ(areas, c.areas);
  }
}

TEST_F(BadMessageScanTest, StatusRowShowsTheLastFile) {
  screen_.ClearScreen();
  dir_.Write("12345.MSG", BadMessageBytes("AREA:A\r"));
  Scan();
  EXPECT_EQ(RowText(5), "Scanning : 12345.MSG");
  EXPECT_EQ(screen_.CellAt(1, 5).attribute, 3);
  EXPECT_EQ(screen_.CellAt(27, 5).attribute, 3);  // the seven clearing blanks
}

TEST_F(BadMessageScanTest, MissingDirectoryScansNothing) {
  screen_.ClearScreen();
  state_.paths.badMsgPath = dir_.path().string() + "/NOPE/";
  Scan(state_, tally_);
  EXPECT_EQ(tally_.Count(), 0);
  EXPECT_EQ(RowText(5), "");
}

TEST_F(BadMessageScanTest, TimeSliceEveryEighthFile) {
  for (int i = 1; i <= 17; ++i) dir_.Write(std::to_string(i) + ".MSG", BadMessageBytes("AREA:A\r"));
  Scan();
  EXPECT_EQ(fake_.TimeSlices(), 2);
  EXPECT_EQ(tally_.Row(1).count, 17u);
}

TEST_F(BadMessageScanTest, UnreadableFilesEndTheRun) {
  dir_.Write("1.MSG", BadMessageBytes("AREA:A\r"));
  dos_.Fail(Operation::kOpen, 5);
  EXPECT_EQ(StopCode([&] { Scan(); }), 5);
  dos_.Fail(Operation::kRead, 100);
  EXPECT_EQ(StopCode([&] { Scan(); }), 100);
  // Not a regular file by the time it is opened (the search saw a file).
  const std::string fifo = dir_ / "2.MSG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  CurrentMessage current;
  EXPECT_EQ(StopCode([&] { ParseFile("2.MSG", current); }), 5);
  // Nor is a socket.
  ASSERT_TRUE(platform::testing::LeaveSocket(dir_ / "3.MSG"));
  EXPECT_EQ(StopCode([&] { ParseFile("3.MSG", current); }), 5);
}

// Another program deleted them between the search and their open or delete.
TEST_F(BadMessageScanTest, MessagesThatVanishedArePassedOver) {
  dir_.Write("1.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:A\r"));
  dir_.Write("2.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:A\r"));
  state_.options.killDuplicates = true;
  dos_.Fail(Operation::kOpen, 2);
  EXPECT_EQ(StopCode([&] { Scan(); }), 0);
  ASSERT_EQ(tally_.Count(), 1);
  EXPECT_EQ(tally_.Row(1).count, 1u);
  EXPECT_EQ(state_.counters.duplicatesKilled, 1);

  CurrentMessage current;
  EXPECT_FALSE(ParseFile("3.MSG", current));
  current.curType = "Duplicate";
  Kill("3.MSG", current, state_);
  EXPECT_EQ(state_.counters.duplicatesKilled, 1);
}

// A host name is one entry whatever its bytes: "\\" and ".." in it lead nowhere else.
TEST_F(BadMessageScanTest, FoundNamesAreEntriesNotPaths) {
  const std::string planted = "x\\..\\..\\NET\\5.MSG";
  dir_.Write("NET/5.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:OUTSIDE\r"));
  dir_.Write("BAD/" + planted, BadMessageBytes("TYPE: Duplicate\rAREA:PLANTED\r"));
  dir_.Write("BAD/we\\ird.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:WEIRD\r"));
  state_.options.killDuplicates = true;
  state_.paths.badMsgPath = dir_.path().string() + "/BAD/";
  EXPECT_EQ(StopCode([&] { Scan(state_, tally_); }), 0);
  std::set<std::string> areas;
  for (const TallyRow& row : tally_.Rows()) areas.insert(row.areaTag.str());
  EXPECT_EQ(areas, (std::set<std::string>{"PLANTED", "WEIRD"}));
  EXPECT_EQ(state_.counters.duplicatesKilled, 2);
  EXPECT_FALSE(dir_.Exists("BAD/" + planted));
  EXPECT_FALSE(dir_.Exists("BAD/we\\ird.MSG"));
  EXPECT_TRUE(dir_.Exists("NET/5.MSG"));
}

// Read-only to DOS whoever runs the program, root included.
TEST_F(BadMessageScanTest, ReadOnlyMessageEndsADeletingRun) {
  dir_.Write("1.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:A\r"));
  ASSERT_EQ(chmod((dir_ / "1.MSG").c_str(), 0444), 0);
  state_.options.killDuplicates = true;
  EXPECT_EQ(StopCode([&] { Scan(); }), 5);
  EXPECT_TRUE(dir_.Exists("1.MSG"));
  EXPECT_EQ(tally_.Count(), 1);
}

// One open per message: the text is read on from the handle that read the
// header, and a read that fails there ends the run as any read does.
TEST_F(BadMessageScanTest, FailedReadOfTheTextEndsTheRun) {
  dir_.Write("1.MSG", BadMessageBytes("TYPE: Duplicate\r" + std::string(5000, 'x') + "\rAREA:A\r"));
  state_.options.killDuplicates = true;
  dos_.Fail(Operation::kRead, 100, 1, 1);
  EXPECT_EQ(StopCode([&] { Scan(); }), 100);
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 1);
  EXPECT_EQ(tally_.Count(), 0);
  EXPECT_TRUE(dir_.Exists("1.MSG"));
}

TEST_F(BadMessageScanTest, FailedDeleteEndsTheRun) {
  dir_.Write("1.MSG", BadMessageBytes("TYPE: Duplicate\rAREA:A\r"));
  state_.options.killDuplicates = true;
  dos_.Fail(Operation::kDelete, 5);
  EXPECT_EQ(StopCode([&] { Scan(); }), 5);
  EXPECT_TRUE(dir_.Exists("1.MSG"));
}

// Writes 1.MSG to `count`.MSG, duplicates all, and tells their names in the
// order the scan takes them.
std::vector<std::string> WriteDuplicates(const TempDir& dir, int count) {
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) {
    names.push_back(std::to_string(n) + ".MSG");
    dir.Write(names.back(), BadMessageBytes("TYPE: Duplicate\rAREA:A\r"));
  }
  return names;
}

// Deletions run behind the reading; the one that fails stops the run as if it
// had been done at once: those before it are gone, it and every later one stay.
TEST_F(BadMessageScanTest, FailedDeletionInTheMiddleStopsTheRun) {
  const std::vector<std::string> order = WriteDuplicates(dir_, 100);
  state_.options.killDuplicates = true;
  dos_.Fail(Operation::kDelete, 5, 1, 40);
  screen_.ClearScreen();
  RunStop stop;
  try {
    Scan();
  } catch (const RunStop& thrown) {
    stop = thrown;
  }
  EXPECT_EQ(stop.exitCode, 5);
  EXPECT_EQ(stop.operation, FileOperation::kDelete);
  EXPECT_EQ(stop.path, path_ + order[40]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(dir_.Exists(order[i]), i >= 40) << order[i];
  }
  EXPECT_EQ(RowText(5), "Scanning : " + order[40]);
  EXPECT_EQ(state_.counters.duplicatesKilled, 0);
}

// A file that stops the run while deletions wait: those queued before it are
// carried out first, as in a run that deletes each file at once.
TEST_F(BadMessageScanTest, StopWhileDeletionsWaitCarriesThemOut) {
  const std::vector<std::string> order = WriteDuplicates(dir_, 50);
  state_.options.killDuplicates = true;
  dos_.Fail(Operation::kRead, 100, 1, 30);
  EXPECT_EQ(StopCode([&] { Scan(); }), 100);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(dir_.Exists(order[i]), i >= 30) << order[i];
  }
}

// The names of the files of `dir` in the order a search lists them.
std::vector<std::string> Listing(platform::Dos& dos, const TempDir& dir) {
  std::unique_ptr<platform::DosFind> find;
  EXPECT_EQ(dos.FindFirst(dir.path().string() + "/*.MSG", 0, find), 0);
  std::vector<std::string> names;
  for (platform::FoundFile entry; find->Next(entry);) names.push_back(entry.name);
  return names;
}

// The same files written in other orders into other directories are listed in
// other orders, and scanned in one: a row's type and sender are those of its
// first message by number, and the deletions stop at the same file.
TEST_F(BadMessageScanTest, FilesAreTakenByNumberWhateverTheListing) {
  struct File {
    std::string name;
    std::string text;
  };
  std::vector<File> files = {{"NOTE.MSG", "TYPE: Duplicate\rFROM: 9:9/9\rAREA:LAST\r"}};
  for (int n = 1; n <= 40; ++n) {
    const std::string type = n % 3 == 0 ? "Security" : "Duplicate";
    files.push_back({(n == 7 ? "007" : std::to_string(n)) + ".MSG",
                     "TYPE: " + type + "\rFROM: " + std::to_string(n % 4 + 1) + ":1/" +
                         std::to_string(n) + "\rAREA:AREA" + std::to_string(n % 5) + "\r"});
  }
  std::vector<std::vector<std::string>> listings;
  std::vector<std::string> rows;
  std::mt19937 random(3);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // A tmpfs lists a directory in the order it was written, ext4 in the order of a hash.
    const bool inMemory = round % 2 == 1 && std::filesystem::is_directory("/dev/shm");
    platform::testing::ScopedEnv tmp("TMPDIR", inMemory ? "/dev/shm" : std::getenv("TMPDIR"));
    TempDir dir;
    std::shuffle(files.begin(), files.end(), random);
    for (const File& file : files) dir.Write(file.name, BadMessageBytes(file.text));
    listings.push_back(Listing(dos_, dir));
    RunValues state;
    state.paths.badMsgPath = dir.path().string() + "/";
    TallyTable tally;
    Scan(state, tally);
    std::string seen;
    for (const TallyRow& row : tally.Rows()) {
      seen += row.areaTag.str() + " " + row.typeText.str() + " " + std::to_string(row.origin.zone) +
              ":" + std::to_string(row.origin.net) + "/" + std::to_string(row.origin.node) + " " +
              std::to_string(row.count) + "\n";
    }
    EXPECT_EQ(seen,
              "AREA1 Duplicate 2:1/1 8\nAREA2 Duplicate 3:1/2 8\nAREA3 Security 4:1/3 8\n"
              "AREA4 Duplicate 1:1/4 8\nAREA0 Duplicate 2:1/5 8\nLAST Duplicate 9:9/9 1\n");

    ASSERT_EQ(chmod((dir / "20.MSG").c_str(), 0444), 0);
    state.options.killDuplicates = true;
    EXPECT_EQ(StopCode([&] { Scan(state, tally); }), 5);
    for (int n = 1; n <= 40; ++n) {
      const std::string name = (n == 7 ? "007" : std::to_string(n)) + ".MSG";
      EXPECT_EQ(dir.Exists(name), n >= 20 || n % 3 == 0) << name;
    }
  }
  std::sort(listings.begin(), listings.end());
  EXPECT_NE(listings.front(), listings.back()) << "every directory listed its files alike";
}

TEST_F(BadMessageScanTest, RandomBytesAreCountedNotFatal) {
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  dir_.Write("1.MSG", noise);
  dir_.Write("2.MSG", std::string(10, 'z'));
  dir_.Write("3.MSG", "");
  Scan();
  EXPECT_EQ(tally_.Count(), 3);
}

}  // namespace
}  // namespace morvane::driver
