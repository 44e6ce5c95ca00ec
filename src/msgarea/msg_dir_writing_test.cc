// Building, numbering and saving new messages in a *.MSG directory on a real disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/record_fields.h"

namespace morvane::msgarea {
namespace {

namespace dos_error = platform::dos_error;
namespace offset = msg_header_offset;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

// The names of the files in `dir`, sorted.
std::vector<std::string> FileNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory_iterator gives entries in no fixed order, so the sort is what lets tests compare
  // whole lists. The order is by bytes, not by number: "2147483647.msg" comes before "3.msg".
  // Subdirectories are listed too.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets an empty temporary directory and an area that writes into it through a DOS layer
// whose calls can be made to fail or be counted.
class MsgDirWritingTest : public ::testing::Test {
 protected:
  MsgDirWritingTest() {
    // The clock stands still at this time, which gives the arrival stamp a value that can be
    // checked to the bit.
    fake_.SetNow({1993, 12, 21, 14, 5, 33, 0});
    area_.SetLocation(dir_.path().string());
  }

  // The bytes of saved message `number`.
  std::string Saved(std::int32_t number) const {
    // New messages get the extension in lower case, so a file laid out as "8.MSG" is not reached
    // this way and is read by its own name.
    return dir_.Read(std::to_string(number) + ".msg");
  }

  // The declaration order matters: each DOS layer is built on the one before it, and the area on
  // the last. Destruction runs backwards, so the area goes while its directory and DOS layers
  // still exist.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  TempDir dir_;
  MsgDirArea area_{dos_};
};

TEST_F(MsgDirWritingTest, NumbersFollowTheHighestMessageAndNeverStartAtOne) {
  struct Case {
    std::vector<std::string> present;
    std::int32_t next;
  };
  // Names that are no message do not count: "ABC.MSG" has no number, "99" and "99.TXT" lack the
  // extension. "0012.MSG" counts as 12, so the next is 13.
  const Case cases[] = {
      {{}, 2},
      {{"1.MSG"}, 2},
      {{"7.MSG", "12.MSG"}, 13},
      {{"7.MSG", "ABC.MSG", "0012.MSG"}, 13},
      {{"7.msg", "12.Msg", "99", "99.TXT", "LastRead"}, 13},
      // Numbers do not wrap at 16 bits: after 65535 comes 65536, not 0.
      {{"65535.MSG"}, 65536},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.present) dir.Write(name, std::string(190, '\0'));
    MsgDirArea area(dos_);
    area.SetLocation(dir.path().string());
    // The highest number reads as 1 in an empty directory, just as it does with only 1.MSG there,
    // so both give 2 and number 1 is not handed out.
    EXPECT_EQ(area.GetHighestNumber() + 1, c.next);
    area.BeginMessage();
    ASSERT_EQ(area.SaveMessage(), 0);
    EXPECT_EQ(area.GetNumber(), c.next);
    EXPECT_TRUE(dir.Exists(std::to_string(c.next) + ".msg")) << c.next;
  }
  // A subdirectory named like a message is no message.
  std::filesystem::create_directory(dir_.path() / "40.MSG");
  // Were the subdirectory 40.MSG counted, this message would be 41. The next save goes on to 3
  // from the number used here.
  area_.BeginMessage();
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(area_.GetNumber(), 2);
  area_.BeginMessage();
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(area_.GetNumber(), 3);
  EXPECT_EQ(FileNames(dir_), (std::vector<std::string>{"2.msg", "3.msg", "40.MSG"}));
}

TEST_F(MsgDirWritingTest, HeaderFieldsLandAtTheirOffsets) {
  area_.BeginMessage();
  // Zone 0 and point 0 in both addresses keep kludge lines out of the text, so the size check
  // below can count on "Hello" and its CR alone.
  area_.SetDestAddress({0, 280, 5, 0});
  area_.SetOrigAddress({0, 281, 6, 0});
  area_.SetFromName(std::string(40, 'F'));
  area_.SetToName("Sysop");
  area_.SetSubject(std::string(80, 'S'));
  area_.SetMessageCost(0x1234);
  // The field has 16 bits and keeps the low ones: 0x10007 is stored as 7.
  area_.SetReplyTo(0x10007);
  area_.SetNextReply(9);
  area_.MarkPrivate(true);
  area_.MarkLocal(true);
  // Setting and then clearing the bit shows that clearing works and leaves its neighbours alone:
  // private 0x0001, local 0x0100 and audit request 0x4000 remain, together 0x4101.
  area_.MarkCrash(true);
  area_.MarkCrash(false);
  area_.MarkAuditRequest(true);
  area_.SetDateText("12-21-93");
  area_.SetTimeText("14:05:33");
  area_.WriteLine("Hello");
  ASSERT_EQ(area_.SaveMessage(), 0);

  const std::string bytes = Saved(2);
  const record::ConstBytes r = record::BytesOf(bytes);
  ASSERT_EQ(bytes.size(), 190u + 6u);
  EXPECT_EQ(record::GetZText(r, offset::kFromName, 36), std::string(35, 'F'));
  EXPECT_EQ(record::GetZText(r, offset::kToName, 36), "Sysop");
  // The whole field is compared, not just the text up to its NUL, so that stray bytes behind a
  // short name would show.
  EXPECT_EQ(bytes.substr(offset::kToName, 36), "Sysop" + std::string(31, '\0'));
  EXPECT_EQ(bytes.substr(offset::kSubject, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(bytes.substr(offset::kDateTimeText, 20), std::string("21 Dec 93  14:05:33") + '\0');
  EXPECT_EQ(record::GetU16(r, offset::kTimesRead), 0);
  EXPECT_EQ(record::GetU16(r, offset::kDestNet), 280);
  EXPECT_EQ(record::GetU16(r, offset::kDestNode), 5);
  EXPECT_EQ(record::GetU16(r, offset::kOrigNet), 281);
  EXPECT_EQ(record::GetU16(r, offset::kOrigNode), 6);
  EXPECT_EQ(record::GetU16(r, offset::kCost), 0x1234);
  EXPECT_EQ(record::GetU16(r, offset::kReplyTo), 7);
  EXPECT_EQ(record::GetU16(r, offset::kNextReply), 9);
  EXPECT_EQ(record::GetU16(r, offset::kAttributes), 0x4101);
  // Written 21 Dec 1993 14:05:00 (seconds 0); arrived at the clock's 14:05:33, halved to 16.
  EXPECT_EQ(record::GetU32(r, offset::kWrittenStamp), 0x1B9570A0u);
  // The high word is the date, 13 years after 1980, month 12, day 21: 13<<9 | 12<<5 | 21 = 0x1B95.
  // The low word is the time: 14<<11 | 5<<5 | 16 = 0x70B0.
  EXPECT_EQ(record::GetU32(r, offset::kArrivedStamp), 0x1B9570B0u);
  // The text ends at the end of the file: no NUL after it.
  EXPECT_EQ(bytes.substr(190), "Hello\r");
}

TEST_F(MsgDirWritingTest, TimeTextKeepsItsSecondsOrGetsZeros) {
  struct Case {
    const char* date;
    const char* time;
    const char* written;
    std::uint16_t writtenYear;
  };
  const Case cases[] = {
      {"12-21-93", "14:05:33", "21 Dec 93  14:05:33", 1993},
      {"12-21-93", "14:05", "21 Dec 93  14:05:00", 1993},
      {"01-02-79", "00:00", "02 Jan 79  00:00:00", 2079},
      {"01-02-80", "23:59", "02 Jan 80  23:59:00", 1980},
      {"13-02-80", "23:59", "02 ??? 80  23:59:00", 1980},
  };
  for (const Case& c : cases) {
    area_.BeginMessage();
    area_.SetDateText(c.date);
    area_.SetTimeText(c.time);
    ASSERT_EQ(area_.SaveMessage(), 0);
    const std::string bytes = Saved(area_.GetNumber());
    EXPECT_EQ(bytes.substr(offset::kDateTimeText, 20), std::string(c.written) + '\0') << c.time;
    const std::uint32_t written = record::GetU32(record::BytesOf(bytes), offset::kWrittenStamp);
    // The top seven bits count years from 1980, so 2079 is stored as 99.
    EXPECT_EQ(1980 + (written >> 25), c.writtenYear) << c.date;
    // The low five bits hold the seconds halved. They stay 0 even for "14:05:33", whose seconds
    // live on only in the text field.
    EXPECT_EQ(written & 0x1F, 0u) << "seconds are 0";
  }
}

TEST_F(MsgDirWritingTest, KludgeLinesFollowTheOrderOfTheAddressCalls) {
  struct Case {
    NodeAddress first;
    NodeAddress second;
    bool destFirst;
    std::string text;
  };
  const NodeAddress node{2, 280, 5, 0};
  const NodeAddress point{2, 280, 5, 7};
  const NodeAddress other{3, 100, 1, 0};
  const NodeAddress otherPoint{3, 100, 1, 9};
  const NodeAddress noZone{0, 280, 5, 0};
  // A non-zero point gives its line at its own address call, TOPT for the destination and FMPT for
  // the origin; INTL follows the second call. The literals are split before "FMPT" because F is a
  // hexadecimal digit and would otherwise be read as part of the \x01 escape.
  const Case cases[] = {
      // One INTL line for two nodes, destination first in it.
      {node, other, true, "\x01INTL 2:280/5 3:100/1\r"},
      {node, other, false, "\x01INTL 3:100/1 2:280/5\r"},
      {point, other, true, "\x01TOPT 7\r\x01INTL 2:280/5.7 3:100/1\r"},
      {point, otherPoint, true,
       "\x01TOPT 7\r\x01"
       "FMPT 9\r\x01INTL 2:280/5.7 3:100/1.9\r"},
      {point, otherPoint, false,
       "\x01"
       "FMPT 7\r\x01TOPT 9\r\x01INTL 3:100/1.9 2:280/5.7\r"},
      {node, otherPoint, false, "\x01TOPT 9\r\x01INTL 3:100/1.9 2:280/5\r"},
      // INTL only when the address given first has a zone.
      {noZone, other, true, ""},
      {noZone, otherPoint, false, "\x01TOPT 9\r"},
      {other, noZone, true, "\x01INTL 3:100/1 0:280/5\r"},
      {{0, 1, 2, 3},
       {0, 4, 5, 6},
       true,
       "\x01TOPT 3\r\x01"
       "FMPT 6\r"},
  };
  for (const Case& c : cases) {
    area_.BeginMessage();
    if (c.destFirst) {
      area_.SetDestAddress(c.first);
      area_.SetOrigAddress(c.second);
    } else {
      area_.SetOrigAddress(c.first);
      area_.SetDestAddress(c.second);
    }
    area_.WriteLine("Body");
    ASSERT_EQ(area_.SaveMessage(), 0);
    // Cutting off the 190 header bytes leaves the text, which must open with the kludge lines
    // because both addresses were set before the body was written.
    EXPECT_EQ(Saved(area_.GetNumber()).substr(190), c.text + "Body\r") << c.text;
  }
}

TEST_F(MsgDirWritingTest, KludgeLineStartsALineOfItsOwn) {
  area_.BeginMessage();
  // WriteText adds no line end, so the TOPT line that follows must first close this one with a CR;
  // otherwise its \x01 would stand in mid-line.
  area_.WriteText("no line end");
  area_.SetDestAddress({2, 280, 5, 3});
  // A line feed ends no line, so after "\r\n" one more CR has to come before the INTL line.
  area_.WriteLine("ended\r\n");
  area_.SetOrigAddress({2, 280, 1, 0});
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(Saved(2).substr(190),
            "no line end\r\x01TOPT 3\rended\r\n\r\x01INTL 2:280/5.3 2:280/1\r");
}

TEST_F(MsgDirWritingTest, UnsavedMessageLeavesNoFile) {
  {
    // The inner scope destroys the area with its second message still unsaved, so the last check
    // also covers what the destructor leaves behind.
    MsgDirArea area(dos_);
    area.SetLocation(dir_.path().string());
    area.BeginMessage();
    area.WriteLine("never saved");
    EXPECT_TRUE(FileNames(dir_).empty()) << "a message shows only once saved";
    area.BeginMessage();  // the first one goes
    area.WriteLine("never saved either");
    EXPECT_TRUE(FileNames(dir_).empty());
  }
  EXPECT_TRUE(FileNames(dir_).empty());
}

TEST_F(MsgDirWritingTest, LocationGetsABackslash) {
  area_.SetLocation("C:\\GECHO\\NET");
  EXPECT_EQ(area_.Directory(), "C:\\GECHO\\NET\\");
  area_.SetLocation("C:\\GECHO\\NET\\");
  EXPECT_EQ(area_.Directory(), "C:\\GECHO\\NET\\");
  // An empty location stays empty, since a lone backslash would name the root directory.
  area_.SetLocation("");
  EXPECT_EQ(area_.Directory(), "");
  // The location is cut to 110 characters before the backslash is added, giving 111 at most.
  area_.SetLocation(std::string(120, 'x'));
  EXPECT_EQ(area_.Directory(), std::string(110, 'x') + "\\");
}

TEST_F(MsgDirWritingTest, MissingDirectoryBeginsNothingAndSavesNothing) {
  area_.SetLocation(dir_ / "NO-SUCH-DIR");
  EXPECT_EQ(area_.OpenArea(), 0);
  area_.BeginMessage();
  EXPECT_EQ(area_.BeginStatus(), MsgDirArea::kNoTemporaryName);
  EXPECT_EQ(area_.BeginError(), dos_error::kPathNotFound);
  area_.SetSubject("lost");
  area_.WriteLine("lost");
  // A return of 0 does not prove that a file exists: with no message begun there is nothing to
  // save. The failure is told by BeginStatus and BeginError, which a caller has to look at after
  // BeginMessage.
  EXPECT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(area_.GetNumber(), 2);
  EXPECT_TRUE(FileNames(dir_).empty());
}

TEST_F(MsgDirWritingTest, FileThatCannotBeCreatedIsTold) {
  dos_.Fail(Operation::kCreateUnnamed, dos_error::kAccessDenied);
  area_.BeginMessage();
  EXPECT_EQ(area_.BeginStatus(), MsgDirArea::kNoTemporaryName);
  EXPECT_EQ(area_.BeginError(), dos_error::kAccessDenied);
  EXPECT_TRUE(FileNames(dir_).empty());
  // A loaded message whose file cannot be closed keeps the new one from being begun.
  dir_.Write("5.MSG", std::string(190, '\0'));
  area_.FindFrom(1);
  area_.ReadHeader();
  // The changed attribute is still to be written to 5.MSG. BeginMessage has to finish with that
  // file first, so the write fault set next stops it before a new file is made, hence
  // kCannotCreate and not kNoTemporaryName.
  area_.MarkSent(true);
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError, 1000);
  area_.BeginMessage();
  EXPECT_EQ(area_.BeginStatus(), MsgDirArea::kCannotCreate);
  EXPECT_EQ(area_.BeginError(), dos_error::kDiskWriteError);
  dos_.Fail(Operation::kWrite, dos_error::kNone, 0);
  EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"5.MSG"});
}

TEST_F(MsgDirWritingTest, FailedNamingIsReturnedAndLeavesNothing) {
  area_.BeginMessage();
  area_.WriteLine("text");
  // Without a count the fault hits one call: the second save below succeeds with no reset. The
  // failed attempt uses up no number, so that message still becomes 2.msg.
  dos_.Fail(Operation::kPublish, dos_error::kDiskWriteError);
  EXPECT_EQ(area_.SaveMessage(), dos_error::kDiskWriteError);
  EXPECT_TRUE(FileNames(dir_).empty());
  area_.BeginMessage();  // the unsaved one is dropped
  area_.WriteLine("next");
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(Saved(2).substr(190), "next\r");
}

TEST_F(MsgDirWritingTest, CloseThatFailsOnceTheMessageIsNamedLosesNothing) {
  area_.BeginMessage();
  area_.WriteLine("text");
  // By the time of the close the message already has its name, so the save counts as done and
  // returns 0. Its number is used, and the next message gets 3.
  dos_.Fail(Operation::kClose, dos_error::kDiskWriteError);
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(Saved(2).substr(190), "text\r");
  area_.BeginMessage();
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(FileNames(dir_), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST_F(MsgDirWritingTest, FailedTextWriteKeepsTheMessageFromItsNumber) {
  area_.BeginMessage();
  area_.WriteLine("first line");
  // The count keeps writes failing until kNone lifts the fault, so the middle line is lost however
  // often its write is tried.
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError, 1000);
  area_.WriteLine("lost on a full disk");
  dos_.Fail(Operation::kWrite, dos_error::kNone, 0);
  area_.WriteLine("third line");
  // The error of the earlier write is kept until here although the third line was written without
  // trouble. Naming the file would publish a message with a gap in its text.
  EXPECT_EQ(area_.SaveMessage(), dos_error::kDiskWriteError);
  EXPECT_FALSE(dir_.Exists("2.msg"));
}

TEST_F(MsgDirWritingTest, NumbersTakenMeanwhileOrByOtherEntriesArePassedOver) {
  dir_.Write("6.MSG", std::string(190, '\0'));
  area_.BeginMessage();
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(area_.GetNumber(), 7);
  // Since the directory was read: another program's messages, in either spelling, and
  // entries of other kinds under the numbers that come next.
  dir_.Write("8.MSG", "another program's message");
  // The area knows 7 as the highest and tries 8 to 12 in turn. On a case-sensitive disk "8.msg"
  // could be created beside "8.MSG", so the check for a taken number must ignore case.
  dir_.Write("9.msg", "another program's message");
  std::filesystem::create_directory(dir_.path() / "10.msg");
  ASSERT_EQ(mkfifo((dir_ / "11.Msg").c_str(), 0644), 0);
  // The link leads nowhere, so a test that follows links would call the name free; the entry
  // itself is what takes the number.
  std::filesystem::create_symlink(dir_ / "nowhere", dir_.path() / "12.msg");
  area_.BeginMessage();
  area_.WriteLine("mine");
  ASSERT_EQ(area_.SaveMessage(), 0);
  EXPECT_EQ(area_.GetNumber(), 13);
  EXPECT_EQ(Saved(13).substr(190), "mine\r");
  EXPECT_EQ(dir_.Read("8.MSG"), "another program's message");
  EXPECT_EQ(dir_.Read("9.msg"), "another program's message");
}

TEST_F(MsgDirWritingTest, AfterTheLargestNumberNumberingStartsAgainFromTwo) {
  dir_.Write("2147483647.msg", std::string(190, '\0'));
  dir_.Write("2.msg", std::string(190, '\0'));
  // With 2147483647 as the highest, Next gives 2. That is found taken and becomes the highest
  // known, so the first message gets 3 and the second 4.
  for (std::int32_t expected : {3, 4}) {
    area_.BeginMessage();
    ASSERT_EQ(area_.SaveMessage(), 0);
    EXPECT_EQ(area_.GetNumber(), expected);
  }
  EXPECT_EQ(FileNames(dir_),
            (std::vector<std::string>{"2.msg", "2147483647.msg", "3.msg", "4.msg"}));
}

TEST_F(MsgDirWritingTest, AreasThatShareANumberingReadTheDirectoryOnce) {
  for (int n = 2; n <= 40; ++n) dir_.Write(std::to_string(n) + ".msg", std::string(190, '\0'));
  MsgDirNumbering numbering;
  // Counted as a difference, so searches made before this point do not matter.
  const int searches = dos_.Calls(Operation::kFindFirst);
  for (std::int32_t expected = 41; expected <= 45; ++expected) {
    MsgDirArea area(dos_);
    area.SetLocation(dir_.path().string());
    // ShareNumbering has to come after SetLocation, which puts the area back on a numbering of its
    // own, as the end of this test shows.
    area.ShareNumbering(numbering);
    area.BeginMessage();
    ASSERT_EQ(area.SaveMessage(), 0);
    EXPECT_EQ(area.GetNumber(), expected);
  }
  // Five areas made one search between them: the first read found 40, and the others took their
  // numbers from the shared object.
  EXPECT_EQ(dos_.Calls(Operation::kFindFirst) - searches, 1);
  EXPECT_FALSE(numbering.EverFoundTaken());
  // A number another program took since is skipped, and the numbering remembers meeting it.
  dir_.Write("46.msg", std::string(190, '\0'));
  {
    MsgDirArea area(dos_);
    area.SetLocation(dir_.path().string());
    area.ShareNumbering(numbering);
    area.BeginMessage();
    ASSERT_EQ(area.SaveMessage(), 0);
    // 46 is the number tried first; found taken, it becomes the highest known and 47 follows
    // without another read of the directory.
    EXPECT_EQ(area.GetNumber(), 47);
  }
  EXPECT_TRUE(numbering.EverFoundTaken());
  // A location of its own starts the area's own numbering again.
  TempDir other;
  MsgDirArea area(dos_);
  area.SetLocation(dir_.path().string());
  area.ShareNumbering(numbering);
  // Still on the shared numbering, the message would get 48; the empty directory gives 2.
  area.SetLocation(other.path().string());
  area.BeginMessage();
  ASSERT_EQ(area.SaveMessage(), 0);
  EXPECT_EQ(area.GetNumber(), 2);
}

}  // namespace
}  // namespace morvane::msgarea
