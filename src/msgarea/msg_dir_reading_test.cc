// Finding, loading, reading and deleting messages of a *.MSG directory on a real disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgarea/message_area.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/record_fields.h"
#include "testing/netmail_bytes.h"

namespace morvane::msgarea {
namespace {

namespace offset = msg_header_offset;
using platform::testing::TempDir;

// A message as another program writes it: from "Joe User" at 280/5 to "All" at 281/6.
struct Header {
  // Defaults let a test name only the fields it is about, as in {.to = "sysop"}.
  std::string from = "Joe User";
  std::string to = "All";
  std::string subject = "Test";
  std::string dateTime = "21 Dec 93  14:05:33";
  std::uint16_t attributes = 0;
};

std::string MessageBytes(const Header& h, std::string_view text) {
  fixtures::NetmailFields fields;
  fields.from = h.from;
  fields.to = h.to;
  fields.subject = h.subject;
  fields.dateTime = h.dateTime;
  // Zone and point are 0 here: the area takes zones from its default or an INTL line, and points
  // from TOPT and FMPT lines, which the tests put into the text themselves.
  fields.orig = {0, 280, 5, 0};
  fields.dest = {0, 281, 6, 0};
  fields.attributes = h.attributes;
  fields.text = text;
  return fixtures::NetmailBytes(fields);
}

// Runs the area on a fresh temporary directory per test. The members are built in order and
// destroyed in reverse, so area_ is gone before the directory and the host it works on.
class MsgDirReadingTest : public ::testing::Test {
 protected:
  MsgDirReadingTest() { area_.SetLocation(dir_.path().string()); }

  void Put(std::string_view name, const Header& header, std::string_view text) {
    dir_.Write(name, MessageBytes(header, text));
  }
  // Loads the message in `name` as message 1.
  void Load(const Header& header, std::string_view text) {
    Put("1.MSG", header, text);
    // The search sets the current number, which ReadHeader then loads; the other way round it
    // would look for the number left from before.
    area_.FindFrom(1);
    area_.ReadHeader();
  }
  std::vector<std::string> Lines(std::uint16_t maxLength) {
    std::vector<std::string> lines;
    // Starts from the beginning of the text, wherever earlier reads stopped. The end flag is
    // cleared too, so even an empty text gives one line, an empty one.
    area_.LoadText();
    while (!area_.AtTextEnd()) lines.push_back(area_.ReadLine(maxLength));
    return lines;
  }

  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  TempDir dir_;
  MsgDirArea area_{host_};
};

TEST_F(MsgDirReadingTest, FindsInNumberOrderBothWays) {
  // Letter case in the extension does not matter. "ABC.MSG" has no number and "7.TXT" has another
  // extension, so three messages remain: 2, 5 and 9.
  for (const char* name : {"9.MSG", "2.msg", "5.Msg", "ABC.MSG", "7.TXT"}) Put(name, {}, "");
  std::vector<std::int32_t> forward;
  for (area_.FindFrom(1); area_.WasFound(); area_.FindNext()) forward.push_back(area_.GetNumber());
  EXPECT_EQ(forward, (std::vector<std::int32_t>{2, 5, 9}));
  EXPECT_EQ(area_.GetNumber(), 0);
  // There is no message 6, so the search settles on the next one above it and the backward walk
  // starts from 9.
  area_.FindFrom(6);
  EXPECT_EQ(area_.GetNumber(), 9);
  std::vector<std::int32_t> back;
  for (; area_.WasFound(); area_.FindPrevious()) back.push_back(area_.GetNumber());
  EXPECT_EQ(back, (std::vector<std::int32_t>{9, 5, 2}));
  EXPECT_EQ(area_.CountMessages(), 3);
  // The directory is read afresh at every step.
  area_.FindFrom(5);
  Put("6.MSG", {}, "");
  area_.FindNext();
  EXPECT_EQ(area_.GetNumber(), 6);
}

TEST_F(MsgDirReadingTest, ZonesAndPointsComeFromKludgesAnywhereInTheText) {
  struct Case {
    std::string text;
    NodeAddress dest;
    NodeAddress orig;
  };
  // Zones come from INTL while net and node stay those of the header, so "INTL 2:1/1 3:1/1" gives
  // 2:281/6 and 3:280/5. "FMPT" stands in a literal of its own because F is a hex digit and would
  // otherwise become part of the \x01 escape. The last case passes its length, 25, so that the
  // string does not end at its NUL.
  const Case cases[] = {
      {"Hello\r", {1, 281, 6, 0}, {1, 280, 5, 0}},
      {"\x01INTL 2:281/6 3:280/5\rHello\r", {2, 281, 6, 0}, {3, 280, 5, 0}},
      {"\x01INTL 2:1/1 3:1/1\r\x01"
       "FMPT 4\rHello\r",
       {2, 281, 6, 0},
       {3, 280, 5, 4}},
      {"Hello\r\x01TOPT 7\r\x01"
       "FMPT 8\rtext\r\x01INTL 2:1/1 2:1/1",
       {2, 281, 6, 7},
       {2, 280, 5, 8}},
      {"intl 4:1/1 5:1/1\rHello\r", {4, 281, 6, 0}, {5, 280, 5, 0}},
      {"\n\x01INTL 2:1/1 3:1/1\r", {2, 281, 6, 0}, {3, 280, 5, 0}},
      {"\x01INTL x:1/1 3\r", {0, 281, 6, 0}, {0, 280, 5, 0}},
      {"\x01TOPT 7\r\x01TOPT seven\r", {1, 281, 6, 7}, {1, 280, 5, 0}},
      {"\x01TOPT 7\r\x01TOPT 9\r", {1, 281, 6, 9}, {1, 280, 5, 0}},
      // A NUL ends the text: kludges behind it do not count.
      {std::string("Hello\r\0\x01INTL 2:1/1 3:1/1\r", 25), {1, 281, 6, 0}, {1, 280, 5, 0}},
  };
  for (const Case& c : cases) {
    // Each case replaces 1.MSG and loads it anew, so zones and points left from the case before
    // would show up as failures.
    Load({}, c.text);
    NodeAddress dest;
    NodeAddress orig;
    area_.GetDestAddress(dest);
    area_.GetOrigAddress(orig);
    EXPECT_EQ(dest, c.dest) << c.text;
    EXPECT_EQ(orig, c.orig) << c.text;
  }
}

TEST_F(MsgDirReadingTest, DefaultZoneAndKludgeLead) {
  // Has to come before Load, since ReadHeader copies the default zone into both addresses.
  area_.SetDefaultZone(2);
  Load({}, "\n\x01TOPT 4\r");
  NodeAddress dest;
  area_.GetDestAddress(dest);
  EXPECT_EQ(dest, (NodeAddress{2, 281, 6, 4}));
  area_.SkipKludgeLead();  // past the LF and the 0x01
  // The text starts at 190, right after the header; two lead bytes bring the position to 192, and
  // reading the T to 193.
  EXPECT_EQ(area_.GetTextPosition(), 192);
  EXPECT_EQ(area_.ReadChar(), 'T');
  area_.SkipKludgeLead();  // nothing to skip
  EXPECT_EQ(area_.GetTextPosition(), 193);
}

TEST_F(MsgDirReadingTest, DateTimeTextInEveryFormAndTheFallback) {
  struct Case {
    const char* dateTime;
    const char* date;
    const char* time;
  };
  // Dates are read back month first and times without seconds, whatever form the header used. Text
  // that cannot be read gives the fixed unknown values, and 19:76 cannot be mistaken for a real
  // time.
  const Case cases[] = {
      {"21 Dec 93  14:05:33", "12-21-93", "14:05"},
      {"21 Dec 93 14:05", "12-21-93", "14:05"},
      {"Tue 21 Dec 93 14:05", "12-21-93", "14:05"},
      {"21-12-1993 14:05", "12-21-93", "14:05"},
      {"", "09-06-89", "19:76"},
      {"yesterday", "09-06-89", "19:76"},
  };
  for (const Case& c : cases) {
    Header header;
    header.dateTime = c.dateTime;
    Load(header, "");
    EXPECT_EQ(area_.GetDateText(), c.date) << c.dateTime;
    EXPECT_EQ(area_.GetTimeText(), c.time) << c.dateTime;
  }
}

TEST_F(MsgDirReadingTest, HeaderFields) {
  Header header;
  // 36 characters fill the name field completely. The reader takes at most 35, and for the subject
  // 71 of 72.
  header.from = std::string(36, 'F');  // no NUL in the field
  header.to = "Sysop";
  header.subject = std::string(72, 'S');
  // Together 0x4125. Received is 0x0004, and 0x0020 is there to show that a bit no call here
  // changes survives the rewrite.
  header.attributes = 0x0001 | 0x0004 | 0x0100 | 0x4000 | 0x0020;
  Load(header, "text");
  EXPECT_EQ(area_.GetFromName(), std::string(35, 'F'));
  EXPECT_EQ(area_.GetToName(), "Sysop");
  EXPECT_EQ(area_.GetSubject(), std::string(71, 'S'));
  EXPECT_TRUE(area_.TestPrivate());
  EXPECT_TRUE(area_.TestReceived());
  EXPECT_TRUE(area_.TestLocal());
  EXPECT_TRUE(area_.TestAuditRequest());
  EXPECT_FALSE(area_.TestCrash());
  EXPECT_FALSE(area_.TestSent());
  EXPECT_TRUE(area_.TestExportPending());
  EXPECT_EQ(area_.GetBoard(), 0);
  // A flag set on a loaded message reaches its file; bits the area never touches stay.
  area_.MarkSent(true);
  area_.MarkReceived(false);
  // Loading again closes the file first, so the flags tested next come from disk and not from the
  // earlier load.
  area_.ReadHeader();
  EXPECT_TRUE(area_.TestSent());
  EXPECT_FALSE(area_.TestReceived());
  // 0x4125 with sent (0x0008) added and received (0x0004) removed is 0x4129.
  EXPECT_EQ(record::GetU16(record::BytesOf(dir_.Read("1.MSG")), offset::kAttributes), 0x4129);
}

TEST_F(MsgDirReadingTest, MessageIsReachedByTheNameItWasFoundUnder) {
  // Names that "12.MSG" would not reach: the entry found is read and deleted by its own name.
  for (const char* name : {"0012.MSG", "$C.msg", " 12.MSG"}) {
    // All three names mean 12: leading zeros, hexadecimal after "$", and a leading blank. Each
    // pass deletes its file, so the next name is the only message again.
    SCOPED_TRACE(name);
    Put(name, {.from = "Twelve"}, "twelve\r");
    area_.FindFrom(1);
    ASSERT_EQ(area_.GetNumber(), 12);
    area_.ReadHeader();
    EXPECT_EQ(area_.GetFromName(), "Twelve");
    EXPECT_FALSE(area_.TestDeleted());
    area_.DeleteMessage();
    EXPECT_TRUE(area_.TestDeleted());
    EXPECT_FALSE(dir_.Exists(name));
  }
}

TEST_F(MsgDirReadingTest, ReadOnlyMessageIsReadButNotChanged) {
  Put("3.MSG", {.from = "Locked"}, "text\r");
  // Without write permission the first open in ReadHeader is refused and the second, for reading
  // only, is used.
  std::filesystem::permissions(dir_.path() / "3.MSG", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read);
  area_.FindFrom(1);
  area_.ReadHeader();
  EXPECT_EQ(area_.GetFromName(), "Locked");
  // Has no effect on a message opened for reading only; the reload below shows that the flag is
  // still clear.
  area_.MarkReceived(true);
  area_.ReadHeader();
  EXPECT_FALSE(area_.TestReceived());
}

TEST_F(MsgDirReadingTest, LinesWrapAtTheirLastBlank) {
  struct Case {
    std::string text;
    std::uint16_t maxLength;
    std::vector<std::string> lines;
  };
  // The end of the text shows only once a read meets it: a text ending in CR gives one more,
  // empty line.
  const Case cases[] = {
      {"ab cd\r", 5, {"ab ", "cd", ""}},
      {"abcd efgh\r", 4, {"abcd", "efgh", "", ""}},
      {"one\r\ntwo\x8D three\r", 78, {"one", "two three", ""}},
      {"no line end", 78, {"no line end"}},
      {"", 78, {""}},
      {std::string("before\rNUL\0after\r", 17), 78, {"before", "NUL"}},
  };
  for (const Case& c : cases) {
    Load({}, c.text);
    EXPECT_EQ(Lines(c.maxLength), c.lines) << c.text;
    EXPECT_TRUE(area_.AtTextEnd());
    // A last line that stops at the end of the text instead of at a CR counts as wrapped.
    EXPECT_TRUE(area_.LineWasWrapped()) << c.text;
  }
  // A line that ends at its CR is not wrapped; one cut at the maximum is.
  Load({}, "abcdef gh\rx");
  EXPECT_EQ(area_.ReadLine(7), "abcdef ");
  EXPECT_TRUE(area_.LineWasWrapped());
  EXPECT_EQ(area_.ReadLine(7), "gh");
  EXPECT_FALSE(area_.LineWasWrapped());
  // Character by character, then 0 once the text is used up.
  Load({}, "ab");
  EXPECT_EQ(area_.ReadChar(), 'a');
  EXPECT_EQ(area_.GetTextPosition(), 191);
  EXPECT_EQ(area_.ReadChar(), 'b');
  // Both characters have been read, but the flag is set only by a read that finds no more.
  EXPECT_FALSE(area_.AtTextEnd());
  EXPECT_EQ(area_.ReadChar(), '\0');
  EXPECT_TRUE(area_.AtTextEnd());
  area_.SetTextPosition(191);
  area_.LoadText();
  EXPECT_EQ(area_.GetTextPosition(), 190);
}

TEST_F(MsgDirReadingTest, AddressedSearchFindsEitherNameUnreceived) {
  // One message for each reason to be passed over: another addressee, already received, and the
  // name in the sender field only. Letter case plays no part, so 4 matches the first name and 6
  // the second.
  Put("2.MSG", {.to = "somebody"}, "");
  Put("3.MSG", {.to = "SYSOP", .attributes = 0x0004}, "");  // received already
  Put("4.MSG", {.to = "sysop"}, "");
  Put("5.MSG", {.from = "Sysop", .to = "All"}, "");
  Put("6.MSG", {.to = "AreaFix"}, "");
  std::vector<std::int32_t> found;
  for (area_.FindAddressedFirst("Sysop", "areafix"); area_.AddressedFound();
       area_.FindAddressedNext()) {
    found.push_back(area_.GetNumber());
  }
  EXPECT_EQ(found, (std::vector<std::int32_t>{4, 6}));
  // A search without a match ends at number 0, even though the search before it had matches.
  area_.FindAddressedFirst("Nobody", "Nobody");
  EXPECT_FALSE(area_.AddressedFound());
  EXPECT_EQ(area_.GetNumber(), 0);
}

TEST_F(MsgDirReadingTest, DeletedMessageIsGoneAndTheScanGoesOn) {
  for (const char* name : {"2.MSG", "3.MSG", "4.MSG"}) Put(name, {}, "x");
  area_.FindFrom(3);
  area_.ReadHeader();
  area_.DeleteMessage();
  EXPECT_TRUE(area_.TestDeleted());
  // The number stays at 3 after the deletion, so FindNext looks from 4 on and no message is
  // skipped.
  EXPECT_EQ(area_.GetNumber(), 3);
  area_.FindNext();
  EXPECT_EQ(area_.GetNumber(), 4);
  EXPECT_FALSE(dir_.Exists("3.MSG"));
  // SetPosition may name a number that has no message, which a search would not stop at.
  area_.SetPosition(3);
  area_.DeleteMessage();  // already gone: silent
  EXPECT_EQ(area_.CountMessages(), 2);
}

TEST_F(MsgDirReadingTest, MissingMessageLoadsNothing) {
  Header header;
  header.dateTime = "21 Dec 93  14:05:33";
  // Message 1 is loaded first so that there is a date to be left over when message 7 is not found.
  Load(header, "text");
  area_.SetPosition(7);
  area_.ReadHeader();
  EXPECT_EQ(area_.GetFromName(), "");
  EXPECT_EQ(area_.GetDateText(), "12-21-93");  // kept from the message before
  EXPECT_EQ(area_.ReadChar(), '\0');
  EXPECT_TRUE(area_.AtTextEnd());
  NodeAddress dest;
  area_.GetDestAddress(dest);
  // Zones and points are reset even when no file is found: the default zone 1 and point 0.
  EXPECT_EQ(dest.zone, 1);
  EXPECT_EQ(dest.point, 0);
}

TEST_F(MsgDirReadingTest, LastReadNumbersPerUser) {
  EXPECT_EQ(area_.GetLastReadNumber(3), 0);
  area_.SetLastReadNumber(3, 0x1234);
  const std::string bytes = dir_.Read("LastRead");
  // User 3 owns bytes 6 and 7, low byte first. The file did not exist; it is made 8 bytes long,
  // with zeros for users 0 to 2.
  EXPECT_EQ(bytes, std::string(6, '\0') + "\x34\x12");
  EXPECT_EQ(area_.GetLastReadNumber(3), 0x1234);
  EXPECT_EQ(area_.GetLastReadNumber(0), 0);
  // User 4 would need bytes 8 and 9, past the end of the file, which reads as 0 and not as an
  // error.
  EXPECT_EQ(area_.GetLastReadNumber(4), 0);
  area_.SetLastReadNumber(0, 70000);  // the low 16 bits
  EXPECT_EQ(area_.GetLastReadNumber(0), 70000 - 65536);
  // User 0 was written in place, so the size is unchanged.
  EXPECT_EQ(dir_.Read("LastRead").size(), 8u);
}

TEST_F(MsgDirReadingTest, WrittenMessageReadsBack) {
  // Different zones and points on both sides, so a swap of destination and origin would show.
  NodeAddress dest{2, 280, 5, 3};
  NodeAddress orig{3, 100, 1, 9};
  area_.BeginMessage();
  area_.SetDestAddress(dest);
  area_.SetOrigAddress(orig);
  area_.SetFromName("From");
  area_.SetToName("To");
  area_.SetSubject("Subject");
  area_.SetDateText("02-29-24");
  area_.SetTimeText("23:59:58");
  area_.WriteLine("Body line");
  ASSERT_EQ(area_.SaveMessage(), 0);
  const std::int32_t number = area_.GetNumber();

  // A second area has only the file to go by, so nothing the writing area still holds can make the
  // test pass.
  MsgDirArea reader(host_);
  reader.SetLocation(dir_.path().string());
  reader.SetPosition(number);
  reader.ReadHeader();
  EXPECT_EQ(reader.GetFromName(), "From");
  EXPECT_EQ(reader.GetToName(), "To");
  EXPECT_EQ(reader.GetSubject(), "Subject");
  EXPECT_EQ(reader.GetDateText(), "02-29-24");
  // The seconds are in the file, but the time text gives hours and minutes only.
  EXPECT_EQ(reader.GetTimeText(), "23:59");
  NodeAddress read;
  reader.GetDestAddress(read);
  EXPECT_EQ(read, dest);
  reader.GetOrigAddress(read);
  EXPECT_EQ(read, orig);
}

TEST(MessageAreaTest, AreaIdLetterChoosesTheArea) {
  platform::HostDos host{platform::testing::HostRootAsDriveC()};
  // The first letter chooses the kind of area and the rest is its directory. The letter is
  // case-sensitive, and an unknown letter or an empty id gives a null pointer.
  std::unique_ptr<MessageArea> area = CreateMessageArea(host, "FC:\\GECHO\\NET");
  ASSERT_NE(area, nullptr);
  auto* msgDir = dynamic_cast<MsgDirArea*>(area.get());
  ASSERT_NE(msgDir, nullptr);
  EXPECT_EQ(msgDir->Directory(), "C:\\GECHO\\NET\\");
  EXPECT_EQ(CreateMessageArea(host, "XC:\\GECHO\\NET"), nullptr);
  EXPECT_EQ(CreateMessageArea(host, ""), nullptr);
  EXPECT_EQ(CreateMessageArea(host, "fC:\\GECHO\\NET"), nullptr);
}

}  // namespace
}  // namespace morvane::msgarea
