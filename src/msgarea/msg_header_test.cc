/*
 * Checks the header conversion against bytes laid by hand. The parsing tests start from the
 * fixture's bytes and overwrite the part they are about; the serializing test goes the other way,
 * building the expected 190 bytes from zeros and comparing them one by one. Offsets stand here as
 * plain numbers and not as the header's constants, so a constant changed by mistake makes a test
 * fail.
 */
#include "msgarea/msg_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace morvane::msgarea {
namespace {

using Bytes = std::uint8_t[kMsgHeaderSize];

// `at` is a copy, so the caller's offset stays as it was. The caller keeps the last value within
// the 190 bytes.
void Put(Bytes& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t value : values) bytes[at++] = value;
}

// No NUL is added, which lets a test fill a field to its last byte; where one is needed, the
// caller appends it or starts from zeroed bytes.
void PutText(Bytes& bytes, std::size_t at, const std::string& text) {
  std::memcpy(bytes + at, text.data(), text.size());
}

// A header as another program writes it: every number distinct, so a field read
// at the wrong offset or with its bytes swapped shows.
class HandMadeHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(bytes_, 0xEE, sizeof bytes_);  // garbage behind every NUL
    // The name takes bytes 0 to 8 and its NUL byte 9, so 0xEE would show in the result if reading
    // went on to byte 35.
    PutText(bytes_, 0, std::string("Joe Sysop") + '\0');
    PutText(bytes_, 36, std::string("Areafix") + '\0');
    PutText(bytes_, 72, std::string("Re: \xFA test") + '\0');
    PutText(bytes_, 144, std::string("05 Mar 01  09:07:04") + '\0');
    Put(bytes_, 164, {0x01, 0x02});
    Put(bytes_, 166, {0x03, 0x04});
    Put(bytes_, 168, {0x05, 0x06});
    Put(bytes_, 170, {0x07, 0x08});
    Put(bytes_, 172, {0x09, 0x0A});
    Put(bytes_, 174, {0x0B, 0x0C});
    Put(bytes_, 176, {0x11, 0x12, 0x13, 0x14});
    Put(bytes_, 180, {0x21, 0x22, 0x23, 0xF4});
    Put(bytes_, 184, {0x0D, 0x0E});
    Put(bytes_, 186, {0x61, 0x86});  // private, kept bits 5, 6, 9, 10, 15
    Put(bytes_, 188, {0xFF, 0xFF});
  }
  Bytes bytes_;
};

TEST_F(HandMadeHeader, EveryFieldIsReadAtItsOffset) {
  const MsgFileHeader header = ParseMsgFileHeader(bytes_);
  EXPECT_EQ(header.fromName.str(), "Joe Sysop");
  EXPECT_EQ(header.toName.str(), "Areafix");
  EXPECT_EQ(header.subject.str(), "Re: \xFA test");
  EXPECT_EQ(header.dateTimeText.str(), "05 Mar 01  09:07:04");
  // Low byte first: 0x01 + 0x02 * 256 = 0x0201.
  EXPECT_EQ(header.timesRead, 0x0201);
  EXPECT_EQ(header.destNode, 0x0403);
  EXPECT_EQ(header.origNode, 0x0605);
  EXPECT_EQ(header.cost, 0x0807);
  EXPECT_EQ(header.origNet, 0x0A09);
  EXPECT_EQ(header.destNet, 0x0C0B);
  EXPECT_EQ(header.writtenStamp.packed, 0x14131211u);
  EXPECT_EQ(header.writtenStamp.TimeWord(), 0x1211);  // the time half comes first
  EXPECT_EQ(header.arrivedStamp.packed, 0xF4232221u);
  EXPECT_EQ(header.replyTo, 0x0E0D);
  // 0x61 + 0x86 * 256: the bits that have no constant come through the parse unchanged.
  EXPECT_EQ(header.attributes, 0x8661);
  EXPECT_EQ(header.nextReply, 0xFFFF);
}

// Each field is filled to its last byte, leaving no NUL to stop at. The result is one character
// shorter than the field, 35 of 36 or 71 of 72, and holds no letter of its neighbour.
TEST_F(HandMadeHeader, FieldsWithoutNulAreReadToTheirCapacity) {
  PutText(bytes_, 0, std::string(36, 'F'));  // runs into ToName's first byte position
  PutText(bytes_, 36, std::string(36, 'T'));
  PutText(bytes_, 72, std::string(72, 'S'));
  PutText(bytes_, 144, std::string(20, 'D'));
  const MsgFileHeader header = ParseMsgFileHeader(bytes_);
  EXPECT_EQ(header.fromName.str(), std::string(35, 'F'));
  EXPECT_EQ(header.toName.str(), std::string(35, 'T'));
  EXPECT_EQ(header.subject.str(), std::string(71, 'S'));
  EXPECT_EQ(header.dateTimeText.str(), std::string(19, 'D'));
}

TEST_F(HandMadeHeader, EmptyFieldsReadEmpty) {
  // Only the first byte becomes NUL; "oe Sysop" still stands behind it and must not be read.
  Put(bytes_, 0, {0});
  Put(bytes_, 144, {0});
  const MsgFileHeader header = ParseMsgFileHeader(bytes_);
  EXPECT_EQ(header.fromName.str(), "");
  EXPECT_EQ(header.dateTimeText.str(), "");
}

TEST(SerializeMsgFileHeader, WritesEveryFieldAtItsOffsetWithZerosBehindNul) {
  MsgFileHeader header;
  header.fromName = std::string(40, 'a');  // stored as its first 35
  header.toName = "Sysop";
  header.subject = "Bad mail";
  header.dateTimeText = "05 Mar 01  09:07:04";
  header.timesRead = 0x0201;
  header.destNode = 0x0403;
  header.origNode = 0x0605;
  header.cost = 0x0807;
  header.origNet = 0x0A09;
  header.destNet = 0x0C0B;
  header.writtenStamp.packed = 0x14131211;
  header.arrivedStamp.packed = 0xF4232221;
  header.replyTo = 0x0E0D;
  header.attributes = msg_attribute::kPrivate | msg_attribute::kLocal;
  header.nextReply = 0xFFFF;

  // Bytes the lines below leave alone stay 0 and so demand zero padding, such as 41 to 71 behind
  // "Sysop".
  Bytes expected = {};
  PutText(expected, 0, std::string(35, 'a'));  // byte 35 stays NUL
  PutText(expected, 36, "Sysop");
  PutText(expected, 72, "Bad mail");
  PutText(expected, 144, "05 Mar 01  09:07:04");
  Put(expected, 164, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
  Put(expected, 176, {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0xF4});
  // kPrivate | kLocal is 0x0101, hence the two 0x01 bytes at 186 and 187.
  Put(expected, 184, {0x0D, 0x0E, 0x01, 0x01, 0xFF, 0xFF});

  const MsgHeaderBytes written = SerializeMsgFileHeader(header);
  for (std::size_t i = 0; i < kMsgHeaderSize; ++i) {
    EXPECT_EQ(written[i], expected[i]) << "byte " << i;
  }
}

TEST(IsGEchoToGEcho, ComparesTheFirstFiveStoredBytesOfBothNames) {
  struct Case {
    std::string from;
    std::string to;
    bool passedOver;
  };
  const Case cases[] = {
      {"GEcho", "GEcho", true},
      {"GEcho Mail Processor", "GEchoMgr", true},  // longer names that begin with it pass
      {"GEcho", "Sysop", false},
      {"Sysop", "GEcho", false},
      {"GECHO", "GEcho", false},  // letter case counts
      {"GEch", "GEcho", false},
  };
  for (const Case& c : cases) {
    // A fresh zeroed header per case keeps the tail of a longer earlier name out of a shorter one.
    Bytes bytes = {};
    PutText(bytes, 0, c.from);
    PutText(bytes, 36, c.to);
    EXPECT_EQ(IsGEchoToGEcho(bytes), c.passedOver) << c.from << " / " << c.to;
  }
}

}  // namespace
}  // namespace morvane::msgarea
