// Opening, scanning and reading a Hudson base written byte by byte by the fixture library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgarea/hudson/testing/hudson_fixture.h"
#include "platform/testing/fault_dos.h"
#include "support/record_fields.h"

namespace morvane::msgarea::hudson {
namespace {

using fixtures::HudsonBase;
using fixtures::HudsonMessage;
using testing::HudsonFixture;

// Checks how an area opens, scans and reads a base, mostly by laying out known messages with
// HudsonBase, writing them to the directory Base() and comparing what HudsonArea returns with what
// was put in. Area gives an area whose OpenArea status the test examines itself, while Open gives
// one that is used at once. Reading follows a fixed path: a Find call, WasFound, ReadHeader for
// the fields, then LoadText for the characters or lines. Where a test is about files, it compares
// their bytes or sizes on disk as well.
class HudsonReadTest : public HudsonFixture {};

// Every number FindFrom(1) and FindNext give on the board.
std::vector<int> ScanNumbers(HudsonArea& area) {
  std::vector<int> numbers;
  for (area.FindFrom(1); area.WasFound(); area.FindNext()) {
    // GetNumber takes the number from the current header, so the header of the message just found
    // has to be read first.
    area.ReadHeader();
    numbers.push_back(area.GetNumber());
  }
  return numbers;
}

TEST_F(HudsonReadTest, OpeningCreatesAMissingBaseAndRefusesABrokenOne) {
  namespace fs = std::filesystem;
  // Each row damages a consistent base of 10 messages and gives the status OpenArea must then
  // return. Index entries are 3 bytes, so cutting the index to 27 leaves 9 entries against 10
  // headers, which is refused, as is an info record one byte short of 406.
  const struct {
    const char* name;
    void (*spoil)(HudsonBase& base, const fs::path& dir);  // after the base is written
    Status status;
  } cases[] = {
      {"consistent", [](HudsonBase&, const fs::path&) {}, 0},
      {"text file missing", [](HudsonBase&, const fs::path& d) { fs::remove(d / "MSGTXT.BBS"); },
       kBaseInconsistent},
      {"only the index",
       [](HudsonBase&, const fs::path& d) {
         // Leaves MSGIDX.BBS alone in the directory: a base with some of its files present counts
         // as broken, not as missing, and is not created anew.
         for (const char* f : {"MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS"})
           fs::remove(d / f);
       },
       kBaseInconsistent},
      {"info of 405 bytes",
       [](HudsonBase&, const fs::path& d) { fs::resize_file(d / "MSGINFO.BBS", 405); },
       kBaseInconsistent},
      {"10 headers, 9 index entries",
       [](HudsonBase&, const fs::path& d) { fs::resize_file(d / "MSGIDX.BBS", 27); },
       kBaseInconsistent},
      {"partial last index entry",
       [](HudsonBase&, const fs::path& d) {
         // The index grows to 31 bytes, which is 10 whole entries and a stray byte. The whole
         // entries still match the headers, so the base opens.
         std::ofstream(d / "MSGIDX.BBS", std::ios::app).write("\x01", 1);
       },
       0},
      {"partial last header",
       [](HudsonBase&, const fs::path& d) {
         std::ofstream(d / "MSGHDR.BBS", std::ios::app).write("\x01\x02", 2);
       },
       0},
  };
  for (const auto& c : cases) {
    fs::remove_all(Base());
    HudsonBase base;
    for (int i = 0; i < 10; ++i) base.Add({.board = 1});
    base.Write(Base());
    c.spoil(base, Base());
    // Remembered before opening, because a refused open must not create the missing text file.
    const bool textBefore = fs::exists(Base() / "MSGTXT.BBS");
    auto area = Area(1);
    EXPECT_EQ(area->OpenArea(), c.status) << c.name;
    EXPECT_EQ(fs::exists(Base() / "MSGTXT.BBS"), textBefore) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(ScanNumbers(*area).size(), 10u) << c.name;
    }
    // Closing returns 0 after a refused open too.
    EXPECT_EQ(area->CloseArea(), 0) << c.name;
  }

  // With the directory present but empty, opening creates all five files.
  fs::remove_all(Base());
  fs::create_directories(Base());
  auto area = Open(1);
  std::string info(406, '\0');
  // The low byte of the lowest number: a new base has lowest 1 and highest 0, so its range is
  // empty, and the other counters are 0.
  info[0] = 1;
  EXPECT_EQ(File("MSGINFO.BBS"), info);
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    EXPECT_TRUE(fs::exists(Base() / f)) << f;
    EXPECT_EQ(fs::file_size(Base() / f), 0u) << f;
  }
  EXPECT_EQ(area->GetLowestNumber(), 1);
  EXPECT_EQ(area->GetHighestNumber(), 0);
  area->FindFrom(1);
  EXPECT_FALSE(area->WasFound());
  EXPECT_EQ(area->OpenArea(), 0);  // already open
  EXPECT_EQ(area->CloseArea(), 0);
  // Closing an area that is already closed also returns 0.
  EXPECT_EQ(area->CloseArea(), 0);

  {
    // A base that cannot be made whole leaves no part of itself behind.
    fs::remove_all(Base());
    fs::create_directories(Base());
    platform::testing::FaultDos dos(host_);
    dos.Fail(platform::testing::Operation::kCreate, platform::dos_error::kAccessDenied, 1, 3);
    // The error of the failed create comes back from OpenArea unchanged.
    EXPECT_EQ(Area(dos, 1)->OpenArea(), platform::dos_error::kAccessDenied);
    EXPECT_TRUE(fs::is_empty(Base()));
  }

  fs::remove_all(Base());  // no directory: nothing to create the base in
  EXPECT_NE(Area(1)->OpenArea(), 0);
}

// What a writer killed in the middle of its save leaves at the end of the base: its index
// entry (marked deleted), then its to-entry, header, text and counters, until the entry gets
// its number. Such a base is read as it is, without a change; a base broken any other way is
// refused. The writer's next save mends the end under the lock, and cuts off no header.
TEST_F(HudsonReadTest, AMessageWhoseSaveWasKilledIsReadAsItIs) {
  HudsonBase three;
  for (int i = 0; i < 3; ++i) three.Add({.board = 1, .text = "old"});
  // A copy of the first base with one message more, so the files of both agree up to the last
  // message. Cutting files of the longer one gives each stage of the killed save.
  HudsonBase four = three;
  // 300 characters need two blocks of 255, which is why the finished text has 5 blocks and the old
  // one 3.
  four.Add({.board = 1, .text = std::string(300, 'n')});
  // The number 0xFFFF, which marks a deleted entry, followed by board 1.
  const std::string placeholder("\xFF\xFF\x01", 3);
  const struct {
    const char* name;
    std::size_t headers, toEntries, textBlocks;
    bool countersWritten;
    bool livePlaceholder;  // the last index entry carries a number: not a killed save
  } cases[] = {
      {"index entry only", 3, 3, 3, false, false},
      {"and the to-entry", 3, 4, 3, false, false},
      {"and the header", 4, 4, 3, false, false},
      {"and the text", 4, 4, 5, false, false},
      {"and the counters", 4, 4, 5, true, false},
      {"a live index entry without a header", 3, 4, 3, false, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Base());
    HudsonBase crashed = four;
    // The sizes are whole records: 187 bytes a header, 36 a to-entry and 256 a text block.
    crashed.headers.resize(187 * c.headers);
    crashed.toIndex.resize(36 * c.toEntries);
    crashed.text.resize(256 * c.textBlocks);
    // Entry four starts at byte 9, after three entries of 3 bytes. In the last row it keeps its
    // real number instead.
    if (!c.livePlaceholder) crashed.index.replace(9, 3, placeholder);
    if (!c.countersWritten) crashed.info = three.info;
    crashed.Write(Base());
    auto area = Area(1);
    if (c.livePlaceholder) {
      EXPECT_EQ(area->OpenArea(), kBaseInconsistent) << c.name;
      // Four entries of 3 bytes: the refused open has left the index at its full length.
      EXPECT_EQ(File("MSGIDX.BBS").size(), 12u) << c.name;  // nothing cut
      continue;
    }
    ASSERT_EQ(area->OpenArea(), 0) << c.name;
    EXPECT_EQ(ScanNumbers(*area), (std::vector<int>{1, 2, 3})) << c.name;
    EXPECT_EQ(area->CloseArea(), 0) << c.name;
    // All five files are compared after opening, scanning and closing, so a repair made by a mere
    // reader would show here.
    EXPECT_EQ(File("MSGINFO.BBS"), crashed.info) << c.name;
    EXPECT_EQ(File("MSGIDX.BBS"), crashed.index) << c.name;
    EXPECT_EQ(File("MSGTOIDX.BBS"), crashed.toIndex) << c.name;
    EXPECT_EQ(File("MSGHDR.BBS"), crashed.headers) << c.name;
    EXPECT_EQ(File("MSGTXT.BBS"), crashed.text) << c.name;

    auto writer = Open(1);
    writer->BeginMessage();
    writer->WriteLine("new");
    ASSERT_EQ(writer->SaveMessage(), 0) << c.name;
    // Once the counters were written, the highest number is already 4 and the new message gets 5.
    // Before that it is still 3, so 4 is free.
    EXPECT_EQ(writer->GetNumber(), c.countersWritten ? 5 : 4) << c.name;  // no number twice
    // A header left by the killed save stays as a record: with 4 headers on disk, the new message
    // makes 5.
    EXPECT_EQ(File("MSGHDR.BBS").size(), 187 * (c.headers + 1)) << c.name;
    EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(ScanNumbers(*writer), (std::vector<int>{1, 2, 3, writer->GetNumber()})) << c.name;
  }
}

// The scan reads headers and text ahead in blocks: texts of 1 to 64 blocks that cross the
// blocks read ahead, on two boards, come back whole; so do messages that another writer
// appends while the scan runs, and headers this area writes meanwhile.
TEST_F(HudsonReadTest, TheScanReadsAheadAndStillSeesTheBaseAsItIs) {
  // Each text opens with its own number, so text taken from the wrong message is noticed. The
  // length jumps about: message 75 has 15825 filler characters, message 76 just 36. At most 15999
  // fillers and the first line stay below the 64 * 255 = 16320 characters a message can hold.
  const auto textOf = [](int i) {
    return "MESSAGE " + std::to_string(i) + "\r" +
           std::string(static_cast<std::size_t>(i * 211 % 16000), 'x');
  };
  HudsonBase base;
  for (int i = 1; i <= 600; ++i) {
    base.Add({.board = static_cast<std::uint8_t>(i % 3 == 0 ? 2 : 1),
              .text = textOf(i),
              .deleted = i % 7 == 0});
  }
  base.Write(Base());
  auto area = Open(1);
  // A second area on the same files, so its saves happen behind the back of the scanning one.
  auto writer = Open(1);
  int appended = 0;
  std::vector<int> seen;
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    const int number = area->GetNumber();
    seen.push_back(number);
    area->LoadText();
    std::string text;
    // These texts contain no zero character, so a 0 can serve as the end here.
    for (char c; (c = area->ReadChar()) != 0;) text += c;
    ASSERT_EQ(text.substr(0, text.find('\r') + 1), "MESSAGE " + std::to_string(number) + "\r");
    // Appended messages consist of the one line checked above; the length is compared for the
    // original 600.
    if (number <= 600) {
      EXPECT_EQ(text.size(), textOf(number).size()) << number;
    }
    if (number % 5 == 0) {
      area->MarkReceived(true);
      area->UpdateHeader();
      // Reads the header again after the write, so a stale copy from the block read ahead would
      // fail the next check.
      area->ReadHeader();
      EXPECT_TRUE(area->TestReceived()) << number;
    }
    // The limit of 600 keeps the loop finite: appended messages do not cause further ones.
    if (number < 600 && number % 20 == 1) {
      writer->BeginMessage();
      writer->WriteLine("MESSAGE " + std::to_string(601 + appended));
      ASSERT_EQ(writer->SaveMessage(), 0);
      ++appended;
    }
  }
  std::vector<int> expected;
  for (int i = 1; i <= 600; ++i) {
    if (i % 3 != 0 && i % 7 != 0) expected.push_back(i);
  }
  // Appended messages come last, because the scan follows the order of the records.
  for (int i = 601; i < 601 + appended; ++i) expected.push_back(i);
  EXPECT_EQ(seen, expected);
  // A second pass shows that each update went to its own record: received is set for numbers
  // divisible by 5, appended ones included, and for no others.
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    EXPECT_EQ(area->TestReceived(), area->GetNumber() % 5 == 0) << area->GetNumber();
  }
}

// 700 messages on three boards, some deleted: the scan crosses the 250-entry chunks.
TEST_F(HudsonReadTest, ScanFindsEveryLiveMessageOfTheBoardOnceInOrder) {
  HudsonBase base;
  std::vector<int> board2;
  for (int i = 1; i <= 700; ++i) {
    // Board 2 gets the numbers 1, 4, 7 and so on; those divisible by 7, such as 7 and 28, are
    // deleted and must not be found.
    const std::uint8_t board = static_cast<std::uint8_t>(i % 3 + 1);
    const bool deleted = i % 7 == 0;
    base.Add({.board = board, .deleted = deleted});
    if (board == 2 && !deleted) board2.push_back(i);
  }
  base.Write(Base());
  auto area = Open(2);
  EXPECT_EQ(ScanNumbers(*area), board2);
  area->FindFrom(1);
  EXPECT_EQ(area->GetPosition(), board2.front() - 1);  // records count from 0

  // Backwards from the end of the board.
  std::vector<int> backwards;
  // Starts on the last live message itself, 697, because 700 is on the board but deleted.
  for (area->FindFrom(board2.back()); area->WasFound(); area->FindPrevious()) {
    area->ReadHeader();
    backwards.push_back(area->GetNumber());
  }
  EXPECT_EQ(backwards, std::vector<int>(board2.rbegin(), board2.rend()));

  area->FindFrom(500);
  area->ReadHeader();
  // A number that is not on the board leads to the next live one above it: 500 is on board 3, and
  // the search from it ends at 502.
  EXPECT_EQ(area->GetNumber(), *std::lower_bound(board2.begin(), board2.end(), 500));
  // Numbers outside the range, 0 below and 701 above, find nothing; they are not moved to the
  // nearest message.
  area->FindFrom(0);
  EXPECT_FALSE(area->WasFound());
  area->FindFrom(701);
  EXPECT_FALSE(area->WasFound());
  area->FindNext();  // stays not found
  EXPECT_FALSE(area->WasFound());

  EXPECT_TRUE(ScanNumbers(*Open(4)).empty());
  // The index holds the board in 8 bits: 257 is not board 1.
  EXPECT_TRUE(ScanNumbers(*Open(257)).empty());
  // The index size includes the 100 deleted entries. The two counts below leave them out and cover
  // all boards, not just board 2.
  EXPECT_EQ(area->GetIndexSize(), 700);
  EXPECT_EQ(area->CountMessages(), 600);
  EXPECT_EQ(area->GetActiveTotal(), 600);
}

TEST_F(HudsonReadTest, HeaderFieldsAsTheBytesHoldThem) {
  HudsonBase base;
  // A message ahead of the tested one, so the fields are read from the second record and not from
  // offset 0.
  base.Add({});
  base.Add({.board = 9,
            .number = 42,
            .from = "Jan de Vries",
            .to = "Sysop of a very long name, cut",
            .subject = "Re: things",
            .date = "12-31-93",
            .time = "23:59",
            .msgFlags = 0x58,
            .netFlags = 0xA5,
            .origZone = 0x1FF,
            .origNet = 65535,
            .origNode = 7,
            .destZone = 3,
            .destNet = 712,
            .destNode = 848,
            .cost = 300,
            .replyTo = 40,
            .nextReply = 44});
  base.Write(Base());
  auto area = Open(9);
  // Searching from 1 reaches number 42, since the first message is not on board 9.
  area->FindFrom(1);
  ASSERT_TRUE(area->WasFound());
  area->ReadHeader();
  EXPECT_EQ(area->GetNumber(), 42);
  EXPECT_EQ(area->GetBoard(), 9);
  EXPECT_EQ(area->GetFromName(), "Jan de Vries");
  // The name has 30 characters, within the capacity of 35, so it comes back whole.
  EXPECT_EQ(area->GetToName(), "Sysop of a very long name, cut");
  EXPECT_EQ(area->GetSubject(), "Re: things");
  EXPECT_EQ(area->GetDateText(), "12-31-93");
  EXPECT_EQ(area->GetTimeText(), "23:59");
  EXPECT_EQ(area->GetMessageCost(), 300);
  EXPECT_EQ(area->GetReplyTo(), 40);
  EXPECT_EQ(area->GetNextReply(), 44);
  NodeAddress from;
  area->GetOrigAddress(from);
  EXPECT_EQ(from, (NodeAddress{0xFF, 65535, 7, 0}));  // the zone is 8 bits
  NodeAddress to;
  area->GetDestAddress(to);
  EXPECT_EQ(to, (NodeAddress{3, 712, 848, 0}));
  // Message flags 0x58: private, received, local. Network flags 0xA5.
  EXPECT_TRUE(area->TestPrivate());
  EXPECT_TRUE(area->TestReceived());
  EXPECT_TRUE(area->TestLocal());
  EXPECT_FALSE(area->TestDeleted());
  // 0xA5 is 0x80 + 0x20 + 0x04 + 0x01: file request, audit request, file attach and kill-sent. The
  // other four bits must read as off.
  EXPECT_TRUE(area->TestKillSent());
  EXPECT_FALSE(area->TestSent());
  EXPECT_TRUE(area->TestFileAttach());
  EXPECT_FALSE(area->TestCrash());
  EXPECT_FALSE(area->TestReceiptRequest());
  EXPECT_TRUE(area->TestAuditRequest());
  EXPECT_FALSE(area->TestIsReceipt());
  EXPECT_TRUE(area->TestFileRequest());
  // 0x58 contains neither of the pending bits, 0x02 and 0x20.
  EXPECT_FALSE(area->TestExportPending());
}

struct Line {
  std::string text;
  // True for a line that did not end at a carriage return, which includes a last line that simply
  // runs out of text.
  bool wrapped;
};

// The lines ReadLine(width) gives until AtTextEnd, as the scan reads them.
std::vector<Line> ReadLines(HudsonArea& area, std::uint16_t width) {
  std::vector<Line> lines;
  area.LoadText();
  // The end is tested after each read, because AtTextEnd turns true when a read finds nothing
  // left, not with the last line. The result of that final read is dropped, so an empty text gives
  // no lines.
  for (std::string line = area.ReadLine(width); !area.AtTextEnd(); line = area.ReadLine(width)) {
    // LineWasWrapped speaks of the latest ReadLine, so it is asked before the next one.
    lines.push_back({line, area.LineWasWrapped()});
    // Stops a reader that never reports the end; the count comparison in the test then fails.
    if (lines.size() > 1000) break;
  }
  return lines;
}

TEST_F(HudsonReadTest, LinesAreCutAtCarriageReturnsAndWrappedAtBlanks) {
  // The a's and " bbbbbb " make exactly 78 characters, so the first line is full and ends in its
  // blank.
  const std::string hundred = std::string(70, 'a') + " bbbbbb " + std::string(21, 'c') + "\r";
  // The blank is character 251. A width of 255 would end among the y's, so the line is cut after
  // the blank and the y's already passed start the next line.
  const std::string crossing = std::string(250, 'x') + " yyyyyyyyyy\r";  // over the block edge
  const struct {
    std::string text;
    std::uint16_t width;
    // At width 5, "ab cd" fits exactly but is still cut after its blank, because its carriage
    // return lies beyond the width. At width 4, "abcd" has no blank to cut at and is cut at the
    // width; the blank that follows it is dropped, and the carriage return after "efgh" gives an
    // empty line of its own. Line feeds and 0x8D characters vanish from lines.
    std::vector<Line> lines;
  } cases[] = {
      {"ab cd\r", 5, {{"ab ", true}, {"cd", false}}},
      {"abcd efgh\r", 4, {{"abcd", true}, {"efgh", true}, {"", false}}},
      {"abc", 78, {{"abc", true}}},
      {"one\rtwo\r", 78, {{"one", false}, {"two", false}}},
      {"a\nb\x8d"
       "c\r\n\rd\r",
       78,
       {{"abc", false}, {"", false}, {"d", false}}},
      {hundred, 78, {{std::string(70, 'a') + " bbbbbb ", true}, {std::string(21, 'c'), false}}},
      {crossing, 255, {{std::string(250, 'x') + " ", true}, {"yyyyyyyyyy", false}}},
      {"", 78, {}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Base());
    HudsonBase base;
    base.Add({.text = c.text});
    base.Write(Base());
    auto area = Open(1);
    area->FindFrom(1);
    area->ReadHeader();
    const std::vector<Line> lines = ReadLines(*area, c.width);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].text) << c.text << " line " << i;
      EXPECT_EQ(lines[i].wrapped, c.lines[i].wrapped) << c.text << " line " << i;
    }
  }
}

TEST_F(HudsonReadTest, CharactersComeUnchangedAndPositionsComeBack) {
  HudsonBase base;
  // The a's fill the first block, so 'b' is the first character of the second. ReadChar must pass
  // on the line feed and the 0x8D that ReadLine leaves out.
  base.Add({.text = std::string(255, 'a') + "b\n\x8d\r"});
  base.Write(Base());
  auto area = Open(1);
  area->FindFrom(1);
  area->ReadHeader();
  area->LoadText();
  std::string read;
  std::int32_t atB = 0;
  // A 0 alone does not stop the loop; AtTextEnd has to confirm it.
  for (char c = 0; (c = area->ReadChar()) != 0 || !area->AtTextEnd();) {
    read += c;
    if (read.size() == 255) atB = area->GetTextPosition();
  }
  EXPECT_EQ(read, std::string(255, 'a') + "b\n\x8d\r");
  EXPECT_TRUE(area->AtTextEnd());
  // Reading past the end keeps giving 0.
  EXPECT_EQ(area->ReadChar(), 0);
  EXPECT_EQ(atB, 1 * 65536 + 256);  // the position after the first block's last character
  area->LoadText();
  // The saved position lies past the last character of block 1, so the next read has to step on
  // into block 2.
  area->SetTextPosition(atB);
  EXPECT_EQ(area->ReadChar(), 'b');
  area->SetTextPosition(0);  // before the text: starts it again
  EXPECT_EQ(area->ReadLine(3), "aaa");
}

TEST_F(HudsonReadTest, AddressedSearchMatchesUpperCasedEntriesNotYetReceived) {
  HudsonBase base;
  base.Add({.to = " SYSOP"});                   // 1: the blank stays: no match
  base.Add({.to = "sysop"});                    // 2
  base.Add({.to = "Sysop", .msgFlags = 0x10});  // 3: received
  base.Add({.to = "Jan de Vries"});             // 4
  // A long run of other addressees, so the search has to go on well past the first matches.
  for (int i = 0; i < 150; ++i) base.Add({.to = "Somebody"});
  base.Add({.board = 2, .to = "SYSOP"});  // 155, any board
  base.Write(Base());
  auto area = Open(1);
  std::vector<int> found;
  // The names searched for are trimmed and compared without regard to case, while a blank at the
  // front of a stored name counts as part of it.
  for (area->FindAddressedFirst("  Sysop ", "jan de vries"); area->AddressedFound();
       area->FindAddressedNext()) {
    // No ReadHeader is needed here: the addressed search leaves the header of its match current.
    found.push_back(area->GetNumber());
  }
  EXPECT_EQ(found, (std::vector<int>{2, 4, 155}));
}

TEST_F(HudsonReadTest, BoardHighsAndLastReadRecords) {
  HudsonBase base;
  base.Add({.board = 1});
  base.Add({.board = 200});
  base.Add({.board = 1});
  base.Add({.board = 1, .deleted = true});
  base.Add({.board = 201});  // no place in the highs
  base.Add({.board = 0});
  base.Write(Base());
  auto area = Open(200);
  BoardHighs highs;
  // Old values must be replaced, also for boards without messages, which get 0.
  highs.fill(7);
  area->CollectBoardHighs(highs);
  BoardHighs expected{};
  // Message 4 is on board 1 too, but it is deleted, so the highest live number is 3.
  expected[0] = 3;
  expected[199] = 2;
  EXPECT_EQ(highs, expected);

  // With no file yet, the answer is 0, and asking does not create one.
  EXPECT_EQ(area->GetLastReadNumber(3), 0);
  EXPECT_FALSE(std::filesystem::exists(Base() / "LASTREAD.BBS"));
  // The number is cut to 16 bits, 0x2345. The record of user 2 starts at 2 * 400 = 800, and board
  // 200 has its two bytes at 2 * 199 = 398, low byte first. The file grows to 1200 bytes, with
  // zeros for users 0 and 1.
  area->SetLastReadNumber(2, 0x12345);
  std::string lastRead(1200, '\0');
  lastRead[800 + 398] = 0x45;
  lastRead[800 + 399] = 0x23;
  EXPECT_EQ(fixtures::ReadBytes(Base() / "LastRead.Bbs"), lastRead);
  EXPECT_EQ(area->GetLastReadNumber(2), 0x2345);
  EXPECT_EQ(area->GetLastReadNumber(1), 0);
  // A negative user has no record and reads as 0.
  EXPECT_EQ(area->GetLastReadNumber(-1), 0);
  LastReadRecord record;
  area->ReadLastReadRecord(2, record);
  EXPECT_EQ(record[398], 0x45);
  Open(1)->SetLastReadNumber(0, 9);
  EXPECT_EQ(fixtures::ReadBytes(Base() / "LastRead.Bbs")[0], 9);

  // Boards without a place in the record change nothing and read as 0.
  for (int board : {0, 201, 255}) {
    // The record of user 5 would end at byte 2400. The board is refused before the file is
    // extended, so the size checked below stays 1200.
    Open(board)->SetLastReadNumber(5, 1);
    EXPECT_EQ(Open(board)->GetLastReadNumber(0), 0);
  }
  EXPECT_EQ(std::filesystem::file_size(Base() / "LastRead.Bbs"), 1200u);

  // LASTREAD.BBS in a directory of its own.
  std::filesystem::create_directories(dir_.path() / "USERS");
  HudsonSettings settings;
  // Given without a closing backslash, which LastReadFile has to supply before the file name.
  settings.lastReadDirectory = "H:\\USERS";
  Open(1, settings)->SetLastReadNumber(0, 5);
  // User 0 needs one record, so the new file is 400 bytes long.
  EXPECT_EQ(fixtures::ReadBytes(dir_.path() / "USERS" / "LastRead.Bbs").size(), 400u);
}

}  // namespace
}  // namespace morvane::msgarea::hudson
