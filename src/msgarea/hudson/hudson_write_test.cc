// Building and saving messages, checked against bases the fixture library writes by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
using platform::testing::FaultDos;
using platform::testing::Operation;
using testing::HudsonFixture;

namespace rf = morvane::record;

// Reads the saved files back as raw bytes rather than through the area, so an error shared by the
// area's reading and writing code can't hide. Header records are 187 bytes and text blocks 256,
// the first of which is the length.
class HudsonWriteTest : public HudsonFixture {
 protected:
  // The header record `record` of MSGHDR.BBS as written.
  std::string Header(int record) const { return File("MSGHDR.BBS").substr(record * 187, 187); }
  std::uint16_t HeaderU16(int record, std::size_t at) const {
    // The string from Header lives until the end of the full expression, so it outlasts the GetU16
    // call.
    return rf::GetU16(rf::BytesOf(Header(record)), at);
  }
  std::uint8_t HeaderU8(int record, std::size_t at) const {
    // Without the cast a byte such as 0xFE would come out negative where char is signed.
    return static_cast<std::uint8_t>(Header(record)[at]);
  }
  // The characters of text block `block` of MSGTXT.BBS.
  std::string Block(int block) const {
    // The block must exist: at the end of the file substr gives an empty string, and taking its
    // characters from 1 on throws. Tests check the file size first.
    const std::string bytes = File("MSGTXT.BBS").substr(block * 256, 256);
    // The length goes through an unsigned byte. A length of 200 in a signed char would turn into a
    // huge count, and substr would return the unused bytes of the block as well.
    return bytes.substr(1, static_cast<std::uint8_t>(bytes[0]));
  }
};

// Saves `m` through the setters. The board comes from the area and the number from the base's
// counters, so m.board and m.number have no effect here. The ASSERT ends only this function, so a
// test goes on after a failed save.
void Store(HudsonArea& area, const HudsonMessage& m, AreaKind kind = AreaKind::kEchomail,
           bool exportPending = false) {
  area.SetAreaKind(kind);
  // Has to precede the setters and SetExportPending: it clears the header, the text and the
  // pending mark.
  area.BeginMessage();
  // Point 0 in both addresses keeps TOPT and FMPT lines out of the text, so the blocks hold m.text
  // alone.
  area.SetDestAddress({m.destZone, m.destNet, m.destNode, 0});
  area.SetOrigAddress({m.origZone, m.origNet, m.origNode, 0});
  area.SetFromName(m.from);
  area.SetToName(m.to);
  area.SetSubject(m.subject);
  area.SetDateText(m.date);
  area.SetTimeText(m.time);
  area.SetMessageCost(m.cost);
  area.SetReplyTo(m.replyTo);
  area.SetNextReply(m.nextReply);
  // Only these four bits are carried over: 0x08 and 0x40 of msgFlags, 0x08 and 0x01 of netFlags.
  // Other bits set in a message would make the files differ from the fixture's.
  area.MarkPrivate((m.msgFlags & 0x08) != 0);
  area.MarkLocal((m.msgFlags & 0x40) != 0);
  area.MarkCrash((m.netFlags & 0x08) != 0);
  area.MarkKillSent((m.netFlags & 0x01) != 0);
  area.SetExportPending(exportPending);
  area.WriteText(m.text);
  ASSERT_EQ(area.SaveMessage(), 0);
}

TEST_F(HudsonWriteTest, SavedMessagesAreTheBytesOfAHandMadeBase) {
  const std::vector<HudsonMessage> messages = {
      {.board = 3,
       .from = "Jan de Vries",
       .to = "All",
       .subject = "Hello",
       .text = "Line one\rLine two\r",
       .msgFlags = 0x48,
       .netFlags = 0x09,
       .cost = 12,
       .replyTo = 7},
      {.board = 200,
       .from = "Mike",
       .to = "Jan de Vries",
       .date = "01-02-03",
       .time = "04:05",
       .text = std::string(600, 'q') + "\r",
       .destZone = 1,
       .destNet = 105,
       .destNode = 42},
      {.board = 3, .text = ""},
  };
  HudsonBase expected;
  for (const HudsonMessage& m : messages) expected.Add(m);

  {
    // Starts from an empty folder, so the base files come from the area itself. The two saves to
    // board 3 end with their area destroyed; the area on board 200 must then pick up the numbering
    // from disk.
    std::filesystem::create_directories(Base());
    auto area = Open(3);
    Store(*area, messages[0]);
    Store(*area, messages[2]);
  }
  {
    auto area = Open(200);
    Store(*area, messages[1]);
  }
  // The fixture numbered the messages in the order given.
  HudsonBase reordered;
  reordered.Add(messages[0]);
  reordered.Add(messages[2]);
  HudsonMessage second = messages[1];
  // The message to board 200 is saved last, after numbers 1 and 2 went to board 3, so the expected
  // base has it third with number 3.
  second.number = 3;
  reordered.Add(second);
  // Whole files are compared, so the unused bytes of headers and text blocks have to match too,
  // not just the fields.
  EXPECT_EQ(File("MSGINFO.BBS"), reordered.info);
  EXPECT_EQ(File("MSGIDX.BBS"), reordered.index);
  EXPECT_EQ(File("MSGTOIDX.BBS"), reordered.toIndex);
  EXPECT_EQ(File("MSGHDR.BBS"), reordered.headers);
  EXPECT_EQ(File("MSGTXT.BBS"), reordered.text);

  // And the area reads back what it wrote.
  auto area = Open(200);
  // Searching from 1 on board 200 must pass over messages 1 and 2, which belong to board 3.
  area->FindFrom(1);
  ASSERT_TRUE(area->WasFound());
  area->ReadHeader();
  EXPECT_EQ(area->GetNumber(), 3);
  EXPECT_EQ(area->GetToName(), "Jan de Vries");
  area->LoadText();
  // The 600 characters hold no CR, so the first line ends at the limit of 255.
  EXPECT_EQ(area->ReadLine(255), std::string(255, 'q'));
}

TEST_F(HudsonWriteTest, TextIsStoredInBlocksOf255Characters) {
  // An empty text still takes one block, of length 0. With 255 characters and a CR, the CR finds
  // the first block full and opens a second. A LF or soft CR leaves the CR state as it was:
  // "abc\r\n" gets no further CR, while "abc" and a soft CR does. The last text has 16,330
  // characters; 64 blocks hold 16,320, so the last 10 and the closing CR are dropped.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> blocks;
  } cases[] = {
      {"empty", "", {""}},
      {"255 and an empty line", std::string(255, 'a') + "\r", {std::string(255, 'a'), "\r"}},
      {"no final CR", "abc", {"abc\r"}},
      {"CR then LF", "abc\r\n", {"abc\r\n"}},
      {"soft CR at the end", "abc\x8d", {"abc\x8d\r"}},
      {"64 full blocks and more", std::string(64 * 255 + 10, 'z'),
       std::vector<std::string>(64, std::string(255, 'z'))},
  };
  for (const auto& c : cases) {
    // A new base for each case makes its message header record 0 and its text start at block 0.
    std::filesystem::remove_all(Base());
    std::filesystem::create_directories(Base());
    auto area = Open(1);
    area->BeginMessage();
    area->WriteText(c.text);
    ASSERT_EQ(area->SaveMessage(), 0) << c.name;
    // Offset 10 holds the number of text blocks and offset 8 the first of them.
    EXPECT_EQ(HeaderU16(0, 10), c.blocks.size()) << c.name;
    EXPECT_EQ(HeaderU16(0, 8), 0) << c.name;
    // Stops here if blocks are absent, since Block throws beyond the end of the file.
    ASSERT_EQ(File("MSGTXT.BBS").size(), 256 * c.blocks.size()) << c.name;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(Block(static_cast<int>(i)), c.blocks[i]) << c.name << " block " << i;
    }
  }
}

TEST_F(HudsonWriteTest, NewMessageDefaultsAndSetters) {
  std::filesystem::create_directories(Base());
  auto area = Open(5);
  area->SetAreaKind(AreaKind::kLocal);
  area->BeginMessage();
  ASSERT_EQ(area->SaveMessage(), 0);
  EXPECT_EQ(area->GetNumber(), 1);
  // Text fields start with a length byte. The literal is split because a hex escape takes every
  // hex digit after it: "\x0500" would be one escape, not a 5 and two zeros.
  EXPECT_EQ(Header(0).substr(27, 6), std::string("\x05"
                                                 "00:00",
                                                 6));
  EXPECT_EQ(Header(0).substr(33, 9), std::string("\x08"
                                                 "00-00-00",
                                                 9));
  EXPECT_EQ(Header(0).substr(42, 10), std::string("\x09* Blank *", 10));
  EXPECT_EQ(Header(0).substr(78, 10), std::string("\x09* Blank *", 10));
  EXPECT_EQ(Header(0).substr(114, 10), std::string("\x09* Blank *", 10));

  // Short input is filled with zeros on the left: "9:05" becomes "09:05" as a time and "00-09-05"
  // as a date. Characters in separator places are replaced whatever they are, so "123456789" loses
  // its 3 and 6, and what lies beyond the field is cut.
  const struct {
    std::string input;
    std::string date;
    std::string time;
  } stamps[] = {
      {"", "00-00-00", "00:00"},
      {"12/31/93", "12-31-93", "12:31"},
      {"9:05", "00-09-05", "09:05"},
      {"123456789", "12-45-78", "12:45"},
  };
  // Record 0 is the message with the defaults saved above.
  int record = 1;
  for (const auto& s : stamps) {
    area->BeginMessage();
    area->SetDateText(s.input);
    area->SetTimeText(s.input);
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(area->GetDateText(), s.date) << s.input;
    EXPECT_EQ(area->GetTimeText(), s.time) << s.input;
    // Offsets 34 and 28 skip the length bytes at 33 and 27.
    EXPECT_EQ(Header(record).substr(34, 8), s.date) << s.input;
    EXPECT_EQ(Header(record).substr(28, 5), s.time) << s.input;
    ++record;
  }

  area->BeginMessage();
  // The zone has one byte in the header, so 0x1FE is stored as 0xFE. The point has no such field
  // and goes into the text as a TOPT line.
  area->SetDestAddress({0x1FE, 712, 848, 3});
  area->SetOrigAddress({2, 280, 5, 0});
  area->SetFromName(std::string(40, 'f'));
  area->SetSubject(std::string(80, 's'));
  area->WriteLine("Body");
  ASSERT_EQ(area->SaveMessage(), 0);
  // Each message so far took one block, so `record`, now 5, is also the number of its text block.
  EXPECT_EQ(Block(record), "\x01TOPT 3\rBody\r");
  EXPECT_EQ(HeaderU8(record, 20), 0xFE);
  EXPECT_EQ(HeaderU16(record, 12), 712);
  EXPECT_EQ(HeaderU16(record, 14), 848);
  EXPECT_EQ(HeaderU8(record, 21), 2);
  EXPECT_EQ(HeaderU8(record, 78), 35);   // From cut to 35
  EXPECT_EQ(HeaderU8(record, 114), 72);  // Subject cut to 72
  NodeAddress dest;
  area->GetDestAddress(dest);
  EXPECT_EQ(dest, (NodeAddress{0xFE, 712, 848, 3}));
  area->BeginMessage();
  area->SetOrigAddress({2, 280, 5, 17});
  ASSERT_EQ(area->SaveMessage(), 0);
  // F is a hex digit: unsplit, "\x01F" would be the single character 0x1F.
  EXPECT_EQ(Block(record + 1),
            "\x01"
            "FMPT 17\r");
}

TEST_F(HudsonWriteTest, FlagsAndScanLogsFollowTheAreaKind) {
  // Bits 0x02 and 0x04 belong to netmail and 0x20 to echomail. The local case starts with 0x2E,
  // loses those three and keeps 0x08, and its pending mark writes no log. Netmail sets 0x04 by
  // itself and adds 0x02 when export is pending.
  const struct {
    AreaKind kind;
    bool exportPending;
    std::uint8_t flagsBefore;
    std::uint8_t flags;
    const char* log;  // the scan log that gets the record, or nullptr
  } cases[] = {
      {AreaKind::kLocal, true, 0x26 | 0x08, 0x08, nullptr},
      {AreaKind::kEchomail, false, 0x06, 0x00, nullptr},
      {AreaKind::kEchomail, true, 0x00, 0x20, "ECHOMAIL.BBS"},
      {AreaKind::kNetmail, false, 0x20, 0x04, nullptr},
      {AreaKind::kNetmail, true, 0x00, 0x06, "NETMAIL.BBS"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Base());
    HudsonBase base;
    // Two messages are there beforehand, so the new one gets record 2, a number the log check can
    // tell from an entry of zeros.
    base.Add({});
    base.Add({});
    base.Write(Base());
    auto area = Open(1);
    area->SetAreaKind(c.kind);
    area->BeginMessage();
    area->MarkPrivate((c.flagsBefore & 0x08) != 0);
    area->MarkReceived(false);
    // Bits 1, 2 and 5 have no setter: reach them through a header read back.
    if ((c.flagsBefore & 0x26) != 0) {
      // Puts the flags into record 0 on disk and reads that header into the message being built.
      // The 374 bytes written are both records.
      std::string headers = File("MSGHDR.BBS");
      headers[24] = static_cast<char>(c.flagsBefore);
      std::ofstream(Base() / "MSGHDR.BBS", std::ios::binary).write(headers.data(), 374);
      area->SetPosition(0);
      area->ReadHeader();
    }
    area->SetExportPending(c.exportPending);
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(HeaderU8(2, 24), c.flags) << static_cast<int>(c.kind) << c.exportPending;
    for (const char* log : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
      const bool wanted = c.log != nullptr && std::string(c.log) == log;
      // An entry is the header record as two bytes, low byte first. Both logs are checked, so an
      // entry in the wrong one shows up.
      EXPECT_EQ(File(log), wanted ? std::string("\x02\x00", 2) : "") << log;
    }
  }

  // The logs in a directory of their own, appended to.
  std::filesystem::create_directories(dir_.path() / "LOGS");
  HudsonSettings settings;
  settings.scanLogDirectory = "H:\\LOGS";
  auto area = Open(1, settings);
  // The last case left three header records, so these saves get records 3 and 4. The first creates
  // the log and the second appends to it.
  for (int i = 0; i < 2; ++i) Store(*area, {}, AreaKind::kEchomail, true);
  EXPECT_EQ(fixtures::ReadBytes(dir_.path() / "LOGS" / "ECHOMAIL.BBS"),
            std::string("\x03\x00\x04\x00", 4));
}

TEST_F(HudsonWriteTest, ABaseThatCanTakeNoMessageIsLeftAsItWas) {
  const struct {
    const char* name;
    int board;
    void (*prepare)(HudsonBase& base, const std::filesystem::path& dir);
    Status status;
  } cases[] = {
      {"text blocks beyond 0xFF00", 1,
       [](HudsonBase&, const std::filesystem::path& d) {
         // Makes 65,281 blocks. SaveMessage refuses this before it takes the lock.
         std::filesystem::resize_file(d / "MSGTXT.BBS", 256 * 0xFF01);
       },
       kBaseFull},
      {"highest number 0xFFFE", 1,
       [](HudsonBase& base, const std::filesystem::path& d) {
         // Bytes 2 and 3 are the highest number, low byte first. This refusal comes after locking,
         // as the counters are judged as LockArea re-read them, so the lock has to be released
         // again.
         base.info[2] = '\xFE';
         base.info[3] = '\xFF';
         base.Write(d);
       },
       kBaseFull},
      {"board 0", 0, [](HudsonBase&, const std::filesystem::path&) {}, kBoardOutOfRange},
      {"board 201", 201, [](HudsonBase&, const std::filesystem::path&) {}, kBoardOutOfRange},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Base());
    HudsonBase base;
    base.Add({});
    base.Write(Base());
    c.prepare(base, Base());
    // Taken after `prepare`, so the comparison is with the altered base.
    const std::string info = File("MSGINFO.BBS");
    const std::string index = File("MSGIDX.BBS");
    auto area = Open(c.board);
    area->BeginMessage();
    area->WriteLine("Text");
    EXPECT_EQ(area->SaveMessage(), c.status) << c.name;
    EXPECT_EQ(File("MSGINFO.BBS"), info) << c.name;
    EXPECT_EQ(File("MSGIDX.BBS"), index) << c.name;
    EXPECT_EQ(File("MSGHDR.BBS").size(), 187u) << c.name;
    EXPECT_TRUE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS")) << c.name;
  }
}

TEST_F(HudsonWriteTest, AFailedAppendIsCutBackAndReleasesTheLock) {
  HudsonBase base;
  base.Add({.text = "old"});
  base.Write(Base());
  // The writes of a save: index entry, to-entry, header, text, counters, index number.
  for (int failing = 0; failing < 6; ++failing) {
    // The second save of the round before added a message, so the files are written anew.
    base.Write(Base());
    FaultDos dos(host_);
    auto area = Open(dos, 1);
    area->BeginMessage();
    area->WriteLine("new");
    // Lets `failing` writes through and fails one. It is set just before the save, so that writes
    // made while opening don't count.
    dos.Fail(Operation::kWrite, platform::dos_error::kDiskWriteError, 1, failing);
    EXPECT_EQ(area->SaveMessage(), platform::dos_error::kDiskWriteError) << failing;
    EXPECT_EQ(area->GetHighestNumber(), 1) << failing;
    EXPECT_EQ(File("MSGHDR.BBS"), base.headers) << failing;
    EXPECT_EQ(File("MSGIDX.BBS"), base.index) << failing;
    EXPECT_EQ(File("MSGTOIDX.BBS"), base.toIndex) << failing;
    EXPECT_EQ(File("MSGTXT.BBS"), base.text) << failing;
    // In the last two rounds the counters' turn has come or passed, and in the very last the new
    // ones are already on disk: they match only because AppendMessage writes the old ones back.
    EXPECT_EQ(File("MSGINFO.BBS"), base.info) << failing;
    EXPECT_TRUE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS")) << failing;
    // The next save goes through.
    EXPECT_EQ(area->SaveMessage(), 0) << failing;
    // The number of the failed save is given again, because its counters were undone.
    EXPECT_EQ(area->GetNumber(), 2) << failing;
  }
}

// A real file size limit cuts the write that crosses it short and refuses the rest: the save
// fails with a disk write error, and what reached the files is cut back off.
TEST_F(HudsonWriteTest, ASaveBeyondAFileSizeLimitLeavesTheBaseAsItWas) {
  HudsonBase base;
  for (int n = 0; n < 10; ++n) base.Add({.text = "old"});
  // The new text of 2,001 characters with its CR needs 8 blocks, 2,048 bytes, well over the 100
  // spare. The header is written before the text, so under the lower limit the save already fails
  // there, 187 bytes being over 100 too.
  const struct {
    const char* name;
    rlim_t limit;
  } cases[] = {
      {"text crosses it", base.text.size() + 100},
      {"header crosses it", base.headers.size() + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Base());
    base.Write(Base());
    // In a child process, so that the limit binds the save alone.
    const pid_t child = fork();
    if (child == 0) {
      // By default SIGXFSZ ends the process; ignored, the write returns an error that the save can
      // report.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      auto area = Area(1);
      // Area and a check of its own replace Open, whose EXPECT would record a failure only in the
      // child's copy of the test. _exit skips the destructors and exit handlers inherited from the
      // parent. Code 2 means the setup failed, 1 a wrong status.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || area->OpenArea() != 0) _exit(2);
      area->BeginMessage();
      area->WriteText(std::string(2000, 'n'));
      _exit(area->SaveMessage() == platform::dos_error::kDiskWriteError ? 0 : 1);
    }
    // If fork fails, waitpid gets -1 and returns -1, which equals `child`; the status left at -1
    // then doesn't count as a normal exit, and the test fails.
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(File("MSGINFO.BBS"), base.info);
    EXPECT_EQ(File("MSGIDX.BBS"), base.index);
    EXPECT_EQ(File("MSGTOIDX.BBS"), base.toIndex);
    EXPECT_EQ(File("MSGHDR.BBS"), base.headers);
    EXPECT_EQ(File("MSGTXT.BBS"), base.text);
    EXPECT_TRUE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS"));
    auto area = Open(1);
    area->BeginMessage();
    area->WriteLine("new");
    EXPECT_EQ(area->SaveMessage(), 0);
    EXPECT_EQ(area->GetNumber(), 11);
    EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
  }
}

TEST_F(HudsonWriteTest, ACallerHoldingTheLockKeepsItAcrossSaves) {
  std::filesystem::create_directories(Base());
  FaultDos dos(host_);
  auto area = Open(dos, 1);
  ASSERT_TRUE(area->LockArea());
  for (int i = 0; i < 3; ++i) {
    area->BeginMessage();
    // SaveMessage finds the lock held and leaves it in place; it releases only a lock it took
    // itself.
    ASSERT_EQ(area->SaveMessage(), 0);
    EXPECT_FALSE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS"));
  }
  EXPECT_EQ(dos.Calls(Operation::kLock), 1);
  // CommitBase goes through six entries for five files, as MSGINFO.BBS is listed twice.
  EXPECT_EQ(dos.Calls(Operation::kCommit), 18);  // six per save
  // Reading MSGINFO.BBS through a handle of its own, and closing it, keeps the lock.
  EXPECT_EQ(area->CountMessages(), 3);  // each save wrote the counters
  EXPECT_FALSE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS"));
  ASSERT_TRUE(area->UnlockArea());
  EXPECT_TRUE(fixtures::BaseByteFree(Base() / "MSGINFO.BBS"));
  EXPECT_EQ(fixtures::InfoHighest(File("MSGINFO.BBS")), 3);
  EXPECT_EQ(fixtures::InfoActive(File("MSGINFO.BBS")), 3);
  EXPECT_EQ(fixtures::InfoBoard(File("MSGINFO.BBS"), 1), 3);

  // A system without region locking answers "invalid function": that counts as locked.
  dos.Fail(Operation::kLock, platform::dos_error::kInvalidFunction, 1000);
  dos.Fail(Operation::kUnlock, platform::dos_error::kInvalidFunction, 1000);
  area->BeginMessage();
  EXPECT_EQ(area->SaveMessage(), 0);
  EXPECT_EQ(area->GetNumber(), 4);
  // Ends the faults, so the next save locks normally.
  dos.Fail(Operation::kLock, 0, 0);
  dos.Fail(Operation::kUnlock, 0, 0);

  HudsonSettings settings;
  settings.commitAfterSave = false;
  // A second area on the same base: it takes the next number from the counters on disk.
  auto quick = Open(dos, 1, settings);
  quick->BeginMessage();
  ASSERT_EQ(quick->SaveMessage(), 0);
  // The fifth message, counted from 0.
  EXPECT_EQ(quick->GetPosition(), 4);
  // The 18 from before and six for the save without region locking; `quick` adds none.
  EXPECT_EQ(dos.Calls(Operation::kCommit), 24);
  // One by the caller, one answered "invalid function" and one by `quick`.
  EXPECT_EQ(dos.Calls(Operation::kLock), 3);
}

}  // namespace
}  // namespace morvane::msgarea::hudson
